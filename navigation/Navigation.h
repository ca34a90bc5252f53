// Going anywhere at once: the commands of the panes' context menu that jump among the
// steps, find a text and set Auto's pace, with their keys anywhere in the window, the
// tooltips that name them and the dialogs of Go to and Find. The same commands fill the
// menu bar's playback and going menus.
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

// The menu bar's menus the commands go into besides the context menu.
struct TNavigationMenus {
    TPopupMenu& Context;
    TMenuItem& Playback; // Step, Skip, Auto and its paces, Restart
    TMenuItem& Going;    // the jumps and Find
};

// How a find ended: on a match, with no (further) match in the replay, or without
// searching at all (a text Shift-JIS cannot hold, the dialog cancelled, no replay).
enum class TFindResult { Found, NoMatch, NotSearched };

class TNavigation {
  public:
    // Adds its commands to the menus, in their order.
    TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls,
                const TNavigationMenus& menus);
    TNavigation(const TNavigation&) = delete;
    TNavigation& operator=(const TNavigation&) = delete;

    void GoTo1Click();
    void Find1Click();
    void FindNext1Click();
    void FindPrevious1Click();
    // Find with the text given (UTF-8), as the dialog would: notes for text Shift-JIS
    // cannot hold and for text not found; past the last match (the first, backwards) it
    // offers to go on from the first step (the last); declined, that is no match.
    TFindResult FindText(const std::string& text, bool backwards = false);
    // The last text found again, forwards or backwards (the dialog when there is none).
    TFindResult FindAgain(bool backwards);
    // The wheel: notches towards the user step on (as Step), away go back (as Back).
    void Wheel(int notches);
    // A playback button went on or off: its menu entry follows, so that a key, an entry
    // and the button agree.
    void ButtonEnabled(TPlaybackButton button, bool enabled);
    // Auto's pace changed (here or by a driver): its entry and the pace menu show it.
    void PaceChanged();
    // How the button of an entry looks, its caption turned by the vertical font
    // ("▶ のボタン"); empty for an entry without a button.
    std::string ButtonLook(const TMenuItem& item) const;

  private:
    TPlayback& Playback;
    TPlaybackControls Controls;
    TMenuItem *Step1, *Back1, *Skip1, *PreviousTime1, *Forward10, *Back10, *First1, *Last1;
    TMenuItem* Position1; // 0 % to 90 %
    TMenuItem* Percent[10];
    TMenuItem *GoTo1, *N2, *Find1, *FindNext1, *FindPrevious1, *N3;
    TMenuItem *Auto1, *Faster1, *Slower1, *Restart1;
    TMenuItem* Pace1; // the paces, one of them checked
    TMenuItem* PaceItems[TPlayback::PaceCount];
    TMenuItem* N6;
    TGoToDialog* GoToDialog1;
    // The search text of the last Find, for the next and the previous.
    std::string LastFind;
};

// Auto's pace as the user reads it.
std::string PaceText(int rate);
