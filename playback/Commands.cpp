#include "playback/Commands.h"

#include "gui/ShiftJis.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"
#include "screen/Sequence.h"

#include <algorithm>
#include <cstring>
#include <limits>

TPlayback::TPlayback(TViewerState& state, TPlaybackView& view) : State(state), View(view) {}

void TPlayback::ResetScreen() {
    ShownTimeLine = -1;
    View.ResetPanes();
    State.Finished = 0;
    State.AttrSet = 0;
    State.AutoPlay = 0;
    View.SetTimeCaption("TIME: 0");
}

void TPlayback::PlayOpening() {
    while (!IsPauseLine(State.Lines->Strings(State.LineIndex))) {
        View.RenderLine(State.Lines->Strings(State.LineIndex));
        ++State.LineIndex;
    }
}

void TPlayback::ShowOpening() {
    ResetScreen();
    for (TPlaybackButton button : {pbStep, pbSkip, pbAuto, pbRestart})
        View.EnableButton(button, true);
    State.AttrSet = 0;
    State.LineIndex = FirstPlayLine;
    try {
        PlayOpening();
    } catch (...) {
        // No opening screen, so no steps to go to.
        StepList.Clear();
        ShownStep = -1;
        Exact = false;
        throw;
    }
    BeginSteps();
}

void TPlayback::BeginSteps() {
    TStepState opening;
    opening.Screen = View.CaptureScreen();
    opening.LineIndex = State.LineIndex;
    opening.Finished = State.Finished;
    opening.AttrSet = State.AttrSet;
    opening.SideColumn = State.SideColumn;
    StepList.Begin(State.Lines, opening);
    ShownStep = 0;
    Exact = true;
}

void TPlayback::Open() {
    std::optional<std::string> chosen = View.ChooseReplay();
    if (!chosen)
        return;
    OpenFile(*chosen);
}

void TPlayback::OpenFile(const std::string& path) {
    State.BatchFileName = path;
    // The old list stays until the new one is read whole.
    auto loaded = std::make_shared<TStringList>();
    loaded->LoadFromFile(State.BatchFileName);
    State.Lines = std::move(loaded);
    ShowOpening();
}

void TPlayback::Restart() {
    State.Lines = std::make_shared<TStringList>();
    // The list is replaced now, so the steps of the old one go with it.
    StepList.Clear();
    ShownStep = -1;
    Exact = false;
    State.Lines->LoadFromFile(State.BatchFileName);
    ShowOpening();
}

// The four steps every playback command begins with; false when the command stops.
bool TPlayback::BeginCommand(TCommand command) {
    if (State.Lines->Count() == 0)
        return false;
    ++State.LineIndex;
    View.ClearMessageArea();
    if (State.Finished == 1) {
        View.EnableButton(pbStep, false);
        View.EnableButton(pbSkip, false);
        View.EnableButton(pbAuto, false);
        if (command == TCommand::Auto)
            View.EnableButton(pbRestart, true);
        return false;
    }
    State.AttrSet = 0;
    return true;
}

void TPlayback::ShowTime(std::string_view line) {
    ShownTimeLine = State.LineIndex;
    View.SetTimeCaption(FromShiftJis(TakeTimeText(line)));
}

// A line as Step and Auto play it: the end line finishes the replay (false), a time line
// sets the label instead of being drawn, any other line is drawn.
bool TPlayback::PlayLine(std::string_view line) {
    if (IsEndLine(line)) {
        State.Finished = 1;
        return false;
    }
    if (IsTimeLine(line))
        ShowTime(line);
    else
        View.RenderLine(line);
    return true;
}

void TPlayback::Step() {
    // From a step, a press that plays on reaches the next one.
    const bool toNextStep = Exact && State.Finished != 1;
    Exact = false;
    if (!BeginCommand(TCommand::Step))
        return;
    for (;; ++State.LineIndex) {
        std::string_view line = State.Lines->Strings(State.LineIndex);
        if (IsPauseLine(line) || !PlayLine(line))
            break;
    }
    if (toNextStep) {
        ++ShownStep;
        Exact = true;
    }
}

void TPlayback::Skip() {
    Exact = false;
    if (!BeginCommand(TCommand::Skip))
        return;
    for (;; ++State.LineIndex) {
        std::string_view line = State.Lines->Strings(State.LineIndex);
        if (IsTimeBoundary(line))
            break;
        if (IsPauseLine(line)) {
            View.ClearMessageArea();
            State.AttrSet = 0;
        }
        if (IsEndLine(line)) {
            State.Finished = 1;
            return;
        }
        View.RenderLine(line);
    }
    std::string_view line = State.Lines->Strings(State.LineIndex);
    if (IsTimeLine(line))
        ShowTime(line);
}

void TPlayback::Auto() {
    Exact = false;
    if (!BeginCommand(TCommand::Auto))
        return;
    // While it runs, nothing jumps.
    struct TRunning {
        int& Depth;
        explicit TRunning(int& depth) : Depth(depth) { ++Depth; }
        ~TRunning() { --Depth; }
    } running(AutoDepth);
    TPlaybackView::TClock::time_point stepStart = View.Now();
    const bool starting = State.AutoPlay != 1;
    View.EnableButton(pbStep, !starting);
    View.EnableButton(pbSkip, !starting);
    View.EnableButton(pbRestart, !starting);
    State.AutoPlay = starting ? 1 : 0;
    for (;; ++State.LineIndex) {
        // The one re-entrant loop: commands run inside ProcessMessages may replace the
        // line list, so nothing read from it is held across the call.
        if (IsPauseLine(State.Lines->Strings(State.LineIndex))) {
            View.ProcessMessages();
            if (State.AutoPlay != 1)
                return;
            if (!WaitForPace(stepStart))
                return;
            stepStart = View.Now();
            ++State.LineIndex;
            View.ClearMessageArea();
            if (State.Finished == 1)
                return;
            State.AttrSet = 0;
        }
        if (!PlayLine(State.Lines->Strings(State.LineIndex)))
            return;
    }
}

void TPlayback::StopAutoPlay() { State.AutoPlay = 0; }

// At a pause of Auto: waits out the rest of the step's time at the chosen pace, handling
// events meanwhile. False when auto-play was stopped during the wait.
bool TPlayback::WaitForPace(TPlaybackView::TClock::time_point stepStart) {
    for (;;) {
        const int rate = PaceRate();
        if (rate == 0)
            return true;
        const auto deadline = stepStart + std::chrono::microseconds(1000000 / rate);
        if (View.Now() >= deadline)
            return true;
        const int pace = Pace;
        // A change of pace during the wait counts from the step's start at once.
        View.WaitUntil(deadline, [this, pace] { return State.AutoPlay != 1 || Pace != pace; });
        if (State.AutoPlay != 1)
            return false;
        if (Pace == pace && View.Now() >= deadline)
            return true;
    }
}

void TPlayback::Faster() { Pace = std::max(Pace - 1, 0); }

void TPlayback::Slower() {
    Pace = std::min(Pace + 1, static_cast<int>(sizeof Paces / sizeof Paces[0]) - 1);
}

// ---- going anywhere at once ----------------------------------------------------------

bool TPlayback::CanJump() const {
    return AutoDepth == 0 && StepList.Loaded() && State.Lines->Count() > 0;
}

TPlayback::TPosition TPlayback::Position(bool wait) {
    TPosition position;
    if (!StepList.Loaded() || State.Lines->Count() == 0 || (!wait && !StepList.IndexReady()))
        return position;
    position.Last = StepList.Last();
    position.Step = CurrentStep();
    position.Exact = Exact;
    return position;
}

int TPlayback::CurrentStep() {
    return Exact ? ShownStep : StepList.StepAtOrBefore(State.LineIndex);
}

void TPlayback::Show(int step) {
    const int last = StepList.Last();
    if (last < 0)
        return;
    step = std::clamp(step, 0, last);
    const TStepState target = StepList.StateOf(step);
    View.ShowScreen(target.Screen);
    View.SetTimeCaption(target.TimeCaption);
    State.LineIndex = target.LineIndex;
    State.Finished = target.Finished;
    State.AttrSet = target.AttrSet;
    State.AutoPlay = 0;
    State.SideColumn = target.SideColumn;
    for (TPlaybackButton button : {pbStep, pbSkip, pbAuto, pbRestart})
        View.EnableButton(button, true);
    ShownStep = step;
    Exact = true;
    ShownTimeLine = StepList.LineOf(step).TimeLine;
}

void TPlayback::GoToStep(int step) {
    if (CanJump())
        Show(std::max(step, 0));
}

void TPlayback::Back() {
    if (!CanJump())
        return;
    if (!Exact)
        Show(CurrentStep());
    else if (ShownStep > 0)
        Show(ShownStep - 1);
}

void TPlayback::Forward(int steps) {
    if (!CanJump())
        return;
    const long long target = static_cast<long long>(CurrentStep()) + steps;
    Show(static_cast<int>(std::clamp<long long>(target, 0, std::numeric_limits<int>::max())));
}

void TPlayback::GoToLast() {
    if (CanJump())
        Show(StepList.Last());
}

void TPlayback::GoToPercent(int percent) {
    if (!CanJump())
        return;
    const long long last = StepList.Last();
    Show(static_cast<int>(last * std::clamp(percent, 0, 100) / 100));
}

void TPlayback::GoToTime(long long value) {
    if (!CanJump())
        return;
    const int last = StepList.Last();
    std::int32_t timeLine = -2;
    long long time = -1;
    for (int step = 0; step <= last; ++step) {
        // Neighbouring steps mostly show the same time line.
        const std::int32_t line = StepList.LineOf(step).TimeLine;
        if (line != timeLine) {
            timeLine = line;
            time = StepList.TimeValue(step);
        }
        if (time >= value) {
            Show(step);
            return;
        }
    }
    Show(last);
}

void TPlayback::PreviousTime() {
    if (!CanJump())
        return;
    const std::string shown = ShownTimeLine < 0 ? std::string("TIME: 0")
                                                : TakeTimeText(State.Lines->Strings(ShownTimeLine));
    int step = CurrentStep();
    while (step >= 0 && StepList.TimeText(step) == shown)
        --step;
    if (step < 0)
        return;
    const std::string previous = StepList.TimeText(step);
    while (step > 0 && StepList.TimeText(step - 1) == previous)
        --step;
    Show(step);
}

namespace {

// True when the line, played, draws the bytes at [at, at + size): inside the text of one
// of its sequences, never in the batch command in front (the first piece, dropped) nor in
// a sequence itself, starting on a character's first byte, and handed to a pane.
bool DrawsAt(std::string_view line, std::size_t at, std::size_t size) {
    const std::size_t firstPiece = line.find_first_not_of('\x1b');
    if (firstPiece == std::string_view::npos)
        return false;
    const std::size_t afterFirst = line.find('\x1b', firstPiece);
    if (afterFirst == std::string_view::npos || at < afterFirst)
        return false;
    const std::size_t escape = line.rfind('\x1b', at);
    std::size_t pieceEnd = line.find('\x1b', escape + 1);
    if (pieceEnd == std::string_view::npos)
        pieceEnd = line.size();
    if (at + size > pieceEnd)
        return false;
    const std::string_view piece = line.substr(escape + 1, pieceEnd - escape - 1);
    const TSequence sequence = ParseSequence(piece);
    const std::size_t textStart = static_cast<std::size_t>(sequence.Text.data() - line.data());
    switch (sequence.Kind) {
    case skPositionText: {
        // Positioned text is drawn only where it starts on the map.
        const long long column = static_cast<long long>(sequence.Param2) - 2;
        const long long row = static_cast<long long>(sequence.Param1) - 2;
        if (column < 0 || column > MapLastColumn || row < 0 || row > MapLastRow)
            return false;
        break;
    }
    case skEraseText:
    case skAttributeText:
        break;
    default:
        return false;
    }
    if (at < textStart)
        return false;
    std::size_t character = textStart;
    while (character < at)
        character += static_cast<std::size_t>(ShiftJisCharAt(line, character).Bytes);
    return character == at;
}

} // namespace

// The step whose Step press draws the text, searching the lines of the steps after from
// (or, backwards, of the steps up to from); -1 when none does.
int TPlayback::Found(const std::string& text, int from, bool backwards) {
    const int last = StepList.Last();
    if (text.empty() || text.find_first_of("\x1b\r\n") != std::string::npos || last < 0)
        return -1;
    const TStringList& lines = *State.Lines;
    const char* const data = lines.Data();
    // The lines a step draws: the opening's from the first played line, then those
    // between one step's line and the next, time lines (which set the label) excepted.
    auto drawn = [&](std::int32_t index) {
        const int step = StepList.StepPlaying(index);
        if (step > last || index == StepList.LineOf(step).Line)
            return -1;
        if (step > 0 && IsTimeLine(lines.Strings(index)))
            return -1;
        return step;
    };
    // The hits in the lines [first, end), in order; stop at the first the visitor takes.
    auto scan = [&](std::int32_t first, std::int32_t end, const std::function<bool(int)>& take) {
        if (first >= end)
            return;
        const char* at = data + lines.Offset(first);
        const char* const stop = data + lines.Offset(end);
        std::int32_t line = first;
        while (at < stop) {
            const void* hit =
                memmem(at, static_cast<std::size_t>(stop - at), text.data(), text.size());
            if (!hit)
                return;
            const std::size_t offset =
                static_cast<std::size_t>(static_cast<const char*>(hit) - data);
            while (lines.Offset(line + 1) <= offset)
                ++line;
            at = static_cast<const char*>(hit) + 1;
            if (offset + text.size() > lines.Offset(line + 1))
                continue; // across a line end
            const int step = drawn(line);
            if (step < 0 || !DrawsAt(lines.Strings(line), offset - lines.Offset(line), text.size()))
                continue;
            if (take(step))
                return;
        }
    };
    if (!backwards) {
        int found = -1;
        scan(StepList.LineOf(from).Line + 1, StepList.LineOf(last).Line, [&](int step) {
            found = step;
            return true;
        });
        return found;
    }
    // Backwards: blocks of lines from the position towards the start, each searched
    // forward for its last hit.
    if (from < 0)
        return -1;
    const std::int32_t end = StepList.LineOf(from).Line;
    constexpr std::int32_t Block = 4096;
    for (std::int32_t blockEnd = end; blockEnd > FirstPlayLine; blockEnd -= Block) {
        const std::int32_t blockStart = std::max(FirstPlayLine, blockEnd - Block);
        int found = -1;
        scan(blockStart, blockEnd, [&](int step) {
            found = step;
            return false;
        });
        if (found >= 0)
            return found;
    }
    return -1;
}

bool TPlayback::Find(const std::string& text, bool backwards) {
    if (!CanJump())
        return false;
    const int current = CurrentStep();
    // Backwards from a step, the steps before it; from between two steps, the one
    // before the position too.
    const int found =
        backwards ? Found(text, Exact ? current - 1 : current, true) : Found(text, current, false);
    if (found < 0)
        return false;
    Show(found);
    return true;
}
