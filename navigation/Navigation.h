// Going anywhere at once: the commands of the panes' context menu that jump among the
// steps, find a text and set Auto's pace, with their keys anywhere in the window, the
// tooltips that name them and the dialogs of Go to and Find.
#pragma once

#include "gui/Controls.h"
#include "navigation/GoToDialog.h"
#include "playback/Commands.h"

#include <string>

// The window's parts the commands work through: the four playback buttons (a key does
// what a click does, nothing while the button is off) and the time label.
struct TPlaybackControls {
    TButton& Step;
    TButton& Skip;
    TButton& Auto;
    TButton& Restart;
    TLabel& Time;
};

class TNavigation {
  public:
    // Adds its commands to the menu, in its order.
    TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls,
                TPopupMenu& menu);
    TNavigation(const TNavigation&) = delete;
    TNavigation& operator=(const TNavigation&) = delete;

    void GoTo1Click();
    void Find1Click();
    void FindNext1Click();
    void FindPrevious1Click();
    // Find with the text given (UTF-8), as the dialog would: notes for text Shift-JIS
    // cannot hold and for text not found.
    void FindText(const std::string& text, bool backwards = false);

  private:
    TPlayback& Playback;
    TPlaybackControls Controls;
    TMenuItem *Step1, *Back1, *Skip1, *PreviousTime1, *Forward10, *Back10, *First1, *Last1;
    TMenuItem* Position1; // 0 % to 90 %
    TMenuItem* Percent[10];
    TMenuItem *GoTo1, *N2, *Find1, *FindNext1, *FindPrevious1, *N3;
    TMenuItem *Auto1, *Faster1, *Slower1, *Restart1;
    TGoToDialog* GoToDialog1;
    // The search text of the last Find, for the next and the previous.
    std::string LastFind;
};

// Auto's pace as the user reads it.
std::string PaceText(int rate);
