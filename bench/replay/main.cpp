// Loading and playing a huge replay, each figure beside a baseline measured in the same
// run, one line each: figure, baseline, ratio and goal.
// - Load: TStringList::LoadFromFile against reading the file and counting its line
//   feeds with memchr; and the peak heap use of the load against the file's size.
// - Parse and state: RenderLine on canvases that draw nothing, against libvterm fed the
//   same bytes (each line's part from its first escape byte, CR LF between lines).
// - Draw: RenderLine on the main window's real panes, against filling the cells that
//   its text covers with the brush colour alone.
// - Playback: File > Open, then Auto to the end through the real form, in lines per
//   second, and the share of it spent in event processing at the pauses.
// - Export (ExportBench.cpp): a GIF of the first 10,000 steps against Auto over them, its
//   size against the same frames stored whole; an asciicast of the same steps against
//   copying each as text, its size against the replay's lines; copying the screen as
//   text; and the archive: 200 small replays rendered by tallowmere-snap one process at
//   a time against one per core.
//
//   bench_replay [MEGABYTES [REPLAY]]
// MEGABYTES defaults to 64. The replay is made in a temporary folder and removed at the
// end, or written to REPLAY and kept there, to be opened in the viewer.
#include "ExportBench.h"
#include "app/Unit1.h"
#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "gui/Hooks.h"
#include "playback/Replay.h"
#include "playback/StepsProbe.h"
#include "screen/Panes.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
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

void* Counted(void* p) {
    if (!p)
        return p;
    long long now = HeapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now))
        ;
    return p;
}

void Uncount(void* p) {
    if (p)
        HeapNow -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace

extern "C" {
void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void* realloc(void* p, std::size_t size) {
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
    std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | ratio %6.2f  %s\n", figure, value, unit,
                baseline, base, unit, ratio, goal);
    std::fflush(stdout);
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

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 64;
    Application->Initialize(argc, argv);

    char folder[] = "/tmp/tallowmere-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("temporary folder");
        return 1;
    }
    const std::string path = argc > 2 ? std::string(argv[2]) : std::string(folder) + "/long.bat";
    long long generated = 0;
    std::size_t fileSize = 0;
    {
        const std::string replay =
            MakeReplay(static_cast<std::size_t>(megabytes * (1 << 20)), generated);
        fileSize = replay.size();
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(replay.data(), 1, replay.size(), out) != replay.size() ||
            std::fclose(out) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    const double mb = double(fileSize) / (1 << 20);
    std::printf("replay: %.1f MB, %lld lines, in %s\n\n", mb, generated, path.c_str());

    // ---- load ----
    // The baseline reads into fresh memory as a load must, then counts.
    long long feeds = 0;
    const double countTime = Best(5, [&] {
        std::unique_ptr<char[]> buffer(new char[fileSize + 1]);
        int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t got = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.get() + got, fileSize + 1 - got)) > 0)
            got += std::size_t(n);
        ::close(fd);
        feeds = 0;
        for (const char *p = buffer.get(), *end = p + got;
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
            ++feeds;
    });
    long long peak = 0, kept = 0;
    const double loadTime = Best(5, [&] {
        const long long before = HeapNow;
        HeapPeak = before;
        TStringList list;
        list.LoadFromFile(path);
        peak = HeapPeak - before;
        kept = HeapNow - before;
        if (list.Count() != feeds)
            std::printf("line count %d differs from %lld line feeds\n", list.Count(), feeds);
    });
    // The same count on memory already touched: the bare read and scan, for reference.
    std::unique_ptr<char[]> warm(new char[fileSize + 1]);
    std::memset(warm.get(), 0, fileSize + 1);
    const double warmTime = Best(5, [&] {
        int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t got = 0;
        ssize_t n;
        while ((n = ::read(fd, warm.get() + got, fileSize + 1 - got)) > 0)
            got += std::size_t(n);
        ::close(fd);
        long long count = 0;
        for (const char *p = warm.get(), *end = p + got;
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
            ++count;
        if (count != feeds)
            std::printf("line feeds counted differently\n");
    });
    warm.reset();
    Print("load, LoadFromFile", mb / loadTime, "MB/s", "read + memchr line feeds", mb / countTime,
          "goal >= 0.5", countTime / loadTime);
    Print("load, LoadFromFile", mb / loadTime, "MB/s", "the same into touched memory",
          mb / warmTime, "", warmTime / loadTime);
    Print("load, peak heap", double(peak) / (1 << 20), "MB", "file size", mb, "goal <= 2",
          double(peak) / double(fileSize));
    Print("load, heap kept", double(kept) / (1 << 20), "MB", "file size", mb, "",
          double(kept) / double(fileSize));

    TStringList lines;
    lines.LoadFromFile(path);
    const double played = lines.Count() - FirstPlayLine;

    // ---- parse and state ----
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
    Print("parse+state, RenderLine", played / parseTime / 1e6, "Mline/s", "libvterm state layer",
          played / vtStateTime / 1e6, "goal > 1", vtStateTime / parseTime);
    Print("parse+state, RenderLine", played / parseTime / 1e6, "Mline/s", "libvterm with screen",
          played / vtScreenTime / 1e6, "goal > 1", vtScreenTime / parseTime);
    std::string().swap(terminal);

    // ---- draw ----
    TForm1* form = nullptr;
    Application->CreateForm(form);
    Form1 = form;
    auto draw = [&] {
        form->ResetScreen();
        RenderAll(form->Renderer, lines);
    };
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
    double drawTime = 1e30, fillTime = 1e30;
    for (int run = 0; run < 7; ++run) {
        drawTime = std::min(drawTime, Best(1, draw));
        fillTime = std::min(fillTime, Best(1, fill));
    }
    Print("draw, RenderLine on the panes", played / drawTime / 1e6, "Mline/s",
          "plain fill of the same cells", played / fillTime / 1e6, "goal <= 2",
          drawTime / fillTime);
    const std::size_t fillCount = fills.size();
    std::vector<TFill>().swap(fills);

    // ---- whole playback ----
    form->Show();
    std::optional<THookScope> hooks(std::in_place);
    hooks->AnswerOpenDialog(path);
    Clock::time_point awake{};
    bool waiting = false;
    double inEvents = 0;
    long long pauses = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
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
    std::string error;
    hooks->CatchErrors([&error](const std::string& message) { error = message; });
    waiting = true; // nothing counts before the first pause
    Clock::time_point start = Clock::now();
    form->R1->Click();
    waiting = false;
    form->Button3->Click();
    const double playTime = Seconds(start);
    if (!error.empty() || form->Finished != 1)
        std::printf("playback did not reach the end line: %s\n", error.c_str());
    const double playedLines = form->LineIndex - FirstPlayLine;
    Print("playback, Open + Auto", playedLines / playTime / 1e6, "Mline/s",
          "RenderLine on the panes", played / drawTime / 1e6, "", drawTime / playTime);
    std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | share  %6.2f\n",
                "playback, events at pauses", inEvents, "s", "whole playback", playTime, "s",
                inEvents / playTime);
    std::printf("\n%lld pauses, %zu text and fill calls drawn\n", pauses, fillCount);

    hooks->OnPause(nullptr);

    // ---- going anywhere at once ----
    // Open against what it was before the steps were looked for: reading the file and
    // playing the opening screen.
    const double openTime = Best(5, [&] { form->R1->Click(); });
    const double bareOpenTime = Best(5, [&] {
        TStringList list;
        list.LoadFromFile(path);
        form->ResetScreen();
        std::int32_t index = FirstPlayLine;
        while (!IsPauseLine(list.Strings(index)))
            form->RenderLine(list.Strings(index++));
    });
    Print("open, File > Open", openTime * 1000, "ms", "load and opening screen",
          bareOpenTime * 1000, "goal <= 1.1", openTime / bareOpenTime);
    // Until every jump meets its bound: the index and every snapshot made.
    start = Clock::now();
    form->R1->Click();
    const int last = form->Playback.Steps().Last();
    const double indexTime = Seconds(start);
    while (!TStepsProbe::Complete(form->Playback.Steps()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double readyTime = Seconds(start);
    std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | steps %d, a snapshot every %d\n",
                "steps, index found", indexTime * 1000, "ms", "every snapshot made",
                readyTime * 1000, "ms", last + 1, TStepsProbe::Interval(form->Playback.Steps()));
    Print("steps, memory", double(TStepsProbe::Bytes(form->Playback.Steps())) / (1 << 20), "MB",
          "file size", mb, "goal <= 0.5",
          double(TStepsProbe::Bytes(form->Playback.Steps())) / double(fileSize));

    // 1,000 random jumps, each timed from the command until the panes have repainted:
    // back from anywhere, forward and to any step, and finds of the replay's messages.
    TRandom jumps;
    const std::vector<std::string> words = {ToShiftJis("コボルド"), ToShiftJis("金貨"),
                                            ToShiftJis("薬草"), ToShiftJis("階段")};
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i) {
        const int kind = i % 4;
        if (kind == 0)
            form->Playback.GoToStep(int(jumps.Next(unsigned(last + 1))));
        QCoreApplication::processEvents();
        Clock::time_point jumpStart = Clock::now();
        switch (kind) {
        case 0:
            form->Playback.Back();
            break;
        case 1:
            form->Playback.GoToStep(int(jumps.Next(unsigned(last + 1))));
            break;
        case 2:
            form->Playback.Forward(int(jumps.Next(1000)));
            break;
        default:
            form->Playback.Find(words[jumps.Next(unsigned(words.size()))], jumps.Next(2) == 0);
            break;
        }
        QCoreApplication::processEvents();
        times.push_back(Seconds(jumpStart));
    }
    std::sort(times.begin(), times.end());
    // Against playing from the opening screen: Open and as many presses of Step.
    std::vector<double> replays;
    for (int i = 0; i < 5; ++i) {
        const int step = int(jumps.Next(unsigned(last + 1)));
        Clock::time_point replayStart = Clock::now();
        form->R1->Click();
        for (int k = 0; k < step; ++k)
            form->Button1->Click();
        QCoreApplication::processEvents();
        replays.push_back(Seconds(replayStart));
    }
    std::sort(replays.begin(), replays.end());
    Print("jump, median", times[times.size() / 2] * 1000, "ms", "Open and Step presses",
          replays[replays.size() / 2] * 1000, "goal <= 2 ms",
          times[times.size() / 2] / replays[replays.size() / 2]);
    Print("jump, slowest of 1000", times.back() * 1000, "ms", "Open and Step presses",
          replays[replays.size() / 2] * 1000, "goal <= 16 ms",
          times.back() / replays[replays.size() / 2]);

    // Find over the whole replay: a text it does not hold, from the opening screen.
    const std::string absent = ToShiftJis("見つからない言葉");
    form->Playback.GoToStep(0);
    const double findTime = Best(5, [&] { form->Playback.Find(absent); });
    const double memmemTime = Best(5, [&] {
        const TStringList& list = *form->Lines;
        if (memmem(list.Data(), list.Offset(list.Count()), absent.data(), absent.size()))
            std::printf("the absent text is there\n");
    });
    Print("find, whole replay", findTime * 1000, "ms", "one memmem over the buffer",
          memmemTime * 1000, "goal <= 50 ms", findTime / memmemTime);
    // And a text in every line that no line draws: the batch command's.
    const std::string everywhere = "ECHO";
    const double commandTime = Best(3, [&] { form->Playback.Find(everywhere); });
    const double everyTime = Best(3, [&] {
        const TStringList& list = *form->Lines;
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
          everyTime * 1000, "goal <= 50 ms", commandTime / everyTime);

    hooks.reset();
    RunExportBenchmark(*form, path);
    Application->Shutdown();
    RunArchiveBenchmark(TLM_SNAP, std::string(TLM_SOURCE_DIR) + "/examples/demo.bat");
    QDir(folder).removeRecursively();
    return 0;
}
