// What happened in the replay: the match a find landed on outlined over its pane, every
// match in a list, the message history, the chapters of a watched row, bookmarks with
// notes (saved beside the replay as NAME.marks and read back when it is opened), and the
// A-B loop; all of them in a panel window of their own, and as ticks on the seek strip.
#pragma once

#include "base/CommandTable.h"
#include "gui/Controls.h"
#include "navigation/StripLook.h"
#include "playback/Commands.h"
#include "playback/History.h"
#include "playback/Loop.h"
#include "playback/Marks.h"
#include "playback/Matches.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class TOpenDialog;
class TOutline;
class TPanel;
class TSaveDialog;
class TTimer;

// The window's parts the story works through.
struct TStoryParts {
    TForm& Form;
    TPlayback& Playback;
    TViewerState& State;
    const TImage& Map;
    const TImage& Side;
    const TImage& Message;
};

class TStory {
  public:
    explicit TStory(const TStoryParts& parts);
    ~TStory();

    // The commands: in the going menu ("Go1") the marks, the watched row and the loop;
    // in the view menu ("View1") the panel. Without a story, only what they are.
    static TCommandList Commands(TStory* story);
    TStory(const TStory&) = delete;
    TStory& operator=(const TStory&) = delete;

    // ---- find
    // A find searched: the list of every match of the pattern is made (again when the
    // pattern is new), whether the find landed or not.
    void Searched(const std::string& pattern, bool regex);
    // A find could not search (why: its pattern's mistake): no list is its answer, an
    // older find's least of all.
    void Unsearchable(const std::string& why);
    // Why the last find could not search, or empty.
    const std::string& FindFailure() const { return Failure; }
    // The find landed on the match: it is outlined until the next command.
    void Landed(const TMatch& match);
    // F3 and Shift+F3 along the list from the match outlined, or from the position:
    // the index of the match to go to, or -1 when the list cannot tell yet. Never waits.
    long long NextInList(bool backwards);
    // Goes there when the list of the pattern can tell: true when it went; otherwise
    // from is the match outlined, for the find to go on from (none: from the position).
    bool FindAlong(const std::string& pattern, bool regex, bool backwards,
                   std::optional<TMatch>& from);
    // Lists of matches hold once they have listed that many (SIZE_MAX: not held): for
    // the tests, which see F3 while the list is being made.
    void HoldMatches(std::size_t count);
    // Goes to a match of the list and outlines it.
    void GoToMatch(std::size_t index);
    // The match outlined, until the next command.
    const std::optional<TMatch>& Outlined() const { return Current; }
    // The outline, when one shows: the rectangle of the match's cells in the client area.
    bool Marked() const;
    TRect MarkRect() const;
    // A command came: the mark goes. Called whenever the screen may have changed; the
    // mark stays only while no command moved the viewer since it was made.
    void ScreenChanged();

    // ---- the message history, chapters and bookmarks
    // The row (a screen row from 1) whose changes are the chapters; 0: none.
    void Watch(int row);
    int WatchRow() const { return Marks.WatchRow; }
    // A right click opens the context menu over the side pane at y (its own pixels), or
    // elsewhere (a negative y): the watched row's entry offers the side pane's row there.
    void PointAt(double sideY);
    // To the previous or next chapter or bookmark; false when there is none.
    bool GoToMark(bool backwards);
    // Adds a bookmark at the step shown with a note (asked for when none is given).
    void AddBookmark();
    void PutBookmark(int step, const std::string& note);
    bool RemoveBookmark(int step);
    const TMarks& Bookmarks() const { return Marks; }
    // Saves the bookmarks and the watched row (the dialog offers NAME.marks beside the
    // replay); ToFile without asking.
    void SaveMarks();
    void SaveMarksTo(const std::string& path);
    // Reads a marks file for the replay shown; its problems are a note.
    bool LoadMarks(const std::string& path);
    // Waits until the lists being made in the background are complete (for drivers).
    void Settle();
    // Waits for the chapters alone (an export that marks them): neither a find's list nor
    // the history is waited for, made for it, or failed on.
    const TTextLog& SettledChapters();
    // Waits until no list is being made on a thread, starting none and taking none: a
    // driver that ends its run or checks its memory between runs sees no thread at work.
    void Quiet();
    const TTextLog& Messages() const { return *MessageLog; }
    const TTextLog& Chapters() const { return ChapterLog; }

    // ---- the A-B loop
    void PressLoop();
    const TLoop& Loop() const { return LoopSpan; }
    // The loop set and Auto started, to stop after coming back to A that many times.
    void PlayLoop(int a, int b, int times);
    // At each pause Auto passes: past B, back to A.
    void AtPause();

    // ---- the panel and the strip
    void ShowPanel();
    TPanel& Panel() { return *PanelWindow; }
    // What the strip shows of the story: its ticks in their colours and the loop's span.
    void AddToStrip(TStripState& strip, int width);

    // The steps are about to be replaced: the lists made from them in the background stop.
    void StepsEnding();
    // The replay's steps began to be counted: what was listed for another goes.
    void StepsBegun();
    // Told when what the strip shows of the story changed.
    std::function<void()> OnChanged;
    // The list of every match, for drivers; nullptr before the first find.
    const TMatchList* Matches() const { return List.get(); }

  private:
    void Mark(const TMatch& match);
    // The match outlined, selected in the list once the list holds it.
    void SelectCurrent();
    void ClearMark();
    void StartLists();
    void StopLists();
    // Every list (all), or the chapters alone: waits until they are made, the memory
    // error when one of them could not be.
    void SettleLists(bool all);
    void Poll();
    void RefreshPanel();
    // The step and time columns fitted to those texts (several: one a line).
    void FitColumns(const std::string& step, const std::string& time);
    void NoteMessages();
    void TakeMessages(std::shared_ptr<const TTextLog> log);
    void MarksRead(TMarksRead& read);
    void ChaptersChanged();
    std::string MatchCell(std::size_t row, int column);
    const TMatchRow* RowOf(std::size_t row);

    TStoryParts Parts;
    TOutline* Outline;
    TPanel* PanelWindow;
    TSaveDialog* SaveDialog;
    TOpenDialog* OpenDialog;
    // The watched row asked for by the menu's entry.
    void WatchClick();
    void LoadMarksClick();
    std::unique_ptr<TTimer> Timer;

    // The find: its pattern, the list, the match outlined (its index, when the list has
    // it) and the command count it was made at.
    std::string Pattern;
    bool Regex = false;
    std::string Failure;
    std::unique_ptr<TMatchList> List;
    std::optional<TMatch> Current;
    long long CurrentIndex = -1;
    std::size_t HeldAt = SIZE_MAX;
    unsigned MarkCommand = 0;
    TRect MarkCells{};
    // Rows described lately (Qt asks a cell at a time).
    std::unordered_map<std::size_t, TMatchRow> Described;

    // The history, kept while the steps were counted (or made with the chapters when
    // they were not), and the chapters, made on a thread of their own once the steps are.
    std::shared_ptr<const TStringList> LogsOf;
    std::shared_ptr<const TTextLog> MessageLog = std::make_shared<const TTextLog>(2);
    TTextLog ChapterLog{1, true};
    std::vector<std::uint32_t> MessageRows; // those the filter lets through
    std::string MessageFilter;
    std::unique_ptr<TTextLog> NewMessages, NewChapters;
    std::thread Logger;
    // Lists being made (on the thread, or made here when none could start), and whether
    // they came out whole; lists that did not are never taken for the replay's, and are
    // told as failed: the history's, the chapters', or both.
    bool Logging = false, MessagesFailed = false, ChaptersFailed = false;
    std::atomic<bool> StopLogger{false}, LoggerDone{false}, LoggedWhole{false};
    int LoggedRow = 0;
    int Pointed = 0; // the side pane's row a right click opened the menu over, or 0
    bool MessagesWanted = true;
    bool ListsWanted = false; // a driver asked for the lists whole

    // Chapters and bookmarks as one list, in step order.
    struct TMarkRow {
        int Step;
        bool Bookmark;
        std::string Text;
    };
    std::vector<TMarkRow> MarkRows;
    TMarks Marks;
    // The replay the marks are for, and whether its marks file was looked for.
    std::string MarksFile;
    bool MarksLooked = false;

    // The steps the columns were last fitted to, and their last step.
    std::shared_ptr<const TStringList> FittedOf;
    int FittedLast = -1;

    TLoop LoopSpan;
    int LoopTimes = -1, LoopReturns = 0;

    int MatchTab = 0, MessageTab = 1, MarkTab = 2;
};

// The colours of the strip's ticks and the outline.
constexpr TColor MatchTick = RGBColor(0xFF, 0x80, 0x00);
constexpr TColor ChapterTick = RGBColor(0x00, 0x99, 0x33);
constexpr TColor BookmarkTick = RGBColor(0xCC, 0x00, 0x66);
constexpr TColor LoopSpanColor = RGBColor(0xFF, 0xD0, 0x60);
constexpr TColor OutlineColor = RGBColor(0xFF, 0x80, 0x00);
