// Step, Skip and Auto: walking forward through a loaded replay.
#include "app/Unit1.h"
#include "gui/Application.h"
#include "gui/ShiftJis.h"
#include "playback/Replay.h"

namespace {

enum class TCommand { Step, Skip, Auto };

} // namespace

// The four steps every playback command begins with; false when the command stops.
static bool BeginCommand(TForm1& form, TCommand command) {
    if (form.Lines->Count() == 0)
        return false;
    ++form.LineIndex;
    form.ClearMessageArea();
    if (form.Finished == 1) {
        form.Button1->SetEnabled(false);
        form.Button2->SetEnabled(false);
        form.Button3->SetEnabled(false);
        if (command == TCommand::Auto)
            form.Button4->SetEnabled(true);
        return false;
    }
    form.AttrSet = 0;
    return true;
}

static void ShowTime(TForm1& form, std::string_view line) {
    form.Label1->SetCaption(FromShiftJis(TakeTimeText(line)));
}

// A line as Step and Auto play it: the end line finishes the replay (false), a time line
// sets the label instead of being drawn, any other line is drawn.
static bool PlayLine(TForm1& form, std::string_view line) {
    if (IsEndLine(line)) {
        form.Finished = 1;
        return false;
    }
    if (IsTimeLine(line))
        ShowTime(form, line);
    else
        form.RenderLine(line);
    return true;
}

void TForm1::Button1Click() {
    if (!BeginCommand(*this, TCommand::Step))
        return;
    for (;; ++LineIndex) {
        std::string_view line = Lines->Strings(LineIndex);
        if (IsPauseLine(line) || !PlayLine(*this, line))
            return;
    }
}

void TForm1::Button2Click() {
    if (!BeginCommand(*this, TCommand::Skip))
        return;
    for (;; ++LineIndex) {
        std::string_view line = Lines->Strings(LineIndex);
        if (IsTimeBoundary(line))
            break;
        if (IsPauseLine(line)) {
            ClearMessageArea();
            AttrSet = 0;
        }
        if (IsEndLine(line)) {
            Finished = 1;
            return;
        }
        RenderLine(line);
    }
    std::string_view line = Lines->Strings(LineIndex);
    if (IsTimeLine(line))
        ShowTime(*this, line);
}

void TForm1::Button3Click() {
    if (!BeginCommand(*this, TCommand::Auto))
        return;
    const bool starting = AutoPlay != 1;
    Button1->SetEnabled(!starting);
    Button2->SetEnabled(!starting);
    Button4->SetEnabled(!starting);
    AutoPlay = starting ? 1 : 0;
    for (;; ++LineIndex) {
        // Nothing read from Lines is held across ProcessMessages: a command run inside
        // it may replace the list.
        if (IsPauseLine(Lines->Strings(LineIndex))) {
            Application->ProcessMessages();
            if (AutoPlay != 1)
                return;
            ++LineIndex;
            ClearMessageArea();
            if (Finished == 1)
                return;
            AttrSet = 0;
        }
        if (!PlayLine(*this, Lines->Strings(LineIndex)))
            return;
    }
}
