// Playback without a window: the line classes, the time label's text, and the commands
// as one table of scripts on a recording view (every effect on the world, in order, and
// the state left), then Open and Restart over files that change under them.
#include "support/Recording.h"
#include "support/TestFiles.h"

#include "playback/Replay.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) { return FixturePath("playback/" + name); }

// A replay file: 25 header lines, then the given lines ("\e" standing for the escape
// byte), joined with CR LF.
std::string ReplayFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (int i = 0; i < 25; ++i)
        bytes += "REM header " + std::to_string(i) + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    std::size_t at;
    while ((at = bytes.find("\\e")) != std::string::npos)
        bytes.replace(at, 2, "\x1b");
    return TempFile(name, bytes);
}

// The events of a first Open: the dialog, the reset, the four buttons on.
const std::vector<std::string> Opened = {"dialog", "reset", "time TIME: 0", "+step",
                                         "+skip",  "+auto", "+restart"};

struct TLineClassRow {
    const char* Name;
    std::string Line;
    bool Pause, End, Time, Boundary;
};

const std::vector<TLineClassRow> LineClassRows = {
    {"PAUSE", "PAUSE", true, false, false, false},
    {"ECHO PAUSE", "ECHO PAUSE", true, false, false, false},
    {"lower-case pause", "pause", false, false, false, false},
    {"end line", "ECHO \x1b[23;1H", false, true, false, false},
    {"end line, trailing blank", "ECHO \x1b[23;1H ", false, false, false, false},
    {"end line, lower-case echo", "echo \x1b[23;1H", false, false, false, false},
    {"time line", "ECHO \x1b[22;31HTIME: 5", false, false, true, true},
    {"time line after @", "@ECHO \x1b[22;31HTIME: 5", false, false, true, true},
    {"boundary, no time line", "ECHO \x1b[6;2HU\x1b[22;31H", false, false, false, true},
    {"column 32 is no boundary", "ECHO \x1b[22;32HTIME", false, false, false, false},
    {"pause on the time field", "ECHO \x1b[22;31HPAUSE", true, false, true, true},
    {"pause at the end after false starts", "PPAPAUSE", true, false, false, false},
    {"pause cut short", "PAUS", false, false, false, false},
    {"empty line", "", false, false, false, false},
    {"time line after a false start", "ECHO ECHO \x1b[22;31H", false, false, true, true},
};

struct TTimeTextRow {
    const char* Name;
    std::string Line, Text;
};

const std::vector<TTimeTextRow> TimeTextRows = {
    {"plain", "ECHO \x1b[22;31HTIME: 12", "TIME: 12"},
    {"colour first", "ECHO \x1b[22;31H\x1b[33mTIME: 12", "TIME: 12"},
    {"m in the text", "ECHO \x1b[22;31Htime 7", "e 7"},
    {"only the first m after H", "ECHO \x1b[22;31H\x1b[33mTIME: 3\x1b[m", "TIME: 3\x1b[m"},
    {"m before the escape counts", "mECHO \x1b[22;31HTIME: 5", ""},
    {"m right after H", "ECHO \x1b[22;31HmTIME: 5", ""},
    {"leading m skipped", "ECHO \x1b[22;31HmmTIME: 5m9", "9"},
    {"nothing after H", "ECHO \x1b[22;31H", ""},
    {"nothing after m", "ECHO \x1b[22;31H\x1b[33m", ""},
    {"no escape", "TIME: 5", ""},
    {"escapes in a row", "ECHO \x1b\x1b[22;31HTIME: 5", "TIME: 5"},
    {"H right after H", "ECHO \x1b[22;31HHOUR 2", "HOUR 2"},
    {"Shift-JIS text", "ECHO \x1b[22;31H\x8c\x6f\x89\xdf 12", "\x8c\x6f\x89\xdf 12"},
    {"at most 131 bytes", "ECHO \x1b[22;31H" + std::string(200, 'x'), std::string(131, 'x')},
};

// Each row: the replay after its 25 header lines, a script of actions ("open" opens that
// replay), every event in order ("OPENED" for the seven of a first Open), and the state
// left.
struct TCommandRow {
    const char* Name;
    std::vector<std::string> Replay;
    std::string Script;
    std::vector<std::string> Events;
    std::string State;
};

std::vector<TCommandRow> CommandRows() {
    const std::vector<std::string> twoPauses = {"ECHO \\e[2;2HA", "ECHO \\e[23;1H\\e[Kopening",
                                                "PAUSE",          "ECHO \\e[3;2HB",
                                                "PAUSE",          "PAUSE",
                                                "ECHO \\e[4;2HC", "PAUSE",
                                                "ECHO \\e[5;2HD", "ECHO \\e[23;1H"};
    const std::vector<std::string> end = {"ECHO \\e[2;2HA", "PAUSE", "ECHO \\e[3;2HB",
                                          "ECHO \\e[23;1H", "ECHO \\e[4;2HNEVER"};
    const std::vector<std::string> six = {"ECHO \\e[2;2HA", "PAUSE",          "ECHO \\e[3;2HB",
                                          "PAUSE",          "ECHO \\e[4;2HC", "PAUSE",
                                          "ECHO \\e[5;2HD", "PAUSE",          "ECHO \\e[23;1H"};
    return {
        // Nothing to do before the first Open: the buttons are off and the list empty.
        {"nothing before the first open",
         twoPauses,
         "step skip auto restart",
         {},
         "line 0 finished 0 attr 0 auto 0 buttons 0000 time TIME: 0"},
        // The header is never played: its PAUSE and time lines stay unseen.
        {"open plays the opening",
         twoPauses,
         "open",
         {"OPENED", "render ECHO \\e[2;2HA", "render ECHO \\e[23;1H\\e[Kopening"},
         "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        {"open cancelled changes nothing",
         {"PAUSE", "ECHO \\e[3;2HB", "PAUSE"},
         "open step cancel",
         {"OPENED", "clear", "render ECHO \\e[3;2HB", "dialog"},
         "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        // The opening renders a time line like any other: the label keeps "TIME: 0".
        {"time line in the opening is drawn",
         {"ECHO \\e[22;31HTIME: 5\\e[2;2HA", "PAUSE"},
         "open",
         {"OPENED", "render ECHO \\e[22;31HTIME: 5\\e[2;2HA"},
         "line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        {"step stops at each of two pauses",
         twoPauses,
         "open step step step",
         {"OPENED", "render ECHO \\e[2;2HA", "render ECHO \\e[23;1H\\e[Kopening", "clear",
          "render ECHO \\e[3;2HB", "clear", "clear", "render ECHO \\e[4;2HC"},
         "line 32 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        // Auto takes the second pause of a pair as an ordinary line: one wait for both.
        {"auto takes two pauses as one",
         {"PAUSE", "ECHO \\e[3;2HB", "PAUSE", "PAUSE", "ECHO \\e[4;2HC", "PAUSE", "ECHO \\e[23;1H"},
         "open auto",
         {"OPENED", "clear", "-step", "-skip", "-restart", "render ECHO \\e[3;2HB", "pause",
          "clear", "render PAUSE", "render ECHO \\e[4;2HC", "pause", "clear"},
         "line 31 finished 1 attr 0 auto 1 buttons 0010 time TIME: 0"},
        // Meeting the end line changes no button; the next press only blanks the message
        // pane and turns the playback buttons off (Auto's turns Restart back on).
        {"step meets the end line",
         end,
         "open step step",
         {"OPENED", "render ECHO \\e[2;2HA", "clear", "render ECHO \\e[3;2HB", "clear", "-step",
          "-skip", "-auto"},
         "line 29 finished 1 attr 0 auto 0 buttons 0001 time TIME: 0"},
        {"skip meets the end line",
         end,
         "open skip skip",
         {"OPENED", "render ECHO \\e[2;2HA", "clear", "render ECHO \\e[3;2HB", "clear", "-step",
          "-skip", "-auto"},
         "line 29 finished 1 attr 0 auto 0 buttons 0001 time TIME: 0"},
        {"auto meets the end line",
         end,
         "open auto auto",
         {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
          "render ECHO \\e[3;2HB", "clear", "-auto", "+restart"},
         "line 29 finished 1 attr 0 auto 1 buttons 0001 time TIME: 0"},
        // A time line sets the label and is neither drawn nor applied.
        {"step sets the time",
         {"PAUSE", "ECHO \\e[22;31H\\e[32mTIME: 7", "ECHO \\e[3;2HW", "PAUSE"},
         "open step",
         {"OPENED", "clear", "time TIME: 7", "render ECHO \\e[3;2HW"},
         "line 28 finished 0 attr 0 auto 0 buttons 1111 time TIME: 7"},
        // Skip blanks the message pane and resets the colours at each pause it passes,
        // renders the pause lines (drawing what they hold), and stops on the time line.
        {"skip passes pauses to the time line",
         {"PAUSE", "ECHO \\e[3;2H\\e[33mY", "PAUSE", "ECHO \\e[3;2HB PAUSE", "ECHO \\e[4;2HW",
          "ECHO \\e[22;31HTIME: 12", "ECHO \\e[5;2HV", "PAUSE"},
         "open skip",
         {"OPENED", "clear", "render ECHO \\e[3;2H\\e[33mY", "clear", "render PAUSE", "clear",
          "render ECHO \\e[3;2HB PAUSE", "render ECHO \\e[4;2HW", "time TIME: 12"},
         "line 30 finished 0 attr 0 auto 0 buttons 1111 time TIME: 12"},
        // From a time line Skip moves past it first; a boundary that is no time line
        // stops it unrendered, with the label as it was.
        {"skip from a time line to a boundary",
         {"PAUSE", "ECHO \\e[22;31HTIME: 12", "ECHO \\e[5;2HV", "ECHO \\e[6;2HU\\e[22;31H",
          "ECHO \\e[22;31HTIME: 20", "PAUSE"},
         "open skip skip skip",
         {"OPENED", "clear", "time TIME: 12", "clear", "render ECHO \\e[5;2HV", "clear",
          "time TIME: 20"},
         "line 29 finished 0 attr 0 auto 0 buttons 1111 time TIME: 20"},
        // The second press runs inside the first one's pause and plays exactly one more
        // step; both stop there.
        {"auto pressed twice",
         six,
         "open auto ^auto",
         {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
          "render ECHO \\e[3;2HB", "pause", "clear", "+step", "+skip", "+restart",
          "render ECHO \\e[4;2HC", "pause"},
         "line 30 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        // What Exit does: the running auto-play returns at the pause it came in.
        {"auto stopped from outside",
         six,
         "open auto ^stop",
         {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
          "render ECHO \\e[3;2HB", "pause"},
         "line 28 finished 0 attr 0 auto 0 buttons 0010 time TIME: 0"},
        // Reading past the last line stops the command with the index.
        {"step past the last line",
         {"PAUSE", "ECHO \\e[3;2HB"},
         "open step",
         {"OPENED", "clear", "render ECHO \\e[3;2HB",
          "error リストのインデックスが範囲を超えています (27)"},
         "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
        {"auto past the last line",
         {"PAUSE", "ECHO \\e[3;2HB"},
         "open auto",
         {"OPENED", "clear", "-step", "-skip", "-restart", "render ECHO \\e[3;2HB",
          "error リストのインデックスが範囲を超えています (27)"},
         "line 27 finished 0 attr 0 auto 1 buttons 0010 time TIME: 0"},
        {"no pause after line 25",
         {"ECHO \\e[2;2HA"},
         "open",
         {"OPENED", "render ECHO \\e[2;2HA", "error リストのインデックスが範囲を超えています (26)"},
         "line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"},
    };
}

} // namespace

TEST(Playback, LineClasses) {
    for (const TLineClassRow& row : LineClassRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(IsPauseLine(row.Line), row.Pause);
        EXPECT_EQ(IsEndLine(row.Line), row.End);
        EXPECT_EQ(IsTimeLine(row.Line), row.Time);
        EXPECT_EQ(IsTimeBoundary(row.Line), row.Boundary);
        // The class Step plays a line as, found in one call.
        EXPECT_EQ(KindOf(row.Line), row.Pause  ? TLineKind::Pause
                                    : row.End  ? TLineKind::End
                                    : row.Time ? TLineKind::Time
                                               : TLineKind::Drawn);
    }
}

TEST(Playback, TakeTimeText) {
    for (const TTimeTextRow& row : TimeTextRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TakeTimeText(row.Line), row.Text);
    }
}

TEST(Playback, Commands) {
    for (const TCommandRow& row : CommandRows()) {
        SCOPED_TRACE(row.Name);
        const std::string path = ReplayFile("commands.bat", row.Replay);
        std::istringstream words(row.Script);
        std::string script;
        for (std::string action; words >> action;)
            script += (script.empty() ? "" : " ") + (action == "open" ? "open=" + path : action);
        std::vector<std::string> expected;
        for (const std::string& event : row.Events) {
            if (event == "OPENED")
                expected.insert(expected.end(), Opened.begin(), Opened.end());
            else
                expected.push_back(event);
        }
        TRecordedPlayback playback;
        playback.Run(script);
        EXPECT_EQ(playback.View.Events, expected);
        EXPECT_EQ(playback.StateLine(), row.State);
    }
}

// Open inside auto-play loads the new replay; the running auto-play stops when control
// returns to it and reads nothing of the old list after that (the sanitizer build
// catches a read of the freed list).
TEST(Playback, OpenDuringAutoPlay) {
    TRecordedPlayback playback;
    playback.Run("open=" + Fixture("auto.bat") + " auto ^open=" + Fixture("other.bat"));
    const std::vector<std::string>& events = playback.View.Events;
    EXPECT_EQ(
        std::vector<std::string>(std::find(events.begin(), events.end(), "pause"), events.end()),
        (std::vector<std::string>{"pause", "dialog", "reset", "time TIME: 0", "+step", "+skip",
                                  "+restart", "render ECHO \\e[10;20HOTHER"}));
    EXPECT_EQ(playback.StateLine(), "line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
    EXPECT_EQ(playback.State.BatchFileName, Fixture("other.bat"));
}

// Restart reads the file again: an edited file shows as it now is; a deleted one leaves
// an empty list on which Step, Skip and Auto do nothing.
TEST(Playback, RestartReadsTheFileAgain) {
    const std::string path = TempFile("restart.bat", ReadFile(Fixture("end.bat")));
    TRecordedPlayback playback;
    playback.Run("open=" + path + " step");
    TempFile("restart.bat", ReadFile(Fixture("two_pauses.bat")));
    playback.View.Events.clear();
    playback.Run("restart");
    EXPECT_EQ(playback.View.Events,
              (std::vector<std::string>{"reset", "time TIME: 0", "render ECHO \\e[2;2HA",
                                        "render ECHO \\e[23;1H\\e[Kopening"}));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    playback.View.Events.clear();
    playback.Run("restart step skip auto");
    EXPECT_EQ(playback.View.Events,
              std::vector<std::string>{"error ファイル " + path + " は開けません"});
    EXPECT_EQ(playback.State.Lines->Count(), 0);
    EXPECT_EQ(playback.State.Play.LineIndex, 27);
}

// Open fails before the line list is touched: the old replay plays on.
TEST(Playback, OpenUnreadableFile) {
    TRecordedPlayback playback;
    const std::string missing = TempDir() + "/missing.bat";
    playback.Run("open=" + Fixture("auto.bat") + " step open=" + missing + " step");
    ASSERT_GE(playback.View.Events.size(), std::size_t(3));
    EXPECT_EQ(playback.View.Events[playback.View.Events.size() - 3],
              "error ファイル " + missing + " は開けません");
    EXPECT_EQ(playback.State.BatchFileName, missing);
    EXPECT_EQ(playback.State.Lines->Count(), 38);
    EXPECT_EQ(playback.State.Play.LineIndex, 30);
}

// The name of the replay shown follows the files read whole, not those asked for: a
// failed Open or Restart leaves it, a Restart that reads the file asked for takes it.
TEST(Playback, LoadedFileNameIsTheReplayRead) {
    TRecordedPlayback playback;
    const std::string later = TempDir() + "/later.bat";
    std::remove(later.c_str());
    playback.Run("open=" + Fixture("auto.bat") + " open=" + later);
    EXPECT_EQ(playback.State.BatchFileName, later);
    EXPECT_EQ(playback.State.LoadedFileName, Fixture("auto.bat"));
    playback.Run("restart");
    EXPECT_EQ(playback.State.LoadedFileName, Fixture("auto.bat"));
    TempFile("later.bat", ReadFile(Fixture("end.bat")));
    playback.Run("restart");
    EXPECT_EQ(playback.State.LoadedFileName, later);
}
