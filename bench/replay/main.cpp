// Loading and playing a huge replay, each figure beside a baseline measured in the same
// run, one line each: figure, baseline, ratio and goal.
// - Load: TStringList::LoadFromFile against reading the file and counting its line
//   feeds with memchr; and the peak heap use of the load against the file's size.
// - Parse and state: RenderLine on canvases that draw nothing, against libvterm fed the
//   same bytes (each line's part from its first escape byte, CR LF between lines).
// - Draw: RenderLine on the main window's real panes, against filling the cells that
//   its text covers with the brush colour alone.
// - Playback: File > Open, then Auto to the end through the real form, against
//   RenderLine on the panes; and the share of it spent in event processing at pauses.
// - Steps: Open against reading the file and playing the opening screen; the time from
//   Open until every step is a jump of a frame against Open's own; the same for a replay
//   of as many bytes of tiny steps (a time line and a pause each) against the ordinary
//   one; the memory the steps take against the file.
// - Jumps: the last step right after Open, landing against the work reaching it; 1,000
//   random jumps against their limit, a step's cells shown from a snapshot already made.
// - Keys: → pressed right after Open, while the steps are counted, from posting until its
//   handler has run, median and 95th percentile, against the same key once the work is idle.
// - Find: a text the replay does not hold against one memmem over the text, and a text
//   every line holds but none draws against memmem through every match; every match
//   of a word drawn in nearly every step, all listed, against memmem through them (and
//   the same on one thread); the chapters of a watched row and the message history,
//   each made in parallel pieces from the snapshots, against the counting of the steps.
// - Clicks: a click on a far row of the panel's list of matches, and of the message
//   history, once the steps are counted, against a jump to the same step.
// - Export (ExportBench.cpp): a GIF of the first 10,000 steps against giflib alone
//   encoding the same rectangles on as many threads; its size against the same frames
//   stored whole; what tallowmere-snap --gif adds a frame over the same steps, and over
//   the first 1,000, against the export a frame; an asciicast
//   of the same steps against copying each as text, its size against the replay's
//   lines; copying the screen as text; and the archive: 200 small replays rendered by
//   tallowmere-snap one process at a time against one per core.
// - Start-up: tallowmere-snap exit against a ten-line offscreen Qt program.
//
//   bench_replay [--only PARTS] [MEGABYTES [REPLAY]]
//   bench_replay --growth
// PARTS, comma-separated, runs only those figures: load, parse, draw, playback, steps,
// jumps, keys, find, clicks, export, startup (playback measures draw too, its baseline;
// jumps, find and clicks wait for the steps of one Open). MEGABYTES defaults to 64. The replay
// is made in a temporary folder and removed at the end, or written to REPLAY and kept there, to
// be opened in the viewer.
// --growth prints Open, every snapshot, the memory and the slowest jump at 16, 64, 256 and 512 MB,
// then the goals of the steps, the jumps, find and the keys at 512 MB.
#include "ExportBench.h"
#include "app/Unit1.h"
#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "gui/Hooks.h"
#include "gui/Panel.h"
#include "gui/QtAccess.h"
#include "playback/History.h"
#include "playback/Matches.h"
#include "playback/Replay.h"
#include "playback/Steps.h"
#include "screen/Panes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <vterm.h>
}

// ---- heap use ----------------------------------------------------------------------
// Every allocation counted, C++ and C alike (the line list shrinks its buffer with
// realloc), for the peak of the loaded list: the C library's allocator is replaced by
// one that forwards to it and counts what each block really takes.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<long long> HeapNow{0}, HeapPeak{0};
// Only while the load is measured: counting every block of the other figures' threads
// would slow them on the counters themselves.
std::atomic<bool> Counting{false};

void* Counted(void* p) {
    if (!p || !Counting.load(std::memory_order_relaxed))
        return p;
    long long now = HeapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now))
        ;
    return p;
}

void Uncount(void* p) {
    if (p && Counting.load(std::memory_order_relaxed))
        HeapNow -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace

extern "C" {
void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void* realloc(void* p, std::size_t size) {
    if (!Counting.load(std::memory_order_relaxed))
        return __libc_realloc(p, size);
    // The old block is gone only when the new one was made.
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* moved = __libc_realloc(p, size);
    if (moved || size == 0)
        HeapNow -= before;
    return Counted(moved);
}
void* reallocarray(void* p, std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, count * size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = Counted(__libc_memalign(alignment, size));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) { return Counted(__libc_valloc(size)); }
void* pvalloc(std::size_t size) { return Counted(__libc_pvalloc(size)); }
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The best of a few runs: the figure least disturbed by the rest of the machine.
double Best(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        Clock::time_point start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

void Print(const char* figure, double value, const char* unit, const char* baseline, double base,
           const char* goal, double ratio) {
    std::printf("%-38s %10.2f %-8s | %-34s %10.2f %-8s | ratio %6.2f  %s\n", figure, value, unit,
                baseline, base, unit, ratio, goal);
    std::fflush(stdout);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// ---- the replay ------------------------------------------------------------------

class TRandom {
  public:
    unsigned Next(unsigned below) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<unsigned>(State % below);
    }

  private:
    unsigned long long State = 0x9E3779B97F4A7C15ull;
};

std::string At(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A KDRX replay as the demo is, but long: the batch header, then steps of moves on a
// walled map, side-pane status rows built from coloured pieces, message rows, the time
// counter and a pause; the map is drawn whole every six steps.
std::string MakeReplay(std::size_t bytes, long long& lines) {
    const std::string sjisHp = ToShiftJis("ＨＰ　"), sjisLevel = ToShiftJis("レベル");
    const std::string sjisGold = ToShiftJis("金貨　"), sjisFloor = ToShiftJis("地下");
    const std::vector<std::string> messages = {
        ToShiftJis("コボルドの攻撃を受けた。"), ToShiftJis("コボルドを倒した。"),
        ToShiftJis("金貨を拾った。"),           ToShiftJis("階段を下りた。"),
        ToShiftJis("薬草を使った。"),           ToShiftJis("何も起こらなかった。")};
    std::string text;
    text.reserve(bytes + 4096);
    lines = 0;
    auto line = [&](const std::string& l) {
        text += l;
        text += "\r\n";
        ++lines;
    };
    line("@ECHO OFF");
    for (int i = 0; i < 14; ++i)
        line("REM KDRX replay, long run " + std::to_string(i));
    line("CLS");
    line("ECHO \x1b[>1h");
    line("ECHO \x1b[>5h");
    line("ECHO \x1b[2J");
    line("ECHO \x1b[0m");
    while (lines < 25)
        line("REM");
    TRandom random;
    int x = 10, y = 10, time = 0;
    for (int step = 0; text.size() < bytes; ++step) {
        if (step % 6 == 0) {
            for (int row = 3; row <= 20; ++row) {
                line("ECHO \x1b[34m" + At(row, 4) + "|" + At(row, 39) + "|" + At(row, 5) +
                     "\x1b[37m" + std::string(34, '.'));
            }
        }
        for (int move = 1 + int(random.Next(3)); move > 0; --move) {
            std::string l = "ECHO " + At(y, x) + "\x1b[37m.";
            x = std::clamp(x + int(random.Next(3)) - 1, 5, 38);
            y = std::clamp(y + int(random.Next(3)) - 1, 3, 20);
            line(l + At(y, x) + "\x1b[7;37m@");
        }
        line("ECHO " + At(3 + int(random.Next(18)), 5 + int(random.Next(34))) + "\x1b[31mk" +
             At(3 + int(random.Next(18)), 5 + int(random.Next(34))) + "\x1b[33m$");
        line("ECHO \x1b[3;44H\x1b[K" + sjisLevel + " \x1b[33m" + std::to_string(step % 30) +
             "\x1b[37m  " + sjisGold + std::to_string(step * 7 % 9999));
        line("ECHO \x1b[4;44H\x1b[K" + sjisHp + "\x1b[33m" + std::to_string(random.Next(30)) +
             "\x1b[37m/30  " + sjisFloor + std::to_string(1 + step / 500) + "F");
        line("ECHO \x1b[23;1H\x1b[K" + messages[random.Next(unsigned(messages.size()))]);
        if (random.Next(3) == 0)
            line("ECHO \x1b[24;1H\x1b[K" + messages[random.Next(unsigned(messages.size()))] +
                 messages[random.Next(unsigned(messages.size()))]);
        if (step % 4 == 0)
            line("ECHO \x1b[22;31HTIME: " + std::to_string(++time));
        line("PAUSE");
    }
    line("ECHO \x1b[23;1H");
    line("ECHO \x1b[0m");
    return text;
}

// ---- canvases ----------------------------------------------------------------------

// Draws nothing: the renderer's own work alone.
class TNullCanvas : public TCanvas {
  public:
    TRect ClipRect() const override { return {0, 0, 640, 400}; }
    void FillRect(const TRect&) override {}
    void TextOut(int, int, std::string_view) override {}
};

struct TFill {
    TCanvas* Canvas;
    TRect Cells;
    TColor Brush;
};

// Records, for the fill baseline, the cells each TextOut would cover.
class TFillRecorder : public TCanvas {
  public:
    TFillRecorder(TCanvas* target, std::vector<TFill>& fills) : Target(target), Fills(fills) {}
    TRect ClipRect() const override { return Target->ClipRect(); }
    void FillRect(const TRect& rect) override { Fills.push_back({Target, rect, Brush.Color}); }
    void TextOut(int x, int y, std::string_view text) override {
        const long long right = x + static_cast<long long>(text.size()) * CellWidth;
        Fills.push_back({Target,
                         {x, y, int(std::min<long long>(right, 1 << 20)), y + CellHeight},
                         Brush.Color});
    }

  private:
    TCanvas* Target;
    std::vector<TFill>& Fills;
};

// A row of 32-bit pixels in one colour, sixteen bytes a store whatever the build's
// optimisation: the fastest honest fill, the baseline of drawing.
void PlainFill(std::uint32_t* out, int count, std::uint32_t colour) {
    int at = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(colour));
    for (; at + 4 <= count; at += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), four);
#endif
    for (; at < count; ++at)
        out[at] = colour;
}

// Every line through the renderer, the colours reset at each pause as playback does.
void RenderAll(TLineRenderer& renderer, const TStringList& lines) {
    const int count = lines.Count();
    for (int i = FirstPlayLine; i < count; ++i) {
        std::string_view line = lines.Strings(i);
        if (IsPauseLine(line))
            renderer.State.AttrSet = 0;
        renderer.RenderLine(line);
    }
}

// Reads the file into the buffer, as much as it holds, and counts its line feeds.
long long ReadCountingFeeds(const std::string& path, char* buffer, std::size_t capacity) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t got = 0;
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer + got, capacity - got)) > 0)
        got += std::size_t(n);
    if (fd >= 0)
        ::close(fd);
    long long feeds = 0;
    for (const char *p = buffer, *end = p + got;
         (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
        ++feeds;
    return feeds;
}

// The machine's floor for a load: the file read through one reused 1 MB buffer, its line
// feeds found, nothing kept.
long long ReadCountingFeedsReused(const std::string& path) {
    static std::vector<char> buffer(std::size_t(1) << 20);
    const int fd = ::open(path.c_str(), O_RDONLY);
    long long feeds = 0;
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0)
        for (const char *p = buffer.data(), *end = p + n;
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
            ++feeds;
    if (fd >= 0)
        ::close(fd);
    return feeds;
}

// The best and the median of several runs.
struct TRuns {
    double Best = 0, Median = 0;
};
TRuns Runs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(Seconds(start));
    }
    return {*std::min_element(times.begin(), times.end()), Median(times)};
}

// A replay of tiny steps: each a time line and a pause, the time changing at every step.
std::string MakeTinySteps(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    text += "PAUSE\r\n";
    for (long long step = 0; text.size() < bytes; ++step)
        text += "ECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\nPAUSE\r\n";
    text += "ECHO \x1b[23;1H\r\n";
    return text;
}

bool WriteWhole(const std::string& path, const std::string& text) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

// ---- the steps and the jumps ---------------------------------------------------------

void WaitUntilComplete(TForm1& form) {
    TSteps& steps = form.Playback.Steps();
    while (steps.Loaded() && !steps.Complete())
        steps.WaitFor(steps.Last(), std::chrono::milliseconds(100));
}

// Open of the replay, from a window whose work on the one before is over, and the times
// from its start until the index is found and until every step is reachable.
struct TStepFigures {
    double Open = 1e30, Index = 1e30, Complete = 1e30;
    // The same, each run's.
    std::vector<double> Opens, Indexes, Completes;
    int Last = 0;
    // The processor time of the counting, its threads' together, each run's.
    std::vector<double> Cpu;
    // Each run's longest worker over the mean of the threads that may work.
    std::vector<double> Balance;
};

TStepFigures MeasureSteps(TForm1& form, const std::string& path, int runs) {
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    TStepFigures best;
    for (int run = 0; run < runs; ++run) {
        WaitUntilComplete(form);
        const Clock::time_point start = Clock::now();
        form.R1->Click();
        const double open = Seconds(start);
        TSteps& steps = form.Playback.Steps();
        best.Last = steps.Last();
        const double index = Seconds(start);
        WaitUntilComplete(form);
        const double complete = Seconds(start);
        const TSteps::TFigures figures = steps.Figures();
        best.Cpu.push_back(figures.WorkCpu);
        double longest = 0, sum = 0;
        for (double seconds : figures.WorkerSeconds) {
            longest = std::max(longest, seconds);
            sum += seconds;
        }
        if (sum > 0)
            best.Balance.push_back(longest / (sum / std::max(1, figures.Workers)));
        best.Open = std::min(best.Open, open);
        best.Index = std::min(best.Index, index);
        best.Complete = std::min(best.Complete, complete);
        best.Opens.push_back(open);
        best.Indexes.push_back(index);
        best.Completes.push_back(complete);
    }
    return best;
}

// What Open was before the steps were looked for: reading the file and playing the
// opening screen.
TRuns BareOpen(TForm1& form, const std::string& path) {
    WaitUntilComplete(form);
    return Runs(5, [&] {
        TStringList list;
        list.LoadFromFile(path);
        form.ResetScreen();
        std::int32_t index = FirstPlayLine;
        while (!IsPauseLine(list.Strings(index)))
            form.RenderLine(list.Strings(index++));
    });
}

// The last step right after Open: when the jump lands, and when the work reached it, both
// from Open's return. The best of a few runs.
struct TLateJump {
    double Landed = 1e30, Reached = 1e30;
};

TLateJump JumpRightAfterOpen(TForm1& form, const std::string& path, int runs) {
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    TLateJump best;
    for (int run = 0; run < runs; ++run) {
        WaitUntilComplete(form);
        form.R1->Click();
        const Clock::time_point start = Clock::now();
        TSteps& steps = form.Playback.Steps();
        std::atomic<double> reached{0};
        std::thread watch([&] {
            const int last = steps.Last();
            steps.WaitFor(last, std::chrono::hours(1));
            reached = Seconds(start);
        });
        form.Playback.GoToLast();
        const double landed = Seconds(start);
        watch.join();
        if (run == 0 || landed - reached < best.Landed - best.Reached)
            best = {landed, reached};
    }
    return best;
}

// A key timed from its posting until its handler had run, and until the window was
// repainted after it (negative when nothing was: a step that changes nothing).
struct TKeyTime {
    double Handled = 0, Shown = -1;
};

TRandom Gaps;

// Presses → (Step) on the window while more() holds, one key at a time, the first at once
// and the others up to a display frame and more apart, as a user's keys come: each posted
// from a thread of its own, as the platform's input arrives while the window's thread
// waits for events, and timed until the window's thread has run its handler (the step
// played) and until it has repainted the window after it. In the order pressed.
std::vector<TKeyTime> TimeKeys(TForm1& form, const std::function<bool()>& more, std::size_t most) {
    QWidget* const window = WindowOf(form);
    std::vector<TKeyTime> times;
    std::mutex lock;
    std::condition_variable answered;
    bool over = false;
    // The key on its way, under the lock: when it was posted, whether its step has been
    // played, and whether its repaint is still awaited.
    Clock::time_point posted, handledAt;
    bool handled = false, waiting = false;
    // Read on the window's thread alone.
    std::int32_t line = form.LineIndex;
    const auto done = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (!times.empty() && times.back().Shown < 0)
            times.back().Shown = Seconds(posted);
        answered.notify_one();
    };
    // After the key's events; looks again until the step is played, should the handler
    // have run the loop of events itself.
    std::function<void()> mark = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (form.LineIndex == line && Seconds(posted) < 10) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), mark, Qt::QueuedConnection);
            return;
        }
        line = form.LineIndex;
        handled = true;
        handledAt = Clock::now();
        times.push_back({Seconds(posted), -1});
    };
    // The first paint after the step: its repaint is over once the event that paints ends.
    struct TPaints : QObject {
        std::function<void()> Painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && Painted)
                Painted();
            return QObject::eventFilter(watched, event);
        }
    } paints;
    paints.Painted = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (!handled || !waiting)
            return;
        waiting = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
    };
    QCoreApplication::instance()->installEventFilter(&paints);
    // Key events name the keyboard, which Qt makes on its first use: on this thread.
    static_cast<void>(QInputDevice::primaryKeyboard());
    std::thread presser([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (std::size_t pressed = 0; pressed < most && more(); ++pressed) {
            guard.unlock();
            if (pressed > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(500 + Gaps.Next(20000)));
            guard.lock();
            posted = Clock::now();
            handled = false;
            waiting = true;
            guard.unlock();
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
            QMetaObject::invokeMethod(QCoreApplication::instance(), mark, Qt::QueuedConnection);
            guard.lock();
            // A step that changes nothing on the screen repaints nothing: the key counts
            // as handled alone once no repaint came for a while after it.
            while (!(handled && times.back().Shown >= 0) && !(handled && Seconds(handledAt) > 0.25))
                answered.wait_for(guard, std::chrono::milliseconds(50));
            waiting = false;
        }
        over = true;
        guard.unlock();
        Application->Wake();
    });
    Application->ProcessMessagesUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return over;
    });
    presser.join();
    QCoreApplication::instance()->removeEventFilter(&paints);
    return times;
}

// The median and the 95th percentile of the keys' times to their handlers, or to their
// repaints; the number of keys that have one.
struct TKeyFigure {
    double Median = 0, P95 = 0;
    std::size_t Count = 0;
};

TKeyFigure KeyFigure(const std::vector<TKeyTime>& keys, bool shown) {
    std::vector<double> times;
    for (const TKeyTime& key : keys)
        if (!shown || key.Shown >= 0)
            times.push_back(shown ? key.Shown : key.Handled);
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)],
            times.size()};
}

// The key pressed right after Open, as Open returns, and all the keys pressed while the
// steps are counted, over several Opens until enough keys were timed; against the same
// key once the work is idle.
void PrintKeys(TForm1& form, const std::string& path) {
    constexpr std::size_t wanted = 300;
    constexpr int leastOpens = 40;
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    std::vector<TKeyTime> first, all;
    TSteps& steps = form.Playback.Steps();
    for (int opens = 0; (all.size() < wanted || opens < leastOpens) && opens < 400; ++opens) {
        WaitUntilComplete(form);
        form.R1->Click();
        const std::vector<TKeyTime> keys = TimeKeys(
            form, [&steps] { return !steps.Complete(); },
            all.size() < wanted ? wanted - all.size() : 1);
        if (!keys.empty())
            first.push_back(keys.front());
        all.insert(all.end(), keys.begin(), keys.end());
    }
    WaitUntilComplete(form);
    form.R1->Click();
    WaitUntilComplete(form);
    const std::vector<TKeyTime> idle = TimeKeys(
        form, [] { return true; }, wanted);
    // The repaint waits for the end of a display frame, idle or not: the goal is the
    // handler's.
    for (const auto& [name, keys] :
         {std::pair("key right after Open", &first), std::pair("key while counting", &all)})
        for (const bool shown : {false, true}) {
            const TKeyFigure during = KeyFigure(*keys, shown), after = KeyFigure(idle, shown);
            if (during.Count == 0 || after.Count == 0) {
                std::printf("%s: none timed\n", name);
                continue;
            }
            const std::string figure = std::string(name) + (shown ? ", shown" : ", handled");
            Print((figure + " med").c_str(), during.Median * 1000, "ms", "the same key, idle",
                  after.Median * 1000, "", during.Median / after.Median);
            Print((figure + " p95").c_str(), during.P95 * 1000, "ms", "the same key, idle",
                  after.P95 * 1000, shown ? "" : "goal <= 16 ms", during.P95 / after.P95);
        }
    std::printf("%-30s %10zu %-8s | %-30s %10zu\n", "keys timed while counting", all.size(), "",
                "over Opens", first.size());
}

TRandom Jumps;

// A step's cells shown on the three panes from a state already made: a jump's limit.
std::vector<double> ShowLimit(TForm1& form, int count) {
    TSteps& steps = form.Playback.Steps();
    const int last = steps.Last();
    std::vector<TStepState> states;
    for (int i = 0; i < count; ++i)
        states.push_back(steps.StateOf(int(Jumps.Next(unsigned(last + 1)))));
    std::vector<double> times;
    for (const TStepState& state : states) {
        const Clock::time_point start = Clock::now();
        form.Image1->ShowCells(state.Screen.Map.Cells);
        form.Image3->ShowCells(state.Screen.Side.Cells);
        form.Image4->ShowCells(state.Screen.Message.Cells);
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Random jumps, each timed from the command until the panes' pictures hold the step (the
// window shows them at its next display frame): back from anywhere, forward and to any
// step, and finds of the replay's messages.
std::vector<double> RandomJumps(TForm1& form, int count) {
    TSteps& steps = form.Playback.Steps();
    const int last = steps.Last();
    const std::vector<std::string> words = {ToShiftJis("コボルド"), ToShiftJis("金貨"),
                                            ToShiftJis("薬草"), ToShiftJis("階段")};
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 4;
        if (kind == 0)
            form.Playback.GoToStep(int(Jumps.Next(unsigned(last + 1))));
        QCoreApplication::processEvents();
        Clock::time_point start = Clock::now();
        switch (kind) {
        case 0:
            form.Playback.Back();
            break;
        case 1:
            form.Playback.GoToStep(int(Jumps.Next(unsigned(last + 1))));
            break;
        case 2:
            form.Playback.Forward(int(Jumps.Next(1000)));
            break;
        default:
            form.Playback.Find(words[Jumps.Next(unsigned(words.size()))], Jumps.Next(2) == 0);
            break;
        }
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The floor a load is measured against, best of several.
TRuns FloorRead(const std::string& path) {
    return Runs(5, [&] { ReadCountingFeedsReused(path); });
}

// The processor time the steps of the benchmark's 64 MiB replay took to count, a MiB of
// file, before each line was classified once, the sequences parsed as they are cut and
// text put on cells without finding the change: the code of c535bf9 with its workers'
// processor time summed over their tasks as TSteps::Figures() sums it now, the median of
// fifteen runs taken between runs of this code on the 15-core machine (loaded by other
// work at the time; they ranged from 3.58e-3 to 3.80e-3).
constexpr double EarlierCountCpuPerMiB = 3.61e-3;

// One thread's work of counting the steps the window counted, from the opening, in one
// piece: the best of a few runs.
double OneThreadCount(TForm1& form) {
    TSteps& shown = form.Playback.Steps();
    const std::shared_ptr<const TStringList> lines = shown.List();
    const TStepState opening = shown.StateOf(0);
    TSteps::TOptions options;
    options.Threads = 1;
    options.Pieces = 1;
    TSteps steps(options);
    return Best(3, [&] {
        steps.Begin(lines, opening);
        while (!steps.Complete())
            steps.WaitFor(steps.Last(), std::chrono::milliseconds(100));
    });
}

void PrintCounting(const TStepFigures& steps, double oneThread, double fileBytes) {
    const double earlier = EarlierCountCpuPerMiB * fileBytes / (1 << 20);
    Print("steps, CPU to count (best)",
          *std::min_element(steps.Cpu.begin(), steps.Cpu.end()) * 1000, "ms",
          "the code before, recorded", earlier * 1000, "goal <= 0.7",
          *std::min_element(steps.Cpu.begin(), steps.Cpu.end()) / earlier);
    Print("steps, CPU to count (median)", Median(steps.Cpu) * 1000, "ms",
          "the code before, recorded", earlier * 1000, "goal <= 0.7", Median(steps.Cpu) / earlier);
    if (!steps.Balance.empty()) {
        Print("steps, longest worker (best)",
              *std::min_element(steps.Balance.begin(), steps.Balance.end()), "x",
              "the workers' mean", 1, "goal <= 1.2",
              *std::min_element(steps.Balance.begin(), steps.Balance.end()));
        Print("steps, longest worker (median)", Median(steps.Balance), "x", "the workers' mean", 1,
              "goal <= 1.2", Median(steps.Balance));
    }
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    Print("steps, every step reachable (best)", steps.Complete * 1000, "ms",
          "one thread's work / cores", oneThread / cores * 1000, "",
          steps.Complete / (oneThread / cores));
    Print("steps, every step reachable (median)", Median(steps.Completes) * 1000, "ms",
          "one thread's work / cores", oneThread / cores * 1000, "",
          Median(steps.Completes) / (oneThread / cores));
}

// A figure beside its baseline, the best of each and the median of each.
void PrintRuns(const std::string& figure, const std::vector<double>& runs,
               const std::string& baseline, TRuns base, const char* goal) {
    const double best = *std::min_element(runs.begin(), runs.end()), median = Median(runs);
    Print((figure + " (best)").c_str(), best * 1000, "ms", (baseline + " (best)").c_str(),
          base.Best * 1000, goal, best / base.Best);
    Print((figure + " (median)").c_str(), median * 1000, "ms", (baseline + " (median)").c_str(),
          base.Median * 1000, goal, median / base.Median);
}

void PrintSteps(const TStepFigures& steps, TRuns bareOpen, TRuns floor, double fileBytes,
                std::size_t bytes) {
    const TRuns open{steps.Open, Median(steps.Opens)};
    PrintRuns("open, File > Open", steps.Opens, "load and opening", bareOpen, "goal <= 1.1");
    PrintRuns("open, File > Open", steps.Opens, "read + memchr, 1 MB", floor, "goal <= 1.5");
    PrintRuns("steps, index found", steps.Indexes, "File > Open", open, "");
    PrintRuns("steps, every step reachable", steps.Completes, "File > Open", open, "goal <= 1.25");
    Print("steps, memory", double(bytes) / (1 << 20), "MB", "file size", fileBytes / (1 << 20),
          "goal <= 0.35", double(bytes) / fileBytes);
}

void PrintJumps(const TLateJump& late, const std::vector<double>& times,
                const std::vector<double>& limit) {
    std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | late  %6.2f ms  goal <= 16 ms\n",
                "jump, last step after Open", late.Landed * 1000, "ms", "the work reaching it",
                late.Reached * 1000, "ms", (late.Landed - late.Reached) * 1000);
    Print("jump, median of 1000", Median(times) * 1000, "ms", "cells shown from a snapshot",
          Median(limit) * 1000, "", Median(times) / Median(limit));
    Print("jump, 99th percentile", times[times.size() * 99 / 100] * 1000, "ms",
          "cells shown from a snapshot", limit[limit.size() * 99 / 100] * 1000, "",
          times[times.size() * 99 / 100] / limit[limit.size() * 99 / 100]);
    Print("jump, slowest of 1000", times.back() * 1000, "ms", "cells shown from a snapshot",
          limit.back() * 1000, "goal <= 16 ms", times.back() / limit.back());
}

// Find over the whole replay from the opening screen: a text it does not hold against
// one memmem; and the batch command's text, in every line but drawn by none, against
// memmem through every match.
void PrintFind(TForm1& form) {
    const std::string absent = ToShiftJis("見つからない言葉");
    form.Playback.GoToStep(0);
    const double findTime = Best(5, [&] { form.Playback.Find(absent); });
    const double memmemTime = Best(5, [&] {
        const TStringList& list = *form.Lines;
        if (memmem(list.Data(), list.Offset(list.Count()), absent.data(), absent.size()))
            std::printf("the absent text is there\n");
    });
    Print("find, whole replay", findTime * 1000, "ms", "one memmem over the text",
          memmemTime * 1000, "", findTime / memmemTime);
    const std::string everywhere = "ECHO";
    const double commandTime = Best(3, [&] { form.Playback.Find(everywhere); });
    const double everyTime = Best(3, [&] {
        const TStringList& list = *form.Lines;
        const char* at = list.Data();
        const char* const end = at + list.Offset(list.Count());
        long long hits = 0;
        while (const void* hit =
                   memmem(at, std::size_t(end - at), everywhere.data(), everywhere.size())) {
            ++hits;
            at = static_cast<const char*>(hit) + 1;
        }
        if (hits == 0)
            std::printf("no batch command found\n");
    });
    Print("find, in every batch command", commandTime * 1000, "ms", "memmem to every match",
          everyTime * 1000, "goal <= 1.5", commandTime / everyTime);

    // Every match of a word drawn in nearly every step, all listed.
    const std::string common = ToShiftJis("金貨");
    std::size_t listed = 0;
    auto listAll = [&](unsigned threads) {
        TMatchList matches(TMatchList::PieceBytes, threads);
        matches.Start(form.Playback.Steps(), form.Lines, TSearchPattern::Text(common));
        matches.Wait();
        listed = matches.Count();
    };
    const TRuns list = Runs(7, [&] { listAll(0); });
    // The same on one thread: what each core does.
    const TRuns alone = Runs(7, [&] { listAll(1); });
    const TRuns every = Runs(7, [&] {
        const TStringList& lines = *form.Lines;
        const char* at = lines.Data();
        const char* const end = at + lines.Offset(lines.Count());
        long long hits = 0;
        while (const void* hit = memmem(at, std::size_t(end - at), common.data(), common.size())) {
            ++hits;
            at = static_cast<const char*>(hit) + common.size();
        }
        if (hits == 0)
            std::printf("no common word found\n");
    });
    Print("find, all matches (best)", list.Best * 1000, "ms", "memmem to every match",
          every.Best * 1000, "goal <= 2", list.Best / every.Best);
    Print("find, all matches (median)", list.Median * 1000, "ms", "memmem to every match",
          every.Median * 1000, "goal <= 2", list.Median / every.Median);
    Print("find, all on 1 thread (best)", alone.Best * 1000, "ms", "memmem to every match",
          every.Best * 1000, "", alone.Best / every.Best);
    Print("find, all on 1 thread (median)", alone.Median * 1000, "ms", "memmem to every match",
          every.Median * 1000, "", alone.Median / every.Median);
    std::printf("%-30s %10zu\n", "find, matches listed", listed);
}

// The message history kept while the steps are counted, against the counting without it:
// its processor time and every step reachable, the runs of either kind taken in turn,
// best and median; and the memory the steps and the history hold, against the steps'.
void PrintHistory(TForm1& form, const std::string& path) {
    TSteps& steps = form.Playback.Steps();
    std::vector<double> cpu[2], reachable[2];
    std::size_t bytes[2] = {0, 0}, entries = 0;
    for (int run = 0; run < 7; ++run)
        for (int kept = 0; kept < 2; ++kept) {
            TSteps::TOptions options;
            options.Messages = kept == 1;
            steps.Recut(options);
            const TStepFigures figures = MeasureSteps(form, path, 1);
            WaitUntilComplete(form);
            cpu[kept].push_back(figures.Cpu.front());
            reachable[kept].push_back(figures.Complete);
            const TSteps::TFigures held = steps.Figures();
            bytes[kept] = held.Bytes + held.MessageBytes;
            if (kept == 1 && steps.MessageHistory())
                entries = steps.MessageHistory()->Size();
        }
    steps.Recut(TSteps::TOptions{});
    auto best = [](const std::vector<double>& values) {
        return *std::min_element(values.begin(), values.end());
    };
    Print("history kept, CPU (best)", best(cpu[1]) * 1000, "ms", "counting without it (best)",
          best(cpu[0]) * 1000, "goal <= 1.1", best(cpu[1]) / best(cpu[0]));
    Print("history kept, CPU (median)", Median(cpu[1]) * 1000, "ms", "counting without it (median)",
          Median(cpu[0]) * 1000, "goal <= 1.1", Median(cpu[1]) / Median(cpu[0]));
    Print("history kept, reachable (best)", best(reachable[1]) * 1000, "ms",
          "counting without it (best)", best(reachable[0]) * 1000, "goal <= 1.1",
          best(reachable[1]) / best(reachable[0]));
    Print("history kept, reachable (med.)", Median(reachable[1]) * 1000, "ms",
          "counting without it (median)", Median(reachable[0]) * 1000, "goal <= 1.1",
          Median(reachable[1]) / Median(reachable[0]));
    Print("history kept, memory", double(bytes[1]) / (1 << 20), "MB", "the steps' without it",
          double(bytes[0]) / (1 << 20), "goal <= 1.1", double(bytes[1]) / double(bytes[0]));
    std::printf("%-30s %10zu\n", "history kept, messages", entries);
}

// A click on a far row of a panel's list once the steps are counted (every match of a
// common word, then the message history): timed from the press until the window and the
// panel have painted the row's step, against a jump to the same step until the window
// has painted it. Each click comes from the first step, so it goes far.
void PrintClicks(TForm1& form) {
    TStory& story = form.Story;
    form.Playback.GoToStep(0);
    form.Navigation.FindText("金貨");
    story.ShowPanel();
    story.Settle();
    TPanel& panel = story.Panel();
    const char* figures[] = {"click, far match", "click, far message"};
    for (int tab = 0; tab < 2; ++tab) {
        panel.ShowTab(tab);
        auto* table = panel.Window()->findChild<QTableView*>(
            QString::fromStdString("Panel1List" + std::to_string(tab)));
        QCoreApplication::processEvents();
        const int rows = table ? table->model()->rowCount() : 0;
        if (rows < 100) {
            std::printf("%s: the list has %d rows\n", figures[tab], rows);
            continue;
        }
        std::vector<double> clicks, jumps;
        for (int i = 0; i < 9; ++i) {
            const int row = rows - 1 - i * (rows / 64);
            const QModelIndex index = table->model()->index(row, 0);
            const int step = index.data().toString().toInt();
            form.Playback.GoToStep(0);
            table->scrollTo(index);
            QCoreApplication::processEvents();
            const QPoint at = table->visualRect(index).center();
            const QPoint global = table->viewport()->mapToGlobal(at);
            Clock::time_point start = Clock::now();
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &release);
            QCoreApplication::processEvents();
            WindowOf(form)->repaint();
            panel.Window()->repaint();
            clicks.push_back(Seconds(start));
            if (form.Playback.Position().Step != step)
                std::printf("%s: row %d went to step %d, not %d\n", figures[tab], row,
                            form.Playback.Position().Step, step);
            form.Playback.GoToStep(0);
            QCoreApplication::processEvents();
            start = Clock::now();
            form.Playback.GoToStep(step);
            QCoreApplication::processEvents();
            WindowOf(form)->repaint();
            jumps.push_back(Seconds(start));
        }
        const double best = *std::min_element(clicks.begin(), clicks.end());
        const double bestJump = *std::min_element(jumps.begin(), jumps.end());
        Print((std::string(figures[tab]) + " (best)").c_str(), best * 1000, "ms",
              "a jump to its step", bestJump * 1000, "goal <= 16 ms", best / bestJump);
        Print((std::string(figures[tab]) + " (median)").c_str(), Median(clicks) * 1000, "ms",
              "a jump to its step", Median(jumps) * 1000, "goal <= 16 ms",
              Median(clicks) / Median(jumps));
    }
    panel.Hide();
}

// The chapters of a watched row (the level line), made in parallel pieces from the
// snapshots, against the counting of the steps of the same replay.
void PrintChapters(TForm1& form, const std::string& path) {
    // Runs of either kind in turn: the counting, then the chapters and the history's own
    // pass over the steps just counted.
    std::vector<double> counted, chapterTimes, historyTimes;
    std::size_t chapters = 0, messages = 0;
    TSteps& list = form.Playback.Steps();
    for (int run = 0; run < 5; ++run) {
        counted.push_back(MeasureSteps(form, path, 1).Complete);
        WaitUntilComplete(form);
        chapterTimes.push_back(Runs(1, [&] {
                                   TTextLog log(1, true);
                                   LogRows(list, nullptr, 3, &log);
                                   chapters = log.Size();
                               }).Best);
        historyTimes.push_back(Runs(1, [&] {
                                   TTextLog log(2);
                                   LogRows(list, &log, 0, nullptr);
                                   messages = log.Size();
                               }).Best);
    }
    const double bestCount = *std::min_element(counted.begin(), counted.end());
    const double bestChapters = *std::min_element(chapterTimes.begin(), chapterTimes.end());
    const double bestHistory = *std::min_element(historyTimes.begin(), historyTimes.end());
    Print("chapters of a watched row", bestChapters * 1000, "ms", "the steps counted (best)",
          bestCount * 1000, "goal <= 1", bestChapters / bestCount);
    Print("chapters (median)", Median(chapterTimes) * 1000, "ms", "the steps counted (median)",
          Median(counted) * 1000, "goal <= 1", Median(chapterTimes) / Median(counted));
    Print("message history (own pass)", bestHistory * 1000, "ms", "the steps counted (best)",
          bestCount * 1000, "", bestHistory / bestCount);
    std::printf("%-30s %10zu %-8s | %-30s %10zu\n", "chapters, found", chapters, "",
                "messages, found", messages);
}

// ---- start-up ----------------------------------------------------------------------

void PrintStartUp() {
    std::vector<double> snap, qt;
    for (int i = 0; i < 20; ++i) {
        qt.push_back(RunProgram({TLM_QT_START}));
        snap.push_back(RunProgram({TLM_SNAP, "exit"}));
    }
    if (std::count(snap.begin(), snap.end(), -1.0) + std::count(qt.begin(), qt.end(), -1.0) > 0) {
        std::printf("start-up: a program failed\n");
        return;
    }
    Print("start-up, tallowmere-snap exit", Median(snap) * 1000, "ms", "a ten-line Qt program",
          Median(qt) * 1000, "goal <= 1.2", Median(snap) / Median(qt));
}

// The window closed (File > Exit) while a far jump waits for the steps of the replay just
// opened, still being counted: from the close to every form gone, its step workers stopped
// and joined. Ends the program's forms, so it comes last.
void PrintExit(TForm1& form, const std::string& path) {
    {
        THookScope hooks;
        hooks.AnswerOpenDialog(path);
        form.R1->Click();
    }
    TSteps& steps = form.Playback.Steps();
    const bool counting = !steps.Complete();
    Clock::time_point closed{};
    bool fired = false;
    auto close = [&] {
        fired = true;
        closed = Clock::now();
        form.Exit1->Click();
    };
    // Run inside the jump's wait, once it waits: the close comes as the user's would.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, close);
    timer.start(0);
    form.Playback.GoToStep(std::numeric_limits<int>::max());
    timer.stop();
    if (!fired)
        close();
    Application->Shutdown();
    const double exit = Seconds(closed);
    std::printf("exit: steps still being counted at the close: %s\n", counting ? "yes" : "no");
    Print("exit, close to forms gone", exit * 1000, "ms", "the most it may take", 200, "goal <= 1",
          exit * 1000 / 200);
}

// ---- growth ------------------------------------------------------------------------

int Growth(TForm1& form, const std::string& folder) {
    std::printf("%8s | %10s | %10s %7s | %10s %7s | %10s | %10s\n", "replay", "Open", "all steps",
                "x Open", "memory", "x file", "last late", "slowest");
    TStepFigures steps;
    double mb = 0;
    std::string path;
    for (int size : {16, 64, 256, 512}) {
        path = folder + "/growth" + std::to_string(size) + ".bat";
        long long lines = 0;
        std::size_t bytes = 0;
        {
            const std::string replay = MakeReplay(std::size_t(size) << 20, lines);
            bytes = replay.size();
            if (!WriteWhole(path, replay))
                return 1;
        }
        mb = double(bytes) / (1 << 20);
        steps = MeasureSteps(form, path, 3);
        const std::size_t memory = form.Playback.Steps().Figures().Bytes;
        const TLateJump late = JumpRightAfterOpen(form, path, 2);
        WaitUntilComplete(form);
        const std::vector<double> times = RandomJumps(form, 200);
        std::printf("%5.0f MB | %7.1f ms | %7.1f ms %7.2f | %7.1f MB %7.2f | %7.1f ms | %7.2f ms\n",
                    mb, steps.Open * 1000, steps.Complete * 1000, steps.Complete / steps.Open,
                    double(memory) / (1 << 20), double(memory) / double(bytes),
                    (late.Landed - late.Reached) * 1000, times.back() * 1000);
        std::fflush(stdout);
        if (size != 512)
            std::remove(path.c_str());
    }
    // The goals at the largest size.
    std::printf("\nat %.0f MB:\n", mb);
    const TRuns bare = BareOpen(form, path);
    PrintSteps(steps, bare, FloorRead(path), double(std::size_t(512) << 20),
               form.Playback.Steps().Figures().Bytes);
    {
        const std::string tinyPath = folder + "/tiny.bat";
        if (!WriteWhole(tinyPath, MakeTinySteps(std::size_t(512) << 20)))
            return 1;
        const TStepFigures tiny = MeasureSteps(form, tinyPath, 2);
        Print("steps, tiny steps reachable", tiny.Complete * 1000, "ms",
              "the same bytes of ordinary", steps.Complete * 1000, "goal <= 2",
              tiny.Complete / steps.Complete);
        std::remove(tinyPath.c_str());
    }
    const TLateJump late = JumpRightAfterOpen(form, path, 2);
    WaitUntilComplete(form);
    const std::vector<double> limit = ShowLimit(form, 200);
    const std::vector<double> times = RandomJumps(form, 1000);
    PrintJumps(late, times, limit);
    PrintFind(form);
    PrintKeys(form, path);
    std::remove(path.c_str());
    return 0;
}

// The parts asked for with --only, taken off the arguments; all when none is.
std::string OnlyParts;

bool Wants(const std::string& part) {
    if (OnlyParts.empty())
        return true;
    const std::string list = "," + OnlyParts + ",";
    return list.find("," + part + ",") != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc > 2 && std::string(argv[1]) == "--only") {
        OnlyParts = argv[2];
        for (int i = 3; i <= argc; ++i)
            argv[i - 2] = argv[i];
        argc -= 2;
    }
    const bool growth = argc > 1 && std::string(argv[1]) == "--growth";
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf(
            "usage: bench_replay [--only PARTS] [MEGABYTES [REPLAY]]\n"
            "       bench_replay --growth\n"
            "PARTS: load,parse,draw,playback,steps,jumps,keys,find,clicks,export,startup\n");
        return 0;
    }
    char* rest = nullptr;
    const double megabytes = argc > 1 && !growth ? std::strtod(argv[1], &rest) : 64;
    // The figures need a replay of some size: the smallest has a few thousand steps.
    if ((argc > 1 && !growth && (rest == argv[1] || *rest != '\0' || !(megabytes >= 1))) ||
        (growth && argc > 2) || argc > 3) {
        std::fprintf(stderr, "bench_replay: give MEGABYTES (at least 1), or --growth; --help for "
                             "more\n");
        return 2;
    }
    Application->Initialize(argc, argv);

    char folder[] = "/tmp/tallowmere-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("temporary folder");
        return 1;
    }
    if (growth) {
        TForm1* form = nullptr;
        Application->CreateForm(form);
        Form1 = form;
        form->Show();
        const int status = Growth(*form, folder);
        Application->Shutdown();
        QDir(folder).removeRecursively();
        return status;
    }
    const std::string path = argc > 2 ? std::string(argv[2]) : std::string(folder) + "/long.bat";
    long long generated = 0;
    std::size_t fileSize = 0;
    {
        const std::string replay =
            MakeReplay(static_cast<std::size_t>(megabytes * (1 << 20)), generated);
        fileSize = replay.size();
        if (!WriteWhole(path, replay))
            return 1;
    }
    const double mb = double(fileSize) / (1 << 20);
    std::printf("replay: %.1f MB, %lld lines, in %s\n\n", mb, generated, path.c_str());

    // ---- load ----
    if (Wants("load")) {
        // The baseline reads into fresh memory as a load must, then counts.
        long long feeds = 0;
        const double countTime = Best(5, [&] {
            std::unique_ptr<char[]> buffer(new char[fileSize + 1]);
            feeds = ReadCountingFeeds(path, buffer.get(), fileSize + 1);
        });
        long long peak = 0, kept = 0;
        const double loadTime = Best(5, [&] {
            // Blocks made and freed while counting are all counted: from zero, for this load.
            HeapNow = HeapPeak = 0;
            Counting = true;
            TStringList list;
            list.LoadFromFile(path);
            peak = HeapPeak;
            kept = HeapNow;
            Counting = false;
            if (list.Count() != feeds)
                std::printf("line count %d differs from %lld line feeds\n", list.Count(), feeds);
        });
        // The same count on memory already touched: the bare read and scan, for reference.
        std::unique_ptr<char[]> warm(new char[fileSize + 1]);
        std::memset(warm.get(), 0, fileSize + 1);
        const double warmTime = Best(5, [&] {
            if (ReadCountingFeeds(path, warm.get(), fileSize + 1) != feeds)
                std::printf("line feeds counted differently\n");
        });
        warm.reset();
        // The floor: one reused buffer, the same line feeds; then the loads again, timed
        // beside it, best and median of several.
        const TRuns floor = Runs(7, [&] {
            if (ReadCountingFeedsReused(path) != feeds)
                std::printf("line feeds counted differently\n");
        });
        const TRuns loads = Runs(7, [&] {
            TStringList list;
            list.LoadFromFile(path);
        });
        Print("load, LoadFromFile (best)", loads.Best * 1000, "ms",
              "read + memchr, reused 1 MB (best)", floor.Best * 1000, "goal <= 1.5",
              loads.Best / floor.Best);
        Print("load, LoadFromFile (median)", loads.Median * 1000, "ms",
              "read + memchr, reused (median)", floor.Median * 1000, "goal <= 1.5",
              loads.Median / floor.Median);
        Print("load, LoadFromFile", mb / loadTime, "MB/s", "read + memchr line feeds",
              mb / countTime, "goal >= 0.5", countTime / loadTime);
        Print("load, LoadFromFile", mb / loadTime, "MB/s", "the same into touched memory",
              mb / warmTime, "", warmTime / loadTime);
        Print("load, peak heap", double(peak) / (1 << 20), "MB", "file size", mb, "goal <= 2",
              double(peak) / double(fileSize));
        Print("load, heap kept", double(kept) / (1 << 20), "MB", "file size", mb, "",
              double(kept) / double(fileSize));
    }

    TStringList lines;
    lines.LoadFromFile(path);
    const double played = lines.Count() - FirstPlayLine;

    // ---- parse and state ----
    if (Wants("parse")) {
        TNullCanvas nullMap, nullSide, nullMessage;
        TLineRenderer nullRenderer(TPanes{nullMap, nullSide, nullMessage});
        const double parseTime = Best(3, [&] { RenderAll(nullRenderer, lines); });

        std::string terminal;
        terminal.reserve(fileSize);
        for (int i = FirstPlayLine; i < lines.Count(); ++i) {
            std::string_view line = lines.Strings(i);
            std::size_t escape = line.find('\x1b');
            if (escape != std::string_view::npos)
                terminal.append(line.substr(escape));
            terminal += "\r\n";
        }
        auto feedVterm = [&](bool screen) {
            VTerm* vt = vterm_new(25, 80);
            vterm_set_utf8(vt, 0);
            if (screen) {
                VTermScreen* s = vterm_obtain_screen(vt);
                vterm_screen_reset(s, 1);
            } else {
                VTermState* s = vterm_obtain_state(vt);
                vterm_state_reset(s, 1);
            }
            // In pieces of the size a terminal reads at once.
            for (std::size_t at = 0; at < terminal.size(); at += 4096)
                vterm_input_write(vt, terminal.data() + at,
                                  std::min<std::size_t>(4096, terminal.size() - at));
            vterm_free(vt);
        };
        const double vtStateTime = Best(3, [&] { feedVterm(false); });
        const double vtScreenTime = Best(3, [&] { feedVterm(true); });
        Print("parse+state, RenderLine", played / parseTime / 1e6, "Mline/s",
              "libvterm state layer", played / vtStateTime / 1e6, "goal > 1",
              vtStateTime / parseTime);
        Print("parse+state, RenderLine", played / parseTime / 1e6, "Mline/s",
              "libvterm with screen", played / vtScreenTime / 1e6, "goal > 1",
              vtScreenTime / parseTime);
        std::string().swap(terminal);
    }

    // ---- draw ----
    std::size_t fillCount = 0;
    TForm1* form = nullptr;
    Application->CreateForm(form);
    Form1 = form;
    auto draw = [&] {
        form->ResetScreen();
        RenderAll(form->Renderer, lines);
    };
    const bool playback = Wants("playback");
    double drawTime = 1e30;
    if (Wants("draw") || playback) {
        std::vector<TFill> fills;
        {
            TFillRecorder map(form->Image1->Canvas, fills), side(form->Image3->Canvas, fills),
                message(form->Image4->Canvas, fills);
            TLineRenderer recorder(TPanes{map, side, message});
            RenderAll(recorder, lines);
        }
        // The machine's limit: a plain 32-bit fill of the same rows of pixels, clipped to
        // the panes, into pictures of the panes' sizes.
        struct TPlainPicture {
            int Width, Height;
            std::vector<std::uint32_t> Pixels;
        };
        std::map<TCanvas*, TPlainPicture> pictures;
        for (TCanvas* canvas : {form->Image1->Canvas, form->Image3->Canvas, form->Image4->Canvas}) {
            const TRect clip = canvas->ClipRect();
            pictures[canvas] = {clip.Right, clip.Bottom,
                                std::vector<std::uint32_t>(std::size_t(clip.Right) * clip.Bottom)};
        }
        auto fill = [&] {
            for (const TFill& fill : fills) {
                TPlainPicture& picture = pictures[fill.Canvas];
                const int left = std::max(fill.Cells.Left, 0);
                const int right = std::min(fill.Cells.Right, picture.Width);
                const int top = std::max(fill.Cells.Top, 0);
                const int bottom = std::min(fill.Cells.Bottom, picture.Height);
                for (int y = top; y < bottom; ++y)
                    PlainFill(picture.Pixels.data() + std::size_t(y) * picture.Width + left,
                              right - left, fill.Brush);
            }
        };
        // Taken in turns, so that both meet the machine in the same moods; the best of each.
        double fillTime = 1e30;
        for (int run = 0; run < 7; ++run) {
            drawTime = std::min(drawTime, Best(1, draw));
            fillTime = std::min(fillTime, Best(1, fill));
        }
        Print("draw, RenderLine on the panes", played / drawTime / 1e6, "Mline/s",
              "plain fill of the same cells", played / fillTime / 1e6, "goal <= 2",
              drawTime / fillTime);
        fillCount = fills.size();
    }

    // ---- whole playback ----
    // Open + Auto to the end as the user has it, nothing watching: the best of two runs.
    form->Show();
    std::optional<THookScope> hooks(std::in_place);
    if (playback) {
        hooks->AnswerOpenDialog(path);
        std::string error;
        hooks->CatchErrors([&error](const std::string& message) { error = message; });
        double playTime = 1e30, playedLines = 0;
        for (int run = 0; run < 2; ++run) {
            WaitUntilComplete(*form);
            const Clock::time_point start = Clock::now();
            form->R1->Click();
            form->Button3->Click();
            playTime = std::min(playTime, Seconds(start));
            if (!error.empty() || form->Finished != 1)
                std::printf("playback did not reach the end line: %s\n", error.c_str());
            playedLines = form->LineIndex - FirstPlayLine;
        }
        Print("playback, Open + Auto", playedLines / playTime / 1e6, "Mline/s",
              "RenderLine on the panes", played / drawTime / 1e6, "goal >= 0.5",
              (playedLines / playTime) / (played / drawTime));
        // Once more with the pauses watched: the share spent handling events there.
        Clock::time_point awake{};
        bool waiting = false;
        double inEvents = 0;
        long long pauses = 0;
        const QMetaObject::Connection watch = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
                if (!waiting) {
                    waiting = true;
                    awake = Clock::now();
                }
            });
        hooks->OnPause([&] {
            if (waiting)
                inEvents += std::chrono::duration<double>(Clock::now() - awake).count();
            waiting = false;
            ++pauses;
        });
        WaitUntilComplete(*form);
        waiting = true; // nothing counts before the first pause
        Clock::time_point start = Clock::now();
        form->R1->Click();
        waiting = false;
        form->Button3->Click();
        const double watchedTime = Seconds(start);
        QObject::disconnect(watch);
        std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | share  %6.2f\n",
                    "playback, events at pauses", inEvents, "s", "the same playback watched",
                    watchedTime, "s", inEvents / watchedTime);
        std::printf("\n%lld pauses, %zu text and fill calls drawn\n", pauses, fillCount);

        hooks->OnPause(nullptr);
    }

    // ---- the steps, the jumps, find ----
    if (Wants("steps")) {
        const TStepFigures steps = MeasureSteps(*form, path, 5);
        const std::size_t stepBytes = form->Playback.Steps().Figures().Bytes;
        PrintSteps(steps, BareOpen(*form, path), FloorRead(path), double(fileSize), stepBytes);
        PrintCounting(steps, OneThreadCount(*form), double(fileSize));
        {
            // The snapshot tool opening the replay and going to its last step, counted:
            // the most memory it held over what it holds to start and end alone (Qt's own),
            // beside the replay's size.
            const TProgramCost bare = RunProgramMeasured({TLM_SNAP, "exit"});
            const TProgramCost tool = RunProgramMeasured({TLM_SNAP, "open=" + path, "last"});
            const double mib = double(fileSize) / (1 << 20);
            if (tool.PeakMegabytes < 0 || bare.PeakMegabytes < 0)
                std::printf("tallowmere-snap open=FILE last failed\n");
            else
                Print("steps, the tool's peak memory", tool.PeakMegabytes - bare.PeakMegabytes,
                      "MB", "file size", mib, "goal <= 1.25",
                      (tool.PeakMegabytes - bare.PeakMegabytes) / mib);
        }
        std::printf("%-30s %10d %-8s | %-30s %10d\n", "steps, found", steps.Last + 1, "",
                    "a snapshot every, at most", form->Playback.Steps().Figures().Interval);
        {
            const std::string tinyPath = std::string(folder) + "/tiny.bat";
            if (!WriteWhole(tinyPath, MakeTinySteps(fileSize)))
                return 1;
            const TStepFigures tiny = MeasureSteps(*form, tinyPath, 3);
            Print("steps, tiny steps reachable", tiny.Complete * 1000, "ms",
                  "the same bytes of ordinary", steps.Complete * 1000, "goal <= 2",
                  tiny.Complete / steps.Complete);
            std::printf("%-30s %10d\n", "steps, tiny steps found", tiny.Last + 1);
            std::remove(tinyPath.c_str());
        }
    }
    if (Wants("jumps")) {
        const TLateJump late = JumpRightAfterOpen(*form, path, 3);
        WaitUntilComplete(*form);
        const std::vector<double> limit = ShowLimit(*form, 200);
        const std::vector<double> times = RandomJumps(*form, 1000);
        PrintJumps(late, times, limit);
    }
    if (Wants("keys"))
        PrintKeys(*form, path);
    if (Wants("find")) {
        if (!Wants("jumps") && !Wants("steps")) {
            hooks->AnswerOpenDialog(path);
            form->R1->Click();
            WaitUntilComplete(*form);
        }
        PrintFind(*form);
        PrintChapters(*form, path);
        PrintHistory(*form, path);
    }
    if (Wants("clicks")) {
        if (!Wants("jumps") && !Wants("steps") && !Wants("find")) {
            hooks->AnswerOpenDialog(path);
            form->R1->Click();
            WaitUntilComplete(*form);
        }
        PrintClicks(*form);
    }

    hooks.reset();
    if (Wants("export"))
        RunExportBenchmark(*form, path);
    if (Wants("startup")) {
        PrintStartUp();
        PrintExit(*form, path);
    }
    Application->Shutdown();
    if (Wants("export")) {
        RunSnapCastBenchmark(path);
        RunArchiveBenchmark(TLM_SNAP, std::string(TLM_SOURCE_DIR) + "/examples/demo.bat");
    }
    QDir(folder).removeRecursively();
    return 0;
}
