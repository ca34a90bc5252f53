#include "playback/Steps.h"

#include "gui/CellCanvas.h"
#include "playback/Commands.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

std::size_t BytesOf(const TStepState& state) {
    return sizeof state + state.Screen.Map.Cells.Bytes() + state.Screen.Side.Cells.Bytes() +
           state.Screen.Message.Cells.Bytes() + state.TimeCaption.capacity();
}

} // namespace

// ---- a player of steps on panes that keep only their cells --------------------------

TStepPlayer::TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines)
    : Map(state.Screen.Map.Cells), Side(state.Screen.Side.Cells),
      Message(state.Screen.Message.Cells),
      Renderer(TPanes{Map, Side, Message}, State.SideColumn, State.AttrSet),
      Playback(std::make_unique<TPlayback>(State, static_cast<TPlaybackView&>(*this))) {
    State.Lines = std::const_pointer_cast<TStringList>(lines);
    Show(state);
}

TStepPlayer::~TStepPlayer() = default;

namespace {

void ShowPane(TCellCanvas& canvas, const TPaneState& pane) {
    canvas.SetCells(pane.Cells);
    canvas.Font = pane.Font;
    canvas.Brush = pane.Brush;
}

TPaneState PaneOf(const TCellCanvas& canvas) { return {canvas.Cells(), canvas.Font, canvas.Brush}; }

} // namespace

void TStepPlayer::Show(const TStepState& state) {
    ShowPane(Map, state.Screen.Map);
    ShowPane(Side, state.Screen.Side);
    ShowPane(Message, state.Screen.Message);
    Renderer.CursorX = state.Screen.CursorX;
    Renderer.CursorY = state.Screen.CursorY;
    Renderer.Colors = state.Screen.Colors;
    Caption = state.TimeCaption;
    State.LineIndex = state.LineIndex;
    State.Finished = state.Finished;
    State.AttrSet = state.AttrSet;
    State.AutoPlay = 0;
    State.SideColumn = state.SideColumn;
}

TStepState TStepPlayer::Shown() const {
    TStepState state;
    state.Screen = {PaneOf(Map),      PaneOf(Side),     PaneOf(Message),
                    Renderer.CursorX, Renderer.CursorY, Renderer.Colors};
    state.TimeCaption = Caption;
    state.LineIndex = State.LineIndex;
    state.Finished = State.Finished;
    state.AttrSet = State.AttrSet;
    state.SideColumn = State.SideColumn;
    return state;
}

void TStepPlayer::Step() { Playback->Step(); }

void TStepPlayer::RenderLine(std::string_view line) { Renderer.RenderLine(line); }

void TStepPlayer::ClearMessageArea() { ::ClearMessageArea(Message); }

TScreenState TStepPlayer::CaptureScreen() { return Shown().Screen; }

long long TimeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] < '0' || text[at] > '9'))
        ++at;
    if (at == text.size())
        return -1;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'),
                                    std::numeric_limits<std::int32_t>::max());
    return value;
}

TSteps::TSteps() = default;

TSteps::~TSteps() { Stop(); }

void TSteps::Stop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Cancel = true;
    }
    IndexChanged.notify_all();
    if (Worker.joinable())
        Worker.join();
}

void TSteps::Clear() {
    Stop();
    std::lock_guard<std::mutex> guard(Lock);
    Lines.reset();
    Index.clear();
    Snapshots.clear();
    SnapshotBytes = 0;
    IndexDone = SnapshotsDone = true;
}

void TSteps::Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening) {
    Clear();
    {
        std::lock_guard<std::mutex> guard(Lock);
        Lines = lines;
        Index.push_back({opening.LineIndex, -1});
        Snapshots.push_back(opening);
        SnapshotBytes = BytesOf(opening);
        Every = 64;
        Cancel = IndexDone = SnapshotsDone = false;
    }
    Worker = std::thread([this, lines, opening] { Work(lines, opening); });
}

void TSteps::Work(std::shared_ptr<const TStringList> lines, TStepState opening) {
    try {
        // The index first: the line classes alone, as Step meets them, without drawing.
        std::vector<TStepLine> found{{opening.LineIndex, -1}};
        const std::int32_t count = lines->Count();
        std::int32_t at = opening.LineIndex;
        std::int32_t timeLine = -1;
        bool finished = opening.Finished == 1;
        while (!finished) {
            std::int32_t line = at + 1;
            for (;; ++line) {
                if (line >= count)
                    break; // the next press reads past the end: no further step
                const std::string_view text = lines->Strings(line);
                if (IsPauseLine(text))
                    break;
                if (IsEndLine(text)) {
                    finished = true;
                    break;
                }
                if (IsTimeLine(text))
                    timeLine = line;
            }
            if (line >= count)
                break;
            at = line;
            found.push_back({at, timeLine});
            if ((found.size() & 0xFFF) == 0 && Cancel)
                return;
        }
        {
            std::lock_guard<std::mutex> guard(Lock);
            Index = std::move(found);
            IndexDone = true;
        }
        IndexChanged.notify_all();

        // Then the snapshots, every so many steps; twice as far apart whenever they
        // would take more than their share of memory.
        const std::size_t budget =
            static_cast<std::size_t>(MemoryShare * static_cast<double>(lines->Offset(count)));
        TStepPlayer shadow(opening, lines);
        int last;
        {
            std::lock_guard<std::mutex> guard(Lock);
            last = static_cast<int>(Index.size()) - 1;
        }
        bool full = false;
        for (int step = 1; step <= last && !full; ++step) {
            shadow.Step();
            if (Cancel)
                return;
            std::lock_guard<std::mutex> guard(Lock);
            if (step % Every != 0)
                continue;
            TStepState state = shadow.Shown();
            const std::size_t bytes = BytesOf(state);
            const std::size_t indexBytes = Index.capacity() * sizeof(TStepLine);
            while (Snapshots.size() > 1 && SnapshotBytes + bytes + indexBytes > budget) {
                // Keep the even ones: snapshot i stays the one of step i * Every.
                std::vector<TStepState> kept;
                SnapshotBytes = 0;
                for (std::size_t i = 0; i < Snapshots.size(); i += 2) {
                    SnapshotBytes += BytesOf(Snapshots[i]);
                    kept.push_back(std::move(Snapshots[i]));
                }
                Snapshots = std::move(kept);
                Every *= 2;
            }
            if (step % Every != 0)
                continue;
            // With nothing left to thin out, the snapshots end here: jumps further on
            // play from the last one.
            full = SnapshotBytes + bytes + indexBytes > budget;
            if (!full) {
                Snapshots.push_back(std::move(state));
                SnapshotBytes += bytes;
            }
        }
    } catch (const std::exception&) {
        // A replay the shadow cannot play is one the viewer cannot either: the index
        // and the snapshots made so far stay, and jumps play on from them.
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        IndexDone = SnapshotsDone = true;
    }
    IndexChanged.notify_all();
}

void TSteps::WaitForIndex() {
    std::unique_lock<std::mutex> guard(Lock);
    IndexChanged.wait(guard, [this] { return IndexDone || Cancel; });
}

int TSteps::Last() {
    if (!Lines)
        return -1;
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<int>(Index.size()) - 1;
}

TStepLine TSteps::LineOf(int step) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return Index.at(static_cast<std::size_t>(step));
}

int TSteps::StepAtOrBefore(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto after =
        std::upper_bound(Index.begin(), Index.end(), lineIndex,
                         [](std::int32_t line, const TStepLine& step) { return line < step.Line; });
    return static_cast<int>(after - Index.begin()) - 1;
}

int TSteps::StepPlaying(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto at =
        std::lower_bound(Index.begin(), Index.end(), lineIndex,
                         [](const TStepLine& step, std::int32_t line) { return step.Line < line; });
    return static_cast<int>(at - Index.begin());
}

std::string TSteps::TimeText(int step) {
    const std::int32_t timeLine = LineOf(step).TimeLine;
    if (timeLine < 0)
        return "TIME: 0";
    return TakeTimeText(Lines->Strings(timeLine));
}

long long TSteps::TimeValue(int step) { return TimeNumber(TimeText(step)); }

TStepState TSteps::StateOf(int step) {
    TStepState from;
    int at;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Snapshot i is of step i * Every; the worker may not have reached the one wanted.
        std::size_t nearest =
            std::min(static_cast<std::size_t>(step / Every), Snapshots.size() - 1);
        from = Snapshots[nearest];
        at = static_cast<int>(nearest) * Every;
    }
    if (at == step)
        return from;
    TStepPlayer shadow(from, Lines);
    for (; at < step; ++at)
        shadow.Step();
    return shadow.Shown();
}

bool TSteps::IndexReady() {
    std::lock_guard<std::mutex> guard(Lock);
    return IndexDone;
}

bool TSteps::Complete() {
    std::lock_guard<std::mutex> guard(Lock);
    return SnapshotsDone;
}

int TSteps::Interval() {
    std::lock_guard<std::mutex> guard(Lock);
    return Every;
}

std::size_t TSteps::Bytes() {
    std::lock_guard<std::mutex> guard(Lock);
    return SnapshotBytes + Index.capacity() * sizeof(TStepLine);
}
