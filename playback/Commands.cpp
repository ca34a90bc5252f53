#include "playback/Commands.h"

#include "gui/ShiftJis.h"
#include "playback/Replay.h"

TPlayback::TPlayback(TViewerState& state, TPlaybackView& view) : State(state), View(view) {}

void TPlayback::ResetScreen() {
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
    PlayOpening();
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
    if (!BeginCommand(TCommand::Step))
        return;
    for (;; ++State.LineIndex) {
        std::string_view line = State.Lines->Strings(State.LineIndex);
        if (IsPauseLine(line) || !PlayLine(line))
            return;
    }
}

void TPlayback::Skip() {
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
    if (!BeginCommand(TCommand::Auto))
        return;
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
