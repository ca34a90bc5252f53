#include "playback/Steps.h"

#include "base/CellCanvas.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

std::size_t BytesOf(const TStepState& state) {
    return sizeof state + state.Screen.Map.Cells.Bytes() + state.Screen.Side.Cells.Bytes() +
           state.Screen.Message.Cells.Bytes() + state.Play.TimeCaption.capacity();
}

} // namespace

// ---- a player of steps on panes that keep only their cells --------------------------

TStepPlayer::TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines)
    : Map(state.Screen.Map.Cells), Side(state.Screen.Side.Cells),
      Message(state.Screen.Message.Cells), Renderer(TPanes{Map, Side, Message}),
      Walk(State, *this) {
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
    Renderer.State = state.Screen.Render;
    State.Play = state.Play;
    State.AutoPlay = 0;
}

TStepState TStepPlayer::Shown() const {
    return {{PaneOf(Map), PaneOf(Side), PaneOf(Message), Renderer.State}, State.Play};
}

void TStepPlayer::Step() {
    if (Walk.Begin(TLineWalk::TCommand::Step))
        Walk.PlayStep();
}

namespace {
// Thrown through a press whose player was told to stop.
struct TCancelled {};
} // namespace

void TStepPlayer::RenderLine(std::string_view line) {
    if (Cancel && (++Rendered & 0xFFFu) == 0 && *Cancel)
        throw TCancelled();
    Renderer.RenderLine(line);
}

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
    StepLines.clear();
    TimeChanges.clear();
    Snapshots.clear();
    SnapshotBytes = 0;
    IndexDone = SnapshotsDone = true;
}

void TSteps::Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening) {
    Clear();
    {
        std::lock_guard<std::mutex> guard(Lock);
        Lines = lines;
        StepLines = {opening.Play.LineIndex};
        Snapshots.push_back({0, opening});
        SnapshotBytes = BytesOf(opening);
        Every = 64;
        EveryLines = 4096;
        Cancel = IndexDone = SnapshotsDone = false;
    }
    Worker = std::thread([this, lines, opening] { Work(lines, opening); });
}

void TSteps::Work(std::shared_ptr<const TStringList> lines, TStepState opening) {
    try {
        if (FindIndex(*lines, opening))
            MakeSnapshots(lines, opening);
    } catch (...) {
        // A replay the player cannot play is one the viewer cannot either, and a cancel
        // ends the work: the index and the snapshots made so far stay.
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        IndexDone = SnapshotsDone = true;
    }
    IndexChanged.notify_all();
}

bool TSteps::FindIndex(const TStringList& lines, const TStepState& opening) {
    std::vector<std::int32_t> found{opening.Play.LineIndex};
    std::vector<std::pair<int, std::int32_t>> changes;
    const std::int32_t count = lines.Count();
    std::int32_t at = opening.Play.LineIndex;
    std::int32_t timeLine = -1;
    bool finished = opening.Play.Finished == 1;
    while (!finished) {
        std::int32_t line = at + 1;
        std::int32_t shown = timeLine;
        for (;; ++line) {
            if (line >= count)
                break; // the next press reads past the end: no further step
            const std::string_view text = lines.Strings(line);
            if (IsPauseLine(text))
                break;
            if (IsEndLine(text)) {
                finished = true;
                break;
            }
            if (IsTimeLine(text))
                shown = line;
        }
        if (line >= count)
            break;
        at = line;
        found.push_back(at);
        if (shown != timeLine) {
            timeLine = shown;
            changes.emplace_back(static_cast<int>(found.size()) - 1, timeLine);
        }
        if ((found.size() & 0xFFF) == 0 && Cancel)
            return false;
    }
    found.shrink_to_fit();
    changes.shrink_to_fit();
    {
        std::lock_guard<std::mutex> guard(Lock);
        StepLines = std::move(found);
        TimeChanges = std::move(changes);
        IndexDone = true;
    }
    IndexChanged.notify_all();
    return true;
}

void TSteps::MakeSnapshots(const std::shared_ptr<const TStringList>& lines,
                           const TStepState& opening) {
    const std::size_t budget =
        static_cast<std::size_t>(MemoryShare * static_cast<double>(lines->Offset(lines->Count())));
    TStepPlayer player(opening, lines);
    player.Cancel = &Cancel;
    int last, since = 0;
    {
        std::lock_guard<std::mutex> guard(Lock);
        last = static_cast<int>(StepLines.size()) - 1;
    }
    for (int step = 1; step <= last; ++step) {
        player.Step();
        if (Cancel)
            return;
        std::lock_guard<std::mutex> guard(Lock);
        ++since;
        const std::int32_t played =
            StepLines[static_cast<std::size_t>(step)] - Snapshots.back().State.Play.LineIndex;
        if (since < Every && played < EveryLines)
            continue;
        TStepState state = player.Shown();
        const std::size_t bytes = BytesOf(state);
        while (SnapshotBytes + bytes + IndexBytes() > budget)
            if (!ThinSnapshots())
                return; // not even one more fits: jumps play on from the opening
        Snapshots.push_back({step, std::move(state)});
        SnapshotBytes += bytes;
        since = 0;
    }
}

bool TSteps::ThinSnapshots() {
    if (Snapshots.size() <= 1)
        return false;
    std::vector<TSnapshot> kept;
    SnapshotBytes = 0;
    for (std::size_t i = 0; i < Snapshots.size(); i += 2) {
        SnapshotBytes += BytesOf(Snapshots[i].State);
        kept.push_back(std::move(Snapshots[i]));
    }
    Snapshots = std::move(kept);
    Every *= 2;
    EveryLines *= 2;
    return true;
}

std::size_t TSteps::IndexBytes() const {
    return StepLines.capacity() * sizeof(std::int32_t) +
           TimeChanges.capacity() * sizeof(TimeChanges[0]);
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
    return static_cast<int>(StepLines.size()) - 1;
}

std::int32_t TSteps::TimeLineOf(int step) const {
    auto after = std::upper_bound(
        TimeChanges.begin(), TimeChanges.end(), step,
        [](int at, const std::pair<int, std::int32_t>& change) { return at < change.first; });
    return after == TimeChanges.begin() ? -1 : std::prev(after)->second;
}

TStepLine TSteps::LineOf(int step) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return {StepLines.at(static_cast<std::size_t>(step)), TimeLineOf(step)};
}

int TSteps::StepAtOrBefore(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto after = std::upper_bound(StepLines.begin(), StepLines.end(), lineIndex);
    return static_cast<int>(after - StepLines.begin()) - 1;
}

int TSteps::StepPlaying(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto at = std::lower_bound(StepLines.begin(), StepLines.end(), lineIndex);
    return static_cast<int>(at - StepLines.begin());
}

std::string TSteps::RunText(std::size_t run) const {
    return run == 0 ? std::string("TIME: 0")
                    : TakeTimeText(Lines->Strings(TimeChanges[run - 1].second));
}

int TSteps::FirstStepAtTime(long long value) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    for (std::size_t run = 0; run <= TimeChanges.size(); ++run)
        if (TimeNumber(RunText(run)) >= value)
            return RunStart(run);
    return -1;
}

int TSteps::PreviousTimeStart(int step, const std::string& shown) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    // The run the step is in, then back over the runs that read as shown does.
    std::size_t run = static_cast<std::size_t>(
        std::upper_bound(
            TimeChanges.begin(), TimeChanges.end(), step,
            [](int at, const std::pair<int, std::int32_t>& change) { return at < change.first; }) -
        TimeChanges.begin());
    while (RunText(run) == shown) {
        if (run == 0)
            return -1;
        --run;
    }
    const std::string previous = RunText(run);
    while (run > 0 && RunText(run - 1) == previous)
        --run;
    return RunStart(run);
}

TStepState TSteps::StateOf(int step) {
    TStepState from;
    int at;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // The last snapshot at or before the step; the worker may not have made it yet.
        auto after = std::upper_bound(
            Snapshots.begin(), Snapshots.end(), step,
            [](int wanted, const TSnapshot& snapshot) { return wanted < snapshot.Step; });
        const TSnapshot& nearest = *std::prev(after);
        from = nearest.State;
        at = nearest.Step;
    }
    if (at == step)
        return from;
    TStepPlayer player(from, Lines);
    for (; at < step; ++at)
        player.Step();
    return player.Shown();
}

bool TSteps::IndexReady() {
    std::lock_guard<std::mutex> guard(Lock);
    return IndexDone;
}

int TSteps::Reachable() {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Lines || !IndexDone || StepLines.empty())
        return -1;
    const int last = static_cast<int>(StepLines.size()) - 1;
    if (SnapshotsDone)
        return last;
    return static_cast<int>(
        std::min<long long>(last, static_cast<long long>(Snapshots.back().Step) + Every));
}

std::vector<int> TSteps::TimeChangeSteps() {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<int> steps;
    if (!IndexDone)
        return steps;
    steps.reserve(TimeChanges.size());
    for (const std::pair<int, std::int32_t>& change : TimeChanges)
        steps.push_back(change.first);
    return steps;
}
