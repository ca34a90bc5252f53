/*
 * Plays a replay by moving State.Play.LineIndex through State.Lines and passing lines to the view,
 * the time label or the Finished flag. Begin steps off the line the last command stopped on,
 * blanks the old message and says whether a loop may run. PlayStep and PlaySkip leave LineIndex on
 * the line that ended them, while PlayAuto repeats Begin's steps itself at each pause it goes on
 * from.
 */
#include "playback/Walk.h"

#include "base/ShiftJis.h"
#include "playback/Replay.h"

void TLineWalk::ResetScreen() {
    View.ResetPanes();
    State.Play.Finished = 0;
    View.ClearAttrSet();
    State.AutoPlay = 0;
    ShowCaption(-1, ZeroTimeText);
}

void TLineWalk::PlayOpening() {
    // LineIndex stays on the pause line, which the first Begin then steps past.
    while (!IsPauseLine(State.Lines->Strings(State.Play.LineIndex))) {
        View.RenderLine(State.Lines->Strings(State.Play.LineIndex));
        ++State.Play.LineIndex;
    }
}

bool TLineWalk::Begin(TCommand command) {
    if (State.Lines->Count() == 0)
        return false;
    ++State.Play.LineIndex;
    View.ClearMessageArea();
    // Finished was set by an earlier command, so the buttons are disabled on the press after the
    // end line was met, not on the one that met it.
    if (State.Play.Finished == 1) {
        View.EnableButton(pbStep, false);
        View.EnableButton(pbSkip, false);
        View.EnableButton(pbAuto, false);
        if (command == TCommand::Auto)
            View.EnableButton(pbRestart, true);
        return false;
    }
    View.ClearAttrSet();
    return true;
}

void TLineWalk::ShowCaption(std::int32_t timeLine, const std::string& caption) {
    State.Play.TimeLine = timeLine;
    State.Play.TimeCaption = caption;
    View.SetTimeCaption(caption);
}

void TLineWalk::ShowTime(std::string_view line) {
    if (!Captions) {
        // TimeCaption keeps its old text here, so a reader of the state has to derive the caption
        // from TimeLine, as TStepPlayer::Shown does.
        State.Play.TimeLine = State.Play.LineIndex;
        return;
    }
    ShowCaption(State.Play.LineIndex, FromShiftJis(TakeTimeText(line)));
}

// A line as Step and Auto play it: the end line finishes the replay (false), a time line
// sets the label instead of being drawn, any other line is drawn.
bool TLineWalk::PlayLine(std::string_view line) {
    if (IsEndLine(line)) {
        State.Play.Finished = 1;
        return false;
    }
    if (IsTimeLine(line))
        ShowTime(line);
    else
        View.RenderLine(line);
    return true;
}

TLineKind TLineWalk::Current(std::string_view& line) const {
    const std::int32_t index = State.Play.LineIndex;
    if (Kinds && Kinds->Holds(index)) {
        const TLineKind kind = Kinds->At(index);
        // For a pause, an end, or a time line without captions, line stays empty: the caller acts
        // on the kind alone, and the list is not read.
        if (kind == TLineKind::Drawn || (kind == TLineKind::Time && Captions))
            line = State.Lines->Strings(index);
        return kind;
    }
    line = State.Lines->Strings(index);
    return KindOf(line);
}

void TLineWalk::PlayStep() {
    for (;; ++State.Play.LineIndex) {
        std::string_view line;
        switch (Current(line)) {
        case TLineKind::Pause:
            return;
        case TLineKind::End:
            State.Play.Finished = 1;
            return;
        case TLineKind::Time:
            ShowTime(line);
            break;
        case TLineKind::Drawn:
            View.RenderLine(line);
            break;
        }
    }
}

void TLineWalk::PlaySkip() {
    for (;; ++State.Play.LineIndex) {
        std::string_view line = State.Lines->Strings(State.Play.LineIndex);
        if (IsTimeBoundary(line))
            break;
        // Clears what Begin clears between two presses, so the messages of skipped steps do not
        // pile up.
        if (IsPauseLine(line)) {
            View.ClearMessageArea();
            View.ClearAttrSet();
        }
        if (IsEndLine(line)) {
            State.Play.Finished = 1;
            return;
        }
        View.RenderLine(line);
    }
    // The next Begin steps past this line, so a time line has to set the label now or its time
    // would be lost.
    std::string_view line = State.Lines->Strings(State.Play.LineIndex);
    if (IsTimeLine(line))
        ShowTime(line);
}

void TLineWalk::PlayAuto(const std::function<bool()>& atPause) {
    for (;; ++State.Play.LineIndex) {
        std::string_view line = State.Lines->Strings(State.Play.LineIndex);
        // The one re-entrant loop: commands run at the pause may replace the line list,
        // so nothing read from it is held across the call; the line is read again.
        if (IsPauseLine(line)) {
            if (!atPause())
                return;
            ++State.Play.LineIndex;
            View.ClearMessageArea();
            // A command run inside atPause may have met the end line.
            if (State.Play.Finished == 1)
                return;
            View.ClearAttrSet();
            line = State.Lines->Strings(State.Play.LineIndex);
        }
        if (!PlayLine(line))
            return;
    }
}
