// Going anywhere at once: the commands that play, jump among the steps, find a text and
// set Auto's pace, the tooltips of the buttons that play, and the dialogs of Go to and
// Find.
#pragma once

#include "base/CommandTable.h"
#include "gui/Controls.h"
#include "navigation/FindDialog.h"
#include "navigation/GoToDialog.h"
#include "playback/Commands.h"

#include <optional>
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

// How a find ended: on a match, with no (further) match in the replay, or without
// searching at all (a text Shift-JIS cannot hold, the dialog cancelled, no replay).
enum class TFindResult { Found, NoMatch, NotSearched };

class TNavigation {
  public:
    TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls);
    TNavigation(const TNavigation&) = delete;
    TNavigation& operator=(const TNavigation&) = delete;

    // The commands of the playing menu ("Play1") and the going menu ("Go1"), in their
    // order. Without a navigation, only what they are, for a driver that reads their
    // names before any window exists: none of them may then be run.
    static TCommandList Commands(TNavigation* navigation);

    void GoToClick();
    // The Find dialog, its 正規表現 box as the last find left it.
    void FindClick();
    // The Find dialog with its 正規表現 box ticked or not; a pattern that does not
    // compile is told and asked for again as typed.
    void AskFind(bool regex);
    // Find with the text given (UTF-8), as the dialog would: notes for text Shift-JIS
    // cannot hold and for text not found; past the last match (the first, backwards) it
    // offers to go on from the first step (the last); declined, that is no match.
    TFindResult FindText(const std::string& text, bool backwards = false);
    // The last text found again, forwards or backwards (the dialog when there is none).
    TFindResult FindAgain(bool backwards);
    // Find with a regular expression (UTF-8, ICU's) over the Unicode of what the lines
    // draw: one that does not compile, or backtracks past its time limit, is told.
    TFindResult FindRegex(const std::string& pattern, bool backwards = false);

    // Told of each find that searched, whether it landed or not: the text or pattern,
    // and whether it was a regular expression.
    std::function<void(const std::string&, bool)> OnSearched;
    // Told of each find that could not search (a pattern that does not compile, a text
    // Shift-JIS cannot hold), with why.
    std::function<void(const std::string&)> OnUnsearchable;
    // Told where each find landed, after OnSearched.
    std::function<void(const TMatch&)> OnLanded;
    // Asked first by F3 and Shift+F3 with the text or pattern: true when it went on along
    // the list of its matches; otherwise from is the match the find goes on from (none:
    // from the position).
    std::function<bool(const std::string&, bool regex, bool backwards, std::optional<TMatch>& from)>
        AlongList;

  private:
    // Auto's pace as it is now, told for a moment over the strip.
    void TellPace();
    TForm& Form;
    TPlayback& Playback;
    TPlaybackControls Controls;
    TGoToDialog* GoToDialog;
    TFindDialog* FindDialog;
    TFindResult FindPattern(const std::string& text, bool regex, bool backwards,
                            const std::optional<TMatch>& from = std::nullopt);
    // The search text of the last Find, for the next and the previous.
    std::string LastFind;
    bool LastRegex = false;
};

// Auto's pace as the user reads it.
std::string PaceText(int rate);
