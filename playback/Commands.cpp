#include "playback/Commands.h"

#include "base/Types.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

TPlayback::TPlayback(TViewerState& state, TPlaybackView& view)
    : State(state), View(view), Walk(state, view) {
    StepList.OnProgress([this] { View.StepsProgressed(); });
}

void TPlayback::ResetScreen() { Walk.ResetScreen(); }

void TPlayback::PlayOpening() { Walk.PlayOpening(); }

void TPlayback::ShowOpening() {
    Walk.ResetScreen();
    for (TPlaybackButton button : {pbStep, pbSkip, pbAuto, pbRestart})
        View.EnableButton(button, true);
    View.ClearAttrSet();
    State.Play.LineIndex = FirstPlayLine;
    try {
        Walk.PlayOpening();
    } catch (...) {
        // No opening screen, so no steps to go to.
        View.StepsEnding();
        StepList.Clear();
        ShownStep = -1;
        Exact = false;
        throw;
    }
    BeginSteps();
}

void TPlayback::BeginSteps() {
    View.StepsEnding();
    StepList.Begin(State.Lines, TStepState{View.CaptureScreen(), State.Play});
    ShownStep = 0;
    Exact = true;
    View.StepsBegun();
}

void TPlayback::Open() {
    std::optional<std::string> chosen = View.ChooseReplay();
    if (!chosen)
        return;
    OpenFile(*chosen);
}

void TPlayback::OpenFile(const std::string& path) {
    ++Commands;
    State.BatchFileName = path;
    // The old list stays until the new one is read whole.
    auto loaded = std::make_shared<TStringList>();
    loaded->LoadFromFile(State.BatchFileName, TStringList::ReadPieceBytes, KindTag);
    State.Lines = std::move(loaded);
    State.LoadedFileName = path;
    ShowOpening();
}

void TPlayback::Restart() {
    ++Commands;
    State.Lines = std::make_shared<TStringList>();
    // The list is replaced now, so the steps of the old one go with it.
    View.StepsEnding();
    StepList.Clear();
    ShownStep = -1;
    Exact = false;
    // A file that cannot be read leaves the new list empty: the playback commands then do
    // nothing until an Open or a Restart succeeds.
    State.Lines->LoadFromFile(State.BatchFileName, TStringList::ReadPieceBytes, KindTag);
    State.LoadedFileName = State.BatchFileName;
    ShowOpening();
}

void TPlayback::Step() {
    ++Commands;
    // From a step, a press that plays on reaches the next one.
    const bool toNextStep = Exact && State.Play.Finished != 1;
    Exact = false;
    if (!Walk.Begin(TLineWalk::TCommand::Step))
        return;
    Walk.PlayStep();
    if (toNextStep) {
        ++ShownStep;
        Exact = true;
    }
}

void TPlayback::Skip() {
    ++Commands;
    Exact = false;
    if (Walk.Begin(TLineWalk::TCommand::Skip))
        Walk.PlaySkip();
}

void TPlayback::Auto() {
    ++Commands;
    Exact = false;
    if (!Walk.Begin(TLineWalk::TCommand::Auto))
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
    int seeks = Seeks;
    Walk.PlayAuto([&] {
        View.ProcessMessages();
        for (;;) {
            if (State.AutoPlay != 1)
                return false;
            if (seeks != Seeks) {
                // A jump landed meanwhile: its step shows for a step's time, then Auto
                // goes on from it; on the last step there is nothing further to play.
                seeks = Seeks;
                stepStart = SeekTime;
                if (State.Play.Finished == 1)
                    return false;
            }
            const TPaceWait wait = WaitForPace(stepStart);
            if (wait == TPaceWait::Stopped)
                return false;
            if (wait == TPaceWait::Done && seeks == Seeks)
                break;
        }
        stepStart = View.Now();
        // Playing on leaves the step a jump may have shown.
        Exact = false;
        return true;
    });
}

// A jump waiting for the steps gives up too: the window is going away.
void TPlayback::StopAutoPlay() {
    ++Commands;
    State.AutoPlay = 0;
}

// At a pause of Auto: waits out the rest of the step's time at the chosen pace, handling
// events meanwhile. Ends early when auto-play was stopped or a jump landed.
TPlayback::TPaceWait TPlayback::WaitForPace(TPlaybackView::TClock::time_point stepStart) {
    const int seeks = Seeks;
    for (;;) {
        const int rate = PaceRate();
        if (rate == 0)
            return TPaceWait::Done;
        const auto deadline = stepStart + std::chrono::microseconds(1000000 / rate);
        if (View.Now() >= deadline)
            return TPaceWait::Done;
        const int pace = Pace;
        // A change of pace during the wait counts from the step's start at once.
        View.WaitUntil(deadline, [this, pace, seeks] {
            return State.AutoPlay != 1 || Pace != pace || Seeks != seeks;
        });
        if (State.AutoPlay != 1)
            return TPaceWait::Stopped;
        if (Seeks != seeks)
            return TPaceWait::Seeked;
        if (Pace == pace && View.Now() >= deadline)
            return TPaceWait::Done;
    }
}

void TPlayback::SetPace(int index) { Pace = std::clamp(index, 0, PaceCount - 1); }

void TPlayback::Faster() { Pace = std::max(Pace - 1, 0); }

void TPlayback::Slower() { Pace = std::min(Pace + 1, PaceCount - 1); }

// ---- going anywhere at once ----------------------------------------------------------

bool TPlayback::CanJump() const { return StepList.Loaded() && State.Lines->Count() > 0; }

TPlayback::TPosition TPlayback::Position(bool wait) {
    TPosition position;
    if (!StepList.Loaded() || State.Lines->Count() == 0 || (!wait && !StepList.IndexReady()))
        return position;
    position.Last = StepList.Last();
    const TPlace place = *Where(0);
    position.Step = place.Step;
    position.Exact = place.OnStep;
    return position;
}

void TPlayback::CheckSteps() const {
    if (StepList.RanShort())
        throw EOutOfMemory();
}

std::optional<unsigned> TPlayback::BeginJump(bool index) {
    if (!CanJump()) {
        CheckSteps();
        return std::nullopt;
    }
    const unsigned command = ++Commands;
    if (index && !Await(command, -1))
        return std::nullopt;
    return command;
}

bool TPlayback::Await(unsigned command, int step) {
    auto came = [this, step] { return step < 0 ? StepList.IndexReady() : StepList.Ready(step); };
    if (command == 0 || came()) {
        // The index lost for want of memory comes as found, with no steps.
        if (command != 0 && !StepList.Loaded())
            CheckSteps();
        return true;
    }
    View.AwaitSteps(
        {[&] { return Commands != command || !StepList.Loaded() || came() || StepList.RanShort(); },
         [&](std::chrono::milliseconds most) { StepList.WaitFor(step, most); }, step});
    // The work ran out of memory before it got there: a step past where it got is told
    // as that, never as another step.
    if (Commands == command && (!StepList.Loaded() || !came()))
        CheckSteps();
    return Commands == command && CanJump();
}

std::optional<TPlayback::TPlace> TPlayback::Where(unsigned command) {
    if (Exact)
        return TPlace{ShownStep, true};
    if (!Await(command, -1))
        return std::nullopt;
    const int step = StepList.StepAtOrBefore(State.Play.LineIndex);
    if (step < 0 || StepList.LineOf(step).Line != State.Play.LineIndex)
        return TPlace{step, false};
    if (!Await(command, step))
        return std::nullopt;
    return TPlace{step, Shows(step)};
}

// True when the viewer shows exactly what the step does: Auto and Skip may stop on a
// step's line with its screen.
bool TPlayback::Shows(int step) {
    // Which time line gave the caption does not show: only its text counts.
    const TStepState state = StepList.StateOf(step);
    return state.Play.LineIndex == State.Play.LineIndex &&
           state.Play.Finished == State.Play.Finished &&
           state.Play.TimeCaption == State.Play.TimeCaption && View.CaptureScreen() == state.Screen;
}

void TPlayback::Show(unsigned command, int step) {
    step = std::max(step, 0);
    // A step already reachable is no further than the last: no need for the index.
    if (!StepList.Ready(step)) {
        if (!Await(command, -1))
            return;
        const int last = StepList.Last();
        if (last < 0)
            return;
        step = std::min(step, last);
        if (!Await(command, step))
            return;
    }
    const TStepState target = StepList.StateOf(step);
    View.ShowScreen(target.Screen);
    State.Play = target.Play;
    View.SetTimeCaption(State.Play.TimeCaption);
    if (AutoDepth > 0 && State.AutoPlay == 1) {
        // Seeking while Auto plays: the buttons stay as Auto has them, and Auto goes on
        // from here once the events at its pause are handled.
        ++Seeks;
        SeekTime = View.Now();
    } else {
        State.AutoPlay = 0;
        for (TPlaybackButton button : {pbStep, pbSkip, pbAuto, pbRestart})
            View.EnableButton(button, true);
    }
    ShownStep = step;
    Exact = true;
}

namespace {
int Clamped(long long step) {
    return static_cast<int>(std::clamp<long long>(step, 0, std::numeric_limits<int>::max()));
}
} // namespace

void TPlayback::GoToStep(long long step) {
    if (const std::optional<unsigned> command = BeginJump())
        Show(*command, Clamped(step));
}

void TPlayback::Back() { Backward(1); }

void TPlayback::Forward(int steps) {
    const std::optional<unsigned> command = BeginJump();
    if (!command)
        return;
    if (const std::optional<TPlace> place = Where(*command))
        Show(*command, Clamped(static_cast<long long>(place->Step) + steps));
}

void TPlayback::Backward(int steps) {
    const std::optional<unsigned> command = BeginJump();
    if (!command)
        return;
    // From between two steps, the first step back is the one before the position.
    const std::optional<TPlace> place = Where(*command);
    if (!place || (place->OnStep && place->Step == 0))
        return;
    Show(*command, Clamped(static_cast<long long>(place->Step) - steps + (place->OnStep ? 0 : 1)));
}

void TPlayback::GoToLast() {
    if (const std::optional<unsigned> command = BeginJump(true))
        Show(*command, StepList.Last());
}

void TPlayback::GoToPercent(int percent) {
    const std::optional<unsigned> command = BeginJump(true);
    if (!command)
        return;
    const long long last = StepList.Last();
    Show(*command, static_cast<int>(last * std::clamp(percent, 0, 100) / 100));
}

void TPlayback::GoToTime(long long value) {
    const std::optional<unsigned> command = BeginJump(true);
    if (!command)
        return;
    const int step = StepList.FirstStepAtTime(value);
    Show(*command, step >= 0 ? step : StepList.Last());
}

void TPlayback::PreviousTime() {
    const std::optional<unsigned> command = BeginJump(true);
    if (!command)
        return;
    const std::string shown = TimeTextOf(*State.Lines, State.Play.TimeLine);
    const std::optional<TPlace> place = Where(*command);
    if (!place)
        return;
    const int step = StepList.PreviousTimeStart(place->Step, shown);
    if (step >= 0)
        Show(*command, step);
}

// The first match in the lines of the steps after from (or, backwards, the last in the
// steps up to from); none when there is none. Forwards from -1 the opening's lines are
// searched too.
std::optional<TMatch> TPlayback::Found(const TSearchPattern& pattern, int from, bool backwards) {
    const int last = StepList.Last();
    if (last < 0 || from < (backwards ? 0 : -1))
        return std::nullopt;
    if (backwards)
        return Found(pattern, StepList.LineOf(from).Line, 0, true);
    return Found(pattern, from < 0 ? FirstPlayLine - 1 : StepList.LineOf(from).Line, UINT32_MAX,
                 false);
}

// The first match past the place (a line, and a byte of it: UINT32_MAX is past the whole
// line), or backwards the last before it, in the order the lines play.
std::optional<TMatch> TPlayback::Found(const TSearchPattern& pattern, std::int32_t line,
                                       std::uint32_t offset, bool backwards) {
    const int last = StepList.Last();
    if (last < 0)
        return std::nullopt;
    const TStringList& lines = *State.Lines;
    const std::int32_t end = StepList.LineOf(last).Line;
    // A line a step plays with a draw: the opening's, and those between one step's line
    // and the next but the time lines, which set the label instead.
    auto drawn = [&](std::int32_t index) {
        const int step = StepList.StepPlaying(index);
        return step <= last && index != StepList.LineOf(step).Line &&
               (step == 0 || !IsTimeLine(lines.Strings(index)));
    };
    auto stepOf = [&](std::int32_t index) { return StepList.StepPlaying(index); };
    std::optional<TMatch> found;
    TMatchFinder finder(pattern);
    if (!backwards) {
        // A line is searched from its start, so that its matches are the list's.
        const std::int32_t first = std::max(FirstPlayLine, offset == UINT32_MAX ? line + 1 : line);
        if (first >= end)
            return std::nullopt;
        LastScan = finder.Scan(lines, first, end, drawn, stepOf, [&](const TMatch& match) {
            if (match.Line == line && match.Offset <= offset)
                return true;
            found = match;
            return false;
        });
        return found;
    }
    // Backwards: blocks of lines from the place towards the start, each searched forward
    // for its last match before the place.
    auto take = [&](const TMatch& match) {
        if (match.Line == line && match.Offset >= offset)
            return false;
        found = match;
        return true;
    };
    constexpr std::int32_t Block = 4096;
    for (std::int32_t blockEnd = std::min(line + 1, end); blockEnd > FirstPlayLine;
         blockEnd -= Block) {
        LastScan = finder.Scan(lines, std::max(FirstPlayLine, blockEnd - Block), blockEnd, drawn,
                               stepOf, take);
        if (found || LastScan == TScanEnd::TimedOut)
            return found;
    }
    return std::nullopt;
}

bool TPlayback::Find(const std::string& text, bool backwards) {
    return Find(TSearchPattern::Text(text), backwards);
}

bool TPlayback::Find(const TSearchPattern& pattern, bool backwards) {
    return FindFrom(pattern, nullptr, backwards);
}

bool TPlayback::FindAfter(const TSearchPattern& pattern, const TMatch& from, bool backwards) {
    return FindFrom(pattern, &from, backwards);
}

bool TPlayback::FindFrom(const TSearchPattern& pattern, const TMatch* from, bool backwards) {
    FoundMatch.reset();
    LastScan = TScanEnd::Done;
    if (!CanJump()) {
        CheckSteps();
        return false;
    }
    // Replaced by a command during a wait: that one speaks for itself.
    const unsigned command = ++Commands;
    if (!Await(command, -1))
        return true;
    std::optional<TMatch> found;
    if (from && from->Line >= FirstPlayLine && from->Line < State.Lines->Count()) {
        found = Found(pattern, from->Line, from->Offset, backwards);
    } else {
        const std::optional<TPlace> place = Where(command);
        if (!place)
            return true;
        // Backwards from a step, the steps before it; from between two steps, the one
        // before the position too.
        found = backwards ? Found(pattern, place->OnStep ? place->Step - 1 : place->Step, true)
                          : Found(pattern, place->Step, false);
    }
    if (!found) {
        // Nothing moved: what was shown for the command before (the mark of a find) stays.
        if (Commands == command)
            --Commands;
        return false;
    }
    Show(command, found->Step);
    if (Commands == command) // not replaced by another meanwhile
        FoundMatch = found;
    return true;
}

TPlayback::TFoundStep TPlayback::FindFromEnd(const std::string& text, bool backwards) {
    return FindFromEnd(TSearchPattern::Text(text), backwards);
}

TPlayback::TFoundStep TPlayback::FindFromEnd(const TSearchPattern& pattern, bool backwards) {
    LastScan = TScanEnd::Done;
    if (!CanJump()) {
        CheckSteps();
        return {};
    }
    const std::optional<TMatch> found = Found(pattern, backwards ? StepList.Last() : -1, backwards);
    TFoundStep step{State.Lines, found ? found->Step : -1};
    if (found)
        step.Match = *found;
    return step;
}

bool TPlayback::ShowFound(const TFoundStep& found) {
    FoundMatch.reset();
    if (!found || found.Lines != State.Lines || !CanJump())
        return false;
    const unsigned command = ++Commands;
    Show(command, found.Step);
    if (Commands == command)
        FoundMatch = found.Match;
    return true;
}
