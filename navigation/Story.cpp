/*
 * Gathers what happened in a replay (search matches, messages, chapters and bookmarks), lists it
 * in a panel, outlines the match gone to and runs the A-B loop. The search and the logs grow in
 * the background, and Poll, run by the timer, takes over finished logs, reads the marks file and
 * refreshes the panel. Poll turns the timer off when nothing is pending, so whatever brings new
 * work turns it on again. LogsOf tells which steps the logs were made for; resetting it asks for
 * them anew. StepsEnding stops the work on the old steps, and StepsBegun then empties what
 * belonged to them.
 */
#include "navigation/Story.h"

#include "base/Background.h"
#include "base/Files.h"
#include "base/OutputFile.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "base/Types.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/Outline.h"
#include "gui/Panel.h"
#include "gui/Timer.h"
#include "screen/Geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace {

// The note of a list the memory ran out for: none of it is shown.
const char* const ShortOfMemory = " (メモリが足りないため集められませんでした)";

// How often the lists made in the background are looked at while they grow.
constexpr int PollMs = 100;
// Rows described and kept for the list's cells.
constexpr std::size_t MostDescribed = 1024;

// The widest texts of the lists' columns: a step, a time label, a row or a column, and
// a line of the screen, 80 cells of half-width or 40 of full-width characters.
std::string RepeatedText(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}
const std::string WidestStep = "0000000";
const std::string WidestTime = "TIME: 000000";
// Both candidates go into one text, a line each, because the font decides whether 80 half-width or
// 40 full-width characters come out wider.
const std::string WidestLine =
    std::string(ScreenColumns, '0') + "\n" + RepeatedText("あ", ScreenColumns / 2);

} // namespace

// The callbacks handed to the panel read this object's lists at the moment they are called. They
// check the row against the present size, since a list may have shrunk after the panel last asked
// for its length.
TStory::TStory(const TStoryParts& parts)
    : Parts(parts), Outline(parts.Form.Create<TOutline>("Outline1")),
      PanelWindow(parts.Form.Create<TPanel>("Panel1", "リプレイの出来事")),
      SaveDialog(parts.Form.Create<TSaveDialog>("SaveMarksDialog")),
      OpenDialog(parts.Form.Create<TOpenDialog>("OpenMarksDialog")),
      Timer(std::make_unique<TTimer>(PollMs)) {
    MatchTab = PanelWindow->AddList(
        "検索結果", {"ステップ", "時間", "ペイン", "行", "桁", "テキスト"},
        {[this] { return List ? List->Count() : 0; },
         [this](std::size_t row, int column) { return MatchCell(row, column); }});
    MessageTab = PanelWindow->AddList("メッセージ", {"ステップ", "時間", "メッセージ"},
                                      {[this] { return MessageRows.size(); },
                                       [this](std::size_t row, int column) -> std::string {
                                           if (row >= MessageRows.size())
                                               return {};
                                           // MessageRows holds entry numbers of MessageLog, not
                                           // texts: with a filter that lets entries 3 and 8
                                           // through, row 1 is entry 8. Log and rows must
                                           // therefore be replaced together, as TakeMessages does.
                                           const std::uint32_t entry = MessageRows[row];
                                           const int step = MessageLog->Step(entry);
                                           if (column == 0)
                                               return std::to_string(step);
                                           if (column == 1)
                                               return StepTimeText(Parts.Playback.Steps(), step);
                                           return std::string(MessageLog->Text(entry));
                                       }},
                                      true);
    MarkTab = PanelWindow->AddList("章としおり", {"ステップ", "時間", "種類", "テキスト"},
                                   {[this] { return MarkRows.size(); },
                                    [this](std::size_t row, int column) -> std::string {
                                        if (row >= MarkRows.size())
                                            return {};
                                        const TMarkRow& mark = MarkRows[row];
                                        switch (column) {
                                        case 0:
                                            return std::to_string(mark.Step);
                                        case 1:
                                            return StepTimeText(Parts.Playback.Steps(), mark.Step);
                                        case 2:
                                            return mark.Bookmark ? "しおり" : "章";
                                        default:
                                            return mark.Text;
                                        }
                                    }});
    PanelWindow->AddRowAction(MarkTab, "メモを編集...", [this](std::size_t row) {
        // Chapters share this list but come from the watched row, so there is no note of theirs to
        // edit; only bookmarks get past this test.
        if (row >= MarkRows.size() || !MarkRows[row].Bookmark)
            return;
        std::string note = MarkRows[row].Text;
        if (InputQuery("しおり", "メモ:", note))
            PutBookmark(MarkRows[row].Step, note);
    });
    PanelWindow->AddRowAction(MarkTab, "しおりを削除", [this](std::size_t row) {
        if (row < MarkRows.size() && MarkRows[row].Bookmark)
            RemoveBookmark(MarkRows[row].Step);
    });
    // First widths, before any replay is known; Poll fits the columns again with the last step's
    // number and time.
    FitColumns(WidestStep, WidestTime);
    PanelWindow->OnActivate = [this](int tab, std::size_t row) {
        // A match goes through GoToMatch, which outlines it as well; the other two lists only need
        // the step.
        if (tab == MatchTab && List && row < List->Count())
            GoToMatch(row);
        else if (tab == MessageTab && row < MessageRows.size())
            Parts.Playback.GoToStep(MessageLog->Step(MessageRows[row]));
        else if (tab == MarkTab && row < MarkRows.size())
            Parts.Playback.GoToStep(MarkRows[row].Step);
    };
    PanelWindow->OnFilter = [this](int tab, const std::string& filter) {
        if (tab != MessageTab)
            return;
        // Kept so that TakeMessages can apply the same filter to the next log that arrives.
        MessageFilter = filter;
        MessageRows = MessageLog->Filter(MessageFilter);
        PanelWindow->Refresh(MessageTab);
        NoteMessages(); // the count with the rows, not at the next look
    };
    Timer->OnTimer = [this] { Poll(); };
}

// The timer goes first, so that no Poll can start the thread again. The thread uses this object's
// members, and destroying a std::thread that is still joinable ends the program, so it is joined
// here.
TStory::~TStory() {
    Timer->SetEnabled(false);
    StopLists();
}

// The callbacks keep the pointer, so the story must outlive the list. Only LiveCaption allows for
// a null story; the others use it unchecked and must not be called without one.
TCommandList TStory::Commands(TStory* story) {
    TCommandList list;
    const std::function<bool()> loaded = [story] { return story->Parts.Playback.CanJump(); };
    auto add = [&](const char* name, const char* item, const char* menu, const char* caption,
                   std::vector<std::string> keys, const char* hint,
                   std::function<void()> run) -> TCommand& {
        // Callers finish with the returned reference before they add the next command, so nothing
        // rests on the list keeping its elements in place as it grows.
        TCommand& command =
            AddCommand(list, name, item, menu, caption, std::move(keys), Does(std::move(run)));
        command.Hint = hint;
        command.Enabled = loaded;
        return command;
    };
    // Access keys of digits and brackets: the context menu, which holds every command,
    // has no letter left.
    add("prevmark", "PreviousMark1", "Go1", "前の章・しおりへ(&[)", {"["},
        "前の章かしおりのステップへ", [story] { story->GoToMark(true); })
        .LineBefore = true;
    add("nextmark", "NextMark1", "Go1", "次の章・しおりへ(&])", {"]"}, "次の章かしおりのステップへ",
        [story] { story->GoToMark(false); });
    TCommand& bookmark =
        add("bookmark", "Bookmark1", "Go1", "しおりを付ける...(&5)", {"M"},
            "いまのステップにメモ付きのしおりを付けます", [story] { story->AddBookmark(); });
    bookmark.Argument = TArgumentKind::Text;
    // With the note given as an argument no dialog opens. A step below 0 means there is nothing to
    // mark, and the command then does nothing.
    bookmark.RunWith = [story](const std::string& note) {
        const TPlayback::TPosition at = story->Parts.Playback.Position();
        if (at.Step >= 0)
            story->PutBookmark(at.Step, note);
        return TOutcome::Done;
    };
    TCommand& save = add("savemarks", "SaveMarks1", "Go1", "しおりを保存...(&6)", {"Ctrl+Shift+M"},
                         "しおりと章の行をリプレイの隣の NAME.marks に保存します",
                         [story] { story->SaveMarks(); });
    save.Argument = TArgumentKind::Text;
    save.RunWith = [story](const std::string& path) {
        if (!path.empty())
            story->SaveMarksTo(path);
        return TOutcome::Done;
    };
    TCommand& load =
        add("marks", "LoadMarks1", "Go1", "しおりを読み込む...(&7)", {"Ctrl+Shift+O"},
            "しおりのファイル (.marks) を読み込みます", [story] { story->LoadMarksClick(); });
    load.Argument = TArgumentKind::Text;
    load.RunWith = [story](const std::string& path) {
        if (!path.empty())
            story->LoadMarks(path);
        return TOutcome::Done;
    };
    TCommand& watch = add("watch", "Watch1", "Go1", "行の変化を章にする...(&8)", {"W"},
                          "画面の行を選ぶと、その行が変わるステップが章になります",
                          [story] { story->WatchClick(); });
    watch.Argument = TArgumentKind::Number;
    watch.LiveCaption = [story] {
        return story && story->Pointed > 0
                   ? "この行 (" + std::to_string(story->Pointed) + " 行目) の変化を章にする(&8)"
                   : std::string("行の変化を章にする...(&8)");
    };
    watch.RunWith = [story](const std::string& row) {
        // The range is checked before the value is narrowed to int: 4294967297 is refused instead
        // of turning into row 1. Unlike the dialog of WatchClick, this way does not take 0.
        const long long value = std::stoll(row);
        if (value < 1 || value > ScreenRows)
            throw Exception("行は 1 から " + std::to_string(ScreenRows) + " までです: " + row);
        story->Watch(static_cast<int>(value));
        return TOutcome::Done;
    };
    TCommand& loop = add("loop", "Loop1", "Go1", "A-B ループ(&9)", {"L"},
                         "1 回目で A、2 回目で B を置き、3 回目で解除します。自動再生は A から B "
                         "をくり返します",
                         [story] { story->PressLoop(); });
    loop.Argument = TArgumentKind::Text;
    // A,B,N: Auto from A to B, back to A N times, then it stops: a run that ends.
    loop.RunWith = [story](const std::string& span) {
        int a = 0, b = 0, times = 0;
        char end = 0;
        // The fourth conversion catches trailing text: "10,50,3" converts three values and passes,
        // "10,50,3x" converts four and "10,50" two, and both are refused. N may be 0, which plays
        // from A to B once. The order of A and B is left to PlayLoop.
        if (std::sscanf(span.c_str(), "%d,%d,%d%c", &a, &b, &times, &end) != 3 || a < 0 ||
            times < 0)
            throw Exception("loop= は A,B,N (ステップ A から B を N 回くり返す) です: " + span);
        story->PlayLoop(a, b, times);
        return TOutcome::Done;
    };
    TCommand& panel = add("panel", "ShowPanel1", "View1", "出来事パネル(&0)", {"P"},
                          "検索結果・メッセージの履歴・章としおりを別のウィンドウに並べます",
                          [story] { story->ShowPanel(); });
    panel.LineBefore = true;
    // Clears the condition set by add: the panel can be opened with no replay loaded.
    panel.Enabled = nullptr;
    return list;
}

// Takes the row the menu was opened over, if there is one, and otherwise asks until the answer is
// valid or the dialog is cancelled.
void TStory::WatchClick() {
    if (Pointed > 0) { // the row the menu was opened over
        const int row = Pointed;
        // Used up at once, so that the command given later without the menu asks for a row again.
        Pointed = 0;
        Watch(row);
        return;
    }
    std::string row = std::to_string(Marks.WatchRow > 0 ? Marks.WatchRow : 1);
    while (InputQuery("章", "変化を章にする画面の行 (1 から 25、0 で解除):", row)) {
        // At most two characters, all digits, so std::stoi can neither throw nor overflow: "25"
        // passes, "-1" and "007" do not, and "99" is left to the range test below.
        const bool number = !row.empty() && row.size() <= 2 &&
                            row.find_first_not_of("0123456789") == std::string::npos;
        if (number && std::stoi(row) <= ScreenRows) {
            Watch(std::stoi(row));
            return;
        }
        Application->ShowMessage("行は 0 から 25 までの数です: " + row);
    }
}

void TStory::LoadMarksClick() {
    OpenDialog->Filter = "しおり (*.marks)|*.marks";
    if (OpenDialog->Execute())
        LoadMarks(OpenDialog->FileName);
}

// ---- find

void TStory::Searched(const std::string& pattern, bool regex) {
    // The same search in the same lines keeps its list and the matches found so far. Comparing
    // Lines as well makes the same pattern start afresh in another replay.
    if (List && pattern == Pattern && regex == Regex && List->Lines() == Parts.State.Lines)
        return;
    Pattern = pattern;
    Regex = regex;
    Failure.clear();
    ClearMark(); // another pattern's
    // Stays empty if the expression does not compile or the text has no exact Shift-JIS form. The
    // new list is then never started.
    std::optional<TSearchPattern> compiled;
    std::string error;
    if (regex)
        compiled = TSearchPattern::Regex(pattern, error);
    else if (const std::optional<std::string> bytes = ToShiftJisExactly(pattern))
        compiled = TSearchPattern::Text(*bytes);
    List = std::make_unique<TMatchList>();
    // Set before Start, so that the limit applies from the first match on; HeldAt carries it over
    // from one list to the next.
    List->HoldAt(HeldAt);
    // The descriptions are kept by row number, which means nothing in another list.
    Described.clear();
    if (compiled)
        List->Start(Parts.Playback.Steps(), Parts.State.Lines, std::move(*compiled));
    Timer->SetEnabled(true);
    RefreshPanel();
}

// Drops the list together with its pattern: FindAlong then answers false, and the panel shows its
// invitation to search.
void TStory::Unsearchable(const std::string& why) {
    Pattern.clear();
    Failure = why;
    ClearMark();
    List.reset();
    Described.clear();
    RefreshPanel();
}

void TStory::Landed(const TMatch& match) {
    Mark(match);
    RefreshPanel();
}

void TStory::HoldMatches(std::size_t count) {
    HeldAt = count;
    if (List)
        List->HoldAt(count);
}

// Outlines a match on the screen as it is now, so the jump to its step must already have landed.
// CurrentIndex becomes -1, and SelectCurrent looks for the match's row in the list.
void TStory::Mark(const TMatch& match) {
    const TMatchRow row = DescribeMatch(Parts.Playback.Steps(), *Parts.State.Lines, match);
    Current = match;
    CurrentIndex = -1;
    // Remembers which command brought the match up. ScreenChanged keeps the outline while this
    // count stays the same, so a mere repaint does not remove it.
    MarkCommand = Parts.Playback.CommandCount();
    const TImage* pane = row.Place.Pane == mpMap    ? &Parts.Map
                         : row.Place.Pane == mpSide ? &Parts.Side
                                                    : &Parts.Message;
    const TPaneGeometry& geometry = row.Place.Pane == mpMap    ? MapPane
                                    : row.Place.Pane == mpSide ? SidePane
                                                               : MessagePane;
    const TRect bounds = pane->BoundsRect();
    // The place is in cells of the whole screen, so the pane's own first column and row are taken
    // off: in a pane that begins at column 11, a match at column 13 starts two cells from the left
    // edge.
    const int x = bounds.Left + (row.Place.Column - geometry.Column) * CellWidth;
    const int y = bounds.Top + (row.Place.Row - geometry.Row) * CellHeight;
    // Clipped to the pane. A match lying wholly outside it leaves left not below right, or top not
    // below bottom, which the test below takes as nothing to draw.
    MarkCells = {std::max(x, bounds.Left), std::max(y, bounds.Top),
                 std::min(x + row.Place.Cells * CellWidth, bounds.Right),
                 std::min(y + CellHeight, bounds.Bottom)};
    if (MarkCells.Left < MarkCells.Right && MarkCells.Top < MarkCells.Bottom)
        Outline->Frame(MarkCells, OutlineColor);
    else
        Outline->Hide(); // drawn off its pane: nothing of it shows
    SelectCurrent();
}

// The search may not have reached the outlined match yet. CurrentIndex then stays -1 and Poll
// tries again at each look, until the row is found and selected once.
void TStory::SelectCurrent() {
    if (!Current || CurrentIndex >= 0 || !List)
        return;
    CurrentIndex = List->IndexOf(*Current);
    if (CurrentIndex >= 0)
        PanelWindow->SelectRow(MatchTab, static_cast<std::size_t>(CurrentIndex));
}

// CurrentIndex may keep its old value, because SelectCurrent asks for Current first and Mark sets
// the index anew.
void TStory::ClearMark() {
    Current.reset();
    Outline->Hide();
}

bool TStory::Marked() const { return Outline->Shown(); }

TRect TStory::MarkRect() const { return MarkCells; }

void TStory::ScreenChanged() {
    if (Current && Parts.Playback.CommandCount() != MarkCommand)
        ClearMark();
    Pointed = 0; // the menu that offered the row is gone with the command
}

// Gives the index in the list of the match to go to next, or -1 if the list belongs to other lines
// or holds none in that direction.
long long TStory::NextInList(bool backwards) {
    if (!List || List->Lines() != Parts.State.Lines)
        return -1;
    // Drops an outline left by an earlier command first; otherwise the search would go on from a
    // match the viewer has already left.
    ScreenChanged();
    // From the match outlined, each of its step's further matches in turn.
    if (Current)
        return backwards ? List->Before(Current->Line, Current->Offset)
                         : List->After(Current->Line, Current->Offset);
    const TPlayback::TPosition at = Parts.Playback.Position(false);
    if (at.Step < 0)
        return -1;
    TSteps& steps = Parts.Playback.Steps();
    // The largest offset stands behind every match of that line, so the answer lies on a later
    // line.
    if (!backwards)
        return List->After(steps.LineOf(at.Step).Line, UINT32_MAX);
    // Backwards from a step, the steps before it; from between two steps, the one before
    // the position too.
    const int upTo = at.Exact ? at.Step - 1 : at.Step;
    // Exactly at step 7 the limit is step 6; between 7 and 8 it is 7. Exactly at step 0 it is -1,
    // and nothing lies before.
    return upTo < 0 ? -1 : List->Before(steps.LineOf(upTo).Line, 0);
}

// Goes to the next match by way of the list. False means that the list could not serve; from then
// holds the outlined match to go on from, or nothing if there is none or the pattern is another.
bool TStory::FindAlong(const std::string& pattern, bool regex, bool backwards,
                       std::optional<TMatch>& from) {
    from.reset();
    if (!List || pattern != Pattern || regex != Regex)
        return false;
    const long long index = NextInList(backwards);
    // Not found may only mean not found yet, as the list can still be growing. Current is read
    // after NextInList, which has already dropped an outdated one.
    if (index < 0) {
        from = Current;
        return false;
    }
    GoToMatch(static_cast<std::size_t>(index));
    return true;
}

void TStory::GoToMatch(std::size_t index) {
    if (!List || index >= List->Count())
        return;
    const TMatch match = List->At(index);
    Parts.Playback.GoToStep(match.Step);
    // The jump need not have arrived. Outlining the match anyway would frame cells of a screen
    // that does not show it.
    if (Parts.Playback.Position(false).Step == match.Step) {
        Mark(match);
        CurrentIndex = static_cast<long long>(index);
    }
}

std::string TStory::MatchCell(std::size_t row, int column) {
    if (!List || row >= List->Count())
        return {};
    // The step is known from the match itself, so this column is filled even while the others
    // still show the ellipsis.
    if (column == 0)
        return std::to_string(List->At(row).Step);
    const TMatchRow* described = RowOf(row);
    if (!described)
        return "…"; // the work has not reached its step yet
    switch (column) {
    case 1:
        return FieldText(described->Time);
    case 2:
        return described->Place.Pane == mpMap    ? "マップ"
               : described->Place.Pane == mpSide ? "サイド"
                                                 : "メッセージ";
    case 3:
        return std::to_string(described->Place.Row);
    case 4:
        return std::to_string(described->Place.Column);
    default:
        return described->Text;
    }
}

// Describes a row on first use and keeps the result by row number. The pointer leads into
// Described and is good only until the map is next cleared, which another call may do, so use it
// at once. Null means that the match's step, or the one before it, is not ready.
const TMatchRow* TStory::RowOf(std::size_t row) {
    auto found = Described.find(row);
    if (found != Described.end())
        return &found->second;
    TSteps& steps = Parts.Playback.Steps();
    const TMatch match = List->At(row);
    // A row is made at once or not yet: the list never waits for the work.
    if (!steps.Ready(match.Step) || (match.Step > 0 && !steps.Ready(match.Step - 1)))
        return nullptr;
    // The whole map goes when it is full, not just one row; the rows in view are simply described
    // again.
    if (Described.size() >= MostDescribed)
        Described.clear();
    return &Described.emplace(row, DescribeMatch(steps, *Parts.State.Lines, match)).first->second;
}

// ---- the lists made in the background

void TStory::StepsEnding() {
    // Both kinds of background work read the steps, so both are stopped while the steps still
    // exist. The lists themselves stay until StepsBegun.
    StopLists();
    if (List)
        List->Stop();
}

void TStory::StepsBegun() {
    ClearMark();
    StopLists();
    List.reset();
    Described.clear();
    TakeMessages(nullptr);
    ChapterLog.Clear();
    ListsWanted = false;
    // Also voids a run stopped halfway: Poll takes results only if LogsOf is the present steps'
    // list.
    LogsOf.reset();
    MessagesFailed = ChaptersFailed = false;
    // The same replay again (Restart): its bookmarks stay; another's go, and its own
    // marks file is looked for.
    if (Parts.State.LoadedFileName != MarksFile) {
        Marks = TMarks{};
        MarksFile = Parts.State.LoadedFileName;
        // Has Poll look for the marks file beside the new replay, once.
        MarksLooked = false;
    }
    LoopSpan = TLoop{};
    LoopTimes = -1;
    ChaptersChanged();
    RefreshPanel();
    Timer->SetEnabled(true);
}

// Puts a log in place and renews the rows with it, under the filter in force. Null stands for no
// history yet, and has Poll get one.
void TStory::TakeMessages(std::shared_ptr<const TTextLog> log) {
    // The replay's history, or none yet (an empty one shows).
    MessagesWanted = !log;
    MessageLog = log ? std::move(log) : std::make_shared<const TTextLog>(2);
    MessageRows = MessageLog->Filter(MessageFilter);
}

// Raises the flag, waits for the thread to end and lowers the flag again; left up, it would stop
// the next run at its start. The caller is held up until LogRows notices the flag.
void TStory::StopLists() {
    StopLogger = true;
    if (Logger.joinable())
        Logger.join();
    StopLogger = false;
}

// Starts one pass that makes the logs still lacking. NewMessages, NewChapters and LoggedRow must
// be set before the thread starts and left alone until LoggerDone, because the thread works on
// them.
void TStory::StartLists() {
    StopLists();
    TSteps& steps = Parts.Playback.Steps();
    LogsOf = steps.List();
    LoggedRow = Marks.WatchRow;
    // After a mere change of the watched row the history is already there, and only the chapters
    // are made.
    const bool messages = MessagesWanted;
    NewMessages = messages ? std::make_unique<TTextLog>(2) : nullptr;
    NewChapters = LoggedRow > 0 ? std::make_unique<TTextLog>(1, true) : nullptr;
    LoggerDone = false;
    Logging = true;
    MessagesFailed = ChaptersFailed = false;
    auto log = [this, &steps] {
        bool whole = false;
        try {
            whole = LogRows(steps, NewMessages.get(), LoggedRow, NewChapters.get(), &StopLogger);
        } catch (const std::exception&) {
            // The replay went away under the work (another one's lists follow), or the
            // memory ran out: either way these lists are not the replay's.
        }
        // The result is stored before the sign that it is ready: Poll reads LoggedWhole only once
        // it has seen LoggerDone.
        LoggedWhole = whole;
        LoggerDone = true;
    };
    // With no thread to be had, the lists are made here and now.
    try {
        MayRunShort(TShortagePoint::ThreadStart);
        Logger = std::thread([log] {
            RunInBackground();
            log();
        });
    } catch (const std::system_error&) {
        // LoggerDone is already set when this returns and Logger holds no thread, which is why
        // joins elsewhere ask joinable first.
        log();
    }
}

// Two digits are enough for the match's row, up to 25, and for its column on a screen 80 cells
// wide.
void TStory::FitColumns(const std::string& step, const std::string& time) {
    // The text of a row shows whole at the zoom, without scrolling sideways.
    PanelWindow->FitColumns(MatchTab, {step, time, "メッセージ", "00", "00", WidestLine});
    PanelWindow->FitColumns(MessageTab, {step, time, WidestLine});
    PanelWindow->FitColumns(MarkTab, {step, time, "しおり", WidestLine});
}

// One look at the work: fits the columns, reads the marks file, starts the logs or takes them
// over, then refreshes the panel. SettleLists calls it directly as well, so it must not count on
// the timer's interval.
void TStory::Poll() {
    TSteps& steps = Parts.Playback.Steps();
    SelectCurrent();
    // Collects the reasons to look again; if none remains at the end, the timer stops.
    bool busy = List && !List->Done();
    if (steps.Loaded() && steps.IndexReady()) {
        const int last = steps.Last();
        // Once the steps are counted, the step and time columns as wide as the last
        // step's number and time, whichever rows are shown first.
        if (steps.Complete() && last >= 0 && (FittedOf != steps.List() || FittedLast != last)) {
            FittedOf = steps.List();
            FittedLast = last;
            FitColumns(WidestStep + "\n" + std::to_string(last),
                       WidestTime + "\n" + StepTimeText(steps, last));
        }
        // The marks file beside the replay, read once its steps are known.
        if (!MarksLooked && !MarksFile.empty()) {
            // Set before the file is read, so that a missing file is not tried ten times a second,
            // nor a second time if Poll runs again while MarksRead shows a message. A missing file
            // is passed over silently here, unlike in LoadMarks.
            MarksLooked = true;
            TMarksRead read;
            if (LoadMarksFile(MarksPathFor(MarksFile), read))
                MarksRead(read);
        }
        // The history and chapters once every step is reachable, and once they are
        // wanted (the panel shown, a row watched, a driver waiting): a pass over the
        // steps on every core that a window never looked at need not take.
        const bool wanted = ListsWanted || PanelWindow->Visible() || Marks.WatchRow > 0;
        // The history kept while the steps were counted, once they all are; a pass of
        // its own only for a replay whose counting did not keep it.
        if (wanted && LogsOf != steps.List() && steps.Reachable() >= last && last >= 0 &&
            (!MessagesWanted || steps.Complete())) {
            // If the counting kept the history, TakeMessages clears MessagesWanted, and the test
            // below starts a pass only for a watched row. With no row either, LogsOf is just noted
            // as up to date.
            if (MessagesWanted)
                if (std::shared_ptr<const TTextLog> counted = steps.MessageHistory())
                    TakeMessages(std::move(counted));
            if (MessagesWanted || Marks.WatchRow > 0)
                StartLists();
            else
                LogsOf = steps.List();
        }
        // A count that ran short of memory before the last step leaves the steps past it
        // to a jump's memory error: lists of every step cannot be made.
        if (wanted && LogsOf != steps.List() && steps.Complete() && steps.RanShort() &&
            steps.Reachable() < last) {
            // Counted as dealt with although nothing was made; otherwise Poll would stay busy for
            // good. The flags put the reason in the panel's notes and make SettleLists throw.
            LogsOf = steps.List();
            MessagesFailed = MessagesWanted;
            ChaptersFailed = Marks.WatchRow > 0;
        }
        if (Logging && LoggerDone) {
            if (Logger.joinable())
                Logger.join();
            Logging = false;
            // An incomplete run counts as failed only if it was meant for these steps. One voided
            // by Watch or by a new replay has another LogsOf and is dropped without a word.
            const bool failed = LogsOf == steps.List() && !LoggedWhole;
            MessagesFailed = failed && NewMessages;
            ChaptersFailed = failed && NewChapters;
            if (LogsOf == steps.List() && LoggedWhole) {
                if (NewMessages)
                    TakeMessages(std::move(NewMessages));
                if (NewChapters)
                    ChapterLog = std::move(*NewChapters);
                ChaptersChanged();
            }
            NewMessages.reset();
            NewChapters.reset();
        }
        busy = busy || Logging || (wanted && LogsOf != steps.List());
    } else {
        busy = busy || steps.Loaded();
    }
    RefreshPanel();
    if (OnChanged)
        OnChanged();
    if (!busy)
        Timer->SetEnabled(false);
}

void TStory::Settle() { SettleLists(true); }

// Waits for the watched row's chapters only, not for the search or the messages, and throws
// EOutOfMemory if they could not be made. The reference is to the live log, which Watch and
// StepsBegun empty.
const TTextLog& TStory::SettledChapters() {
    SettleLists(false);
    return ChapterLog;
}

// Drives Poll by hand until the lists are there. With all set, the end is Poll turning the timer
// off; without it, having the present row's chapters is enough, even if other work goes on.
void TStory::SettleLists(bool all) {
    if (all)
        ListsWanted = true;
    Timer->SetEnabled(true);
    for (;;) {
        if (all && List)
            List->Wait();
        // Waits a tenth of a second at most, so that the loop comes round to Poll and to the
        // window's messages while a long replay is being counted.
        Parts.Playback.Steps().WaitFor(Parts.Playback.Steps().Last(),
                                       std::chrono::milliseconds(100));
        Poll();
        // Poll has just started a run or found one unfinished. It is waited for here, and the
        // second Poll takes its result over.
        if (Logging) {
            // The rows' history ends with its thread (or was made here, without one).
            if (Logger.joinable())
                Logger.join();
            Poll();
        }
        // A driver asked for the lists whole: short ones are an error, never an answer.
        if (ChaptersFailed || (all && (MessagesFailed || (List && List->Failed()))))
            throw EOutOfMemory();
        if (!Timer->Enabled())
            return;
        // Chapters alone are settled if no row is watched, or if the finished run was for these
        // steps and this very row.
        if (!all && (Marks.WatchRow <= 0 || (LogsOf == Parts.Playback.Steps().List() && !Logging &&
                                             LoggedRow == Marks.WatchRow)))
            return;
        Application->ProcessMessages();
    }
}

void TStory::Quiet() {
    // Each thread waited for to the end and joined, so that none is still on its way out.
    if (List) {
        // Wait comes before Stop, so the search ends by itself and is not cut short. Likewise
        // StopLogger is not raised for the other thread, whose result the next Poll still takes
        // over.
        List->Wait();
        List->Stop();
    }
    if (Logging && Logger.joinable())
        Logger.join();
}

void TStory::RefreshPanel() {
    PanelWindow->Refresh(MatchTab);
    PanelWindow->Refresh(MessageTab);
    PanelWindow->Refresh(MarkTab);
    if (List) {
        std::string note = std::to_string(List->Count()) + " 件";
        if (!List->Done())
            note += " (検索中…)";
        if (List->Cut())
            note += " (多すぎるため " + std::to_string(TMatchList::MostMatches) + " 件まで)";
        if (List->TimedOut())
            note += " (正規表現の処理に時間がかかりすぎるため途中で止めました)";
        if (List->Failed())
            note += " (メモリが足りないため途中までです)";
        PanelWindow->SetNote(MatchTab, note);
    } else {
        PanelWindow->SetNote(MatchTab, "検索すると一致した箇所がここに並びます");
    }
    NoteMessages();
    PanelWindow->SetNote(MarkTab, Marks.WatchRow > 0
                                      ? std::to_string(Marks.WatchRow) + " 行目の変化が章です" +
                                            (ChaptersFailed ? ShortOfMemory : "")
                                      : "サイドペインの行を右クリックすると章にできます");
}

void TStory::NoteMessages() {
    PanelWindow->SetNote(MessageTab, std::to_string(MessageRows.size()) + " 件" +
                                         (Logging          ? " (集めています…)"
                                          : MessagesFailed ? ShortOfMemory
                                                           : ""));
}

// ---- chapters and bookmarks

void TStory::ChaptersChanged() {
    // Builds the list's rows anew from ChapterLog and Marks. It has to follow every change to
    // either, as the panel reads only MarkRows.
    MarkRows.clear();
    for (std::size_t i = 0; i < ChapterLog.Size(); ++i)
        MarkRows.push_back({ChapterLog.Step(i), false, std::string(ChapterLog.Text(i))});
    for (const TBookmark& bookmark : Marks.Bookmarks)
        MarkRows.push_back({bookmark.Step, true, bookmark.Note});
    // Chapters were added first and the sort is stable, so they lead at the same step: chapters at
    // 5 and 9 with a bookmark at 5 give chapter 5, bookmark 5, chapter 9.
    std::stable_sort(MarkRows.begin(), MarkRows.end(),
                     [](const TMarkRow& a, const TMarkRow& b) { return a.Step < b.Step; });
    PanelWindow->Refresh(MarkTab);
}

// Row 0 ends the watching; a row out of range is ignored. The old chapters go at once, and
// resetting LogsOf voids a run still under way for the previous row.
void TStory::Watch(int row) {
    if (row < 0 || row > ScreenRows)
        return;
    Marks.WatchRow = row;
    ChapterLog.Clear();
    ChaptersChanged();
    // The chapters again, the history kept: only what changed is made anew.
    LogsOf.reset();
    Timer->SetEnabled(true);
}

void TStory::PointAt(double sideY) {
    // With cells 16 pixels high, a sideY of 40 falls in the pane's third row, SidePane.Row + 2.
    // The test for below 0 is needed because the cast would turn -0.5 into the first row. Outside
    // the pane the result is 0, no row.
    Pointed = sideY >= 0 && sideY < SidePane.Rows * CellHeight
                  ? SidePane.Row + static_cast<int>(sideY) / CellHeight
                  : 0;
}

bool TStory::GoToMark(bool backwards) {
    const TPlayback::TPosition at = Parts.Playback.Position(false);
    if (at.Step < 0)
        return false;
    std::vector<int> chapters = ChapterLog.Steps(), bookmarks;
    for (const TBookmark& bookmark : Marks.Bookmarks)
        bookmarks.push_back(bookmark.Step);
    // From between two steps, back goes to the step before the position too.
    const int from = backwards && !at.Exact ? at.Step + 1 : at.Step;
    // Between steps 7 and 8, going back starts from 8, so a mark at 7 is found; exactly at 7 it
    // starts from 7. Going forward starts from 7 in both cases.
    const int step = NeighbourStep(chapters, bookmarks, from, backwards);
    if (step < 0)
        return false;
    Parts.Playback.GoToStep(step);
    return true;
}

void TStory::AddBookmark() {
    const TPlayback::TPosition at = Parts.Playback.Position();
    if (at.Step < 0)
        return;
    const TBookmark* held = Marks.At(at.Step);
    // Copied before the dialog opens, since held points into Marks. A step that already has a
    // bookmark thus offers its note for editing.
    std::string note = held ? held->Note : std::string();
    if (InputQuery("しおり",
                   "ステップ " + std::to_string(at.Step) + " のメモ (なくてもかまいません):", note))
        PutBookmark(at.Step, note);
}

void TStory::PutBookmark(int step, const std::string& note) {
    Marks.Put({step, note});
    ChaptersChanged();
    RefreshPanel();
    Parts.Form.ShowNote("ステップ " + std::to_string(step) + " にしおりを付けました");
}

// False if the step has no bookmark; the rows are then left as they were.
bool TStory::RemoveBookmark(int step) {
    if (!Marks.Remove(step))
        return false;
    ChaptersChanged();
    RefreshPanel();
    return true;
}

void TStory::SaveMarks() {
    if (Parts.State.LoadedFileName.empty())
        return;
    const std::string path = MarksPathFor(Parts.State.LoadedFileName);
    SaveDialog->Caption = "しおりを保存";
    SaveDialog->Filter = "しおり (*.marks)|*.marks";
    const std::size_t slash = path.rfind('/');
    // "logs/a.marks" opens the dialog in "logs"; a path without a slash leaves the folder empty.
    SaveDialog->InitialDir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    SaveDialog->FileName = path;
    if (SaveDialog->Execute())
        SaveMarksTo(SaveDialog->FileName);
}

// Needs a loaded replay, since Lines is dereferenced. The fingerprint and last step go into a
// copy; MarksRead hands the same two values of its replay to FitMarks when a file is read.
void TStory::SaveMarksTo(const std::string& path) {
    TMarks marks = Marks;
    marks.Replay = ReplayFingerprint(*Parts.State.Lines);
    marks.LastStep = Parts.Playback.Steps().Last();
    const std::string text = FormatMarks(marks);
    TOutputFile file(path);
    file.Write(text.data(), text.size());
    file.Commit();
    Parts.Form.ShowNote(path + " に保存しました");
}

// True means that the file could be read, not that its marks fitted the replay; MarksRead reports
// problems itself.
bool TStory::LoadMarks(const std::string& path) {
    TMarksRead read;
    if (!LoadMarksFile(path, read)) {
        Application->ShowMessage("しおりのファイルを読めません: " + path);
        return false;
    }
    MarksRead(read);
    return true;
}

// Takes over marks read from a file, after FitMarks has set them against this replay. They replace
// the present bookmarks and are not merged with them. Without loaded steps nothing is taken.
void TStory::MarksRead(TMarksRead& read) {
    TSteps& steps = Parts.Playback.Steps();
    if (!steps.Loaded())
        return;
    FitMarks(read, ReplayFingerprint(*Parts.State.Lines), steps.Last());
    const int watched = Marks.WatchRow;
    Marks = read.Marks;
    // A file that names no row keeps the present one: with row 3 watched, a file with 0 leaves 3
    // and its chapters alone, while a file with 5 has Watch below make them anew.
    if (Marks.WatchRow == 0)
        Marks.WatchRow = watched;
    const std::string problems = MarksProblemsText(read);
    if (!problems.empty())
        Application->ShowMessage("しおり: " + problems);
    if (Marks.WatchRow != watched)
        Watch(Marks.WatchRow);
    ChaptersChanged();
    RefreshPanel();
}

// ---- the A-B loop

void TStory::PressLoop() {
    const TPlayback::TPosition at = Parts.Playback.Position();
    if (at.Step < 0)
        return;
    const TLoopPress press = ::PressLoop(LoopSpan, at.Step);
    // A loop set by hand has no limit; this also lifts the limit of an earlier PlayLoop.
    LoopTimes = -1;
    Parts.Form.ShowNote(LoopPressText(press, LoopSpan));
}

// Sets the span by pressing A and B as a user would, then plays it with a limited number of
// returns. Steps past the end are clamped: with a last step of 500, 100 and 900 give 100 to 500.
void TStory::PlayLoop(int a, int b, int times) {
    LoopSpan = TLoop{};
    const int last = Parts.Playback.Steps().Last();
    // A last step below 0 must be ruled out first, because std::clamp is undefined when its upper
    // limit is below its lower one.
    if (last < 0 || ::PressLoop(LoopSpan, std::clamp(a, 0, last)) != TLoopPress::SetA ||
        ::PressLoop(LoopSpan, std::clamp(b, 0, last)) != TLoopPress::SetB) {
        Parts.Form.ShowNote(LoopPressText(TLoopPress::NotAfterA, LoopSpan));
        // Cleared only after the note, whose text is made from the span; a lone A must not stay
        // behind.
        LoopSpan = TLoop{};
        return;
    }
    LoopTimes = times;
    LoopReturns = 0;
    // The jump comes before Auto is started, so that playing begins at A.
    Parts.Playback.GoToStep(LoopSpan.A);
    if (!Parts.Playback.AutoRunning())
        Parts.Playback.Auto();
}

// Keeps Auto inside the loop; it does nothing while Auto is not running or the span lacks an end.
void TStory::AtPause() {
    if (!LoopSpan.Set() || !Parts.Playback.AutoRunning())
        return;
    // Before A, Auto plays on into the loop; from B on, it starts again at A.
    const TPlayback::TPosition at = Parts.Playback.Position(false);
    if (at.Step < LoopSpan.A || LoopNextStep(LoopSpan, at.Step) != LoopSpan.A)
        return;
    // With two returns asked for, the first two arrivals at B raise LoopReturns to 1 and 2, and
    // the third stops Auto: the span is played three times. A LoopTimes of -1 never gets in here.
    if (LoopTimes >= 0 && LoopReturns >= LoopTimes) {
        // The bounded loop is over: Auto stops here, and the loop with it.
        LoopSpan = TLoop{};
        LoopTimes = -1;
        Parts.Playback.StopAutoPlay();
        return;
    }
    ++LoopReturns;
    Parts.Playback.GoToStep(LoopSpan.A);
}

// ---- the panel and the strip

void TStory::ShowPanel() {
    RefreshPanel();
    PanelWindow->Show();
    Timer->SetEnabled(true); // the lists it shows are made now, if they were not
}

// Adds ticks for matches, chapters and bookmarks, and the loop's span, scaled to the last step and
// the width. While the last step is unknown, and so below 0, there is no scale and nothing is
// added.
void TStory::AddToStrip(TStripState& strip, int width) {
    if (strip.Last < 0)
        return;
    auto ticks = [&](const std::vector<int>& steps, TColor color) {
        if (!steps.empty())
            strip.Marks.push_back({color, StripTicks(steps, strip.Last, width)});
    };
    // A list made for other lines is left out, as its steps are not this replay's.
    if (List && List->Lines() == Parts.State.Lines)
        ticks(List->Steps(), MatchTick);
    ticks(ChapterLog.Steps(), ChapterTick);
    std::vector<int> bookmarks;
    for (const TBookmark& bookmark : Marks.Bookmarks)
        if (bookmark.Step <= strip.Last)
            bookmarks.push_back(bookmark.Step);
    ticks(bookmarks, BookmarkTick);
    // A lies before B, so testing B against the last step covers both ends.
    if (LoopSpan.Set() && LoopSpan.B <= strip.Last) {
        strip.SpanFrom = StripX(LoopSpan.A, strip.Last, width);
        strip.SpanTo = StripX(LoopSpan.B, strip.Last, width);
        strip.SpanColor = LoopSpanColor;
    }
}
