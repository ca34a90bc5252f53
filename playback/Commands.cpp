#include "playback/Commands.h"

#include "gui/ShiftJis.h"
#include "playback/Find.h"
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
    ShowCaption("TIME: 0");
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
    ShowCaption(FromShiftJis(TakeTimeText(line)));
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

void TPlayback::ShowCaption(const std::string& caption) {
    ShownCaption = caption;
    View.SetTimeCaption(caption);
}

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
    const TPlace place = Where();
    position.Step = place.Step;
    position.Exact = place.OnStep;
    return position;
}

namespace {

bool SamePane(const TPaneState& a, const TPaneState& b) {
    return a.Cells == b.Cells && a.Font.Name == b.Font.Name && a.Font.Size == b.Font.Size &&
           a.Font.Color == b.Font.Color && a.Brush.Color == b.Brush.Color;
}

} // namespace

TPlayback::TPlace TPlayback::Where() {
    if (Exact)
        return {ShownStep, true};
    const int step = StepList.StepAtOrBefore(State.LineIndex);
    return {step, step >= 0 && StepList.LineOf(step).Line == State.LineIndex && Shows(step)};
}

// True when the viewer shows exactly what the step does: Auto and Skip may stop on a
// step's line with its screen.
bool TPlayback::Shows(int step) {
    const TStepState state = StepList.StateOf(step);
    if (state.LineIndex != State.LineIndex || state.Finished != State.Finished ||
        state.AttrSet != State.AttrSet || state.SideColumn != State.SideColumn ||
        state.TimeCaption != ShownCaption)
        return false;
    const TScreenState shown = View.CaptureScreen();
    return shown.CursorX == state.Screen.CursorX && shown.CursorY == state.Screen.CursorY &&
           shown.Colors.ForeColor == state.Screen.Colors.ForeColor &&
           shown.Colors.BackColor == state.Screen.Colors.BackColor &&
           SamePane(shown.Map, state.Screen.Map) && SamePane(shown.Side, state.Screen.Side) &&
           SamePane(shown.Message, state.Screen.Message);
}

void TPlayback::Show(int step) {
    const int last = StepList.Last();
    if (last < 0)
        return;
    step = std::clamp(step, 0, last);
    const TStepState target = StepList.StateOf(step);
    View.ShowScreen(target.Screen);
    ShowCaption(target.TimeCaption);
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

void TPlayback::GoToStep(long long step) {
    if (CanJump())
        Show(static_cast<int>(std::clamp<long long>(step, 0, std::numeric_limits<int>::max())));
}

void TPlayback::Back() { Backward(1); }

void TPlayback::Forward(int steps) {
    if (!CanJump())
        return;
    const long long target = static_cast<long long>(Where().Step) + steps;
    Show(static_cast<int>(std::clamp<long long>(target, 0, std::numeric_limits<int>::max())));
}

void TPlayback::Backward(int steps) {
    if (!CanJump())
        return;
    // From between two steps, the first step back is the one before the position.
    const TPlace place = Where();
    const long long target = static_cast<long long>(place.Step) - steps + (place.OnStep ? 0 : 1);
    if (place.OnStep && place.Step == 0)
        return;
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
    const int step = StepList.FirstStepAtTime(value);
    Show(step >= 0 ? step : StepList.Last());
}

void TPlayback::PreviousTime() {
    if (!CanJump())
        return;
    const std::string shown = ShownTimeLine < 0 ? std::string("TIME: 0")
                                                : TakeTimeText(State.Lines->Strings(ShownTimeLine));
    const int step = StepList.PreviousTimeStart(Where().Step, shown);
    if (step >= 0)
        Show(step);
}

// The step whose Step press draws the text, searching the lines of the steps after from
// (or, backwards, of the steps up to from); -1 when none does.
int TPlayback::Found(const std::string& text, int from, bool backwards) {
    const int last = StepList.Last();
    if (last < 0 || from < 0)
        return -1;
    const TStringList& lines = *State.Lines;
    // A line a step plays with a draw: the opening's, and those between one step's line
    // and the next but the time lines, which set the label instead.
    auto drawn = [&](std::int32_t index) {
        const int step = StepList.StepPlaying(index);
        return step <= last && index != StepList.LineOf(step).Line &&
               (step == 0 || !IsTimeLine(lines.Strings(index)));
    };
    int found = -1;
    auto take = [&](std::int32_t line) {
        found = StepList.StepPlaying(line);
        return !backwards; // forwards the first; backwards the last of a block
    };
    if (!backwards) {
        FindDrawnText(lines, StepList.LineOf(from).Line + 1, StepList.LineOf(last).Line, text,
                      drawn, take);
        return found;
    }
    // Backwards: blocks of lines from the position towards the start, each searched
    // forward for its last match.
    constexpr std::int32_t Block = 4096;
    for (std::int32_t blockEnd = StepList.LineOf(from).Line; blockEnd > FirstPlayLine;
         blockEnd -= Block) {
        FindDrawnText(lines, std::max(FirstPlayLine, blockEnd - Block), blockEnd, text, drawn,
                      take);
        if (found >= 0)
            return found;
    }
    return -1;
}

bool TPlayback::Find(const std::string& text, bool backwards) {
    if (!CanJump())
        return false;
    const TPlace place = Where();
    // Backwards from a step, the steps before it; from between two steps, the one
    // before the position too.
    const int found = backwards ? Found(text, place.OnStep ? place.Step - 1 : place.Step, true)
                                : Found(text, place.Step, false);
    if (found < 0)
        return false;
    Show(found);
    return true;
}
