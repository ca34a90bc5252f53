// The list of every match against F3 stepping through them, where each match lands on
// the screen against the cells the renderer draws, regular expressions and their
// errors, the rows' history of texts, the marks file and the A-B loop.
#include "support/RandomReplay.h"
#include "support/Recording.h"
#include "support/TestFiles.h"
#include "support/TextLogs.h"

#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "playback/History.h"
#include "playback/Loop.h"
#include "playback/Marks.h"
#include "playback/Matches.h"
#include "playback/Replay.h"
#include "screen/Panes.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace std::string_literals;

namespace {

// A replay opened as the commands open it (for F3), and its steps counted again on
// panes of the window's sizes that keep their cells (for what the screen shows).
struct TOpened {
    explicit TOpened(const std::string& text, const std::string& name = "list.bat") {
        recorded.Run("open=" + TempFile(name, text));
        TCellCanvas map(321, 320), side(305, 337), message(633, 33);
        ResetPanes(map, side, message);
        TLineRenderer renderer(TPanes{map, side, message});
        const TStringList& lines = Lines();
        std::int32_t line = FirstPlayLine;
        for (; line < lines.Count() && !IsPauseLine(lines[line]); ++line)
            renderer.RenderLine(lines[line]);
        TStepState opening;
        opening.Screen = {{map.Cells(), map.Font, map.Brush},
                          {side.Cells(), side.Font, side.Brush},
                          {message.Cells(), message.Font, message.Brush},
                          renderer.State};
        opening.Play.LineIndex = line;
        if (line < lines.Count())
            steps.Begin(recorded.State.Lines, opening);
    }
    TRecordedPlayback recorded;
    TSteps steps;
    TSteps& Steps() { return steps; }
    const TStringList& Lines() { return *recorded.State.Lines; }
};

std::vector<TMatch> EveryMatch(TOpened& opened, TSearchPattern pattern,
                               std::size_t pieceBytes = TMatchList::PieceBytes,
                               unsigned threads = 0, bool* timedOut = nullptr) {
    TMatchList list(pieceBytes, threads);
    list.Start(opened.Steps(), opened.recorded.State.Lines, std::move(pattern));
    list.Wait();
    if (timedOut)
        *timedOut = list.TimedOut();
    std::vector<TMatch> matches;
    for (std::size_t i = 0; i < list.Count(); ++i)
        matches.push_back(list.At(i));
    return matches;
}

// The steps F3 visits from the start, one press after another.
std::vector<int> F3Steps(TOpened& opened, const std::string& text) {
    TPlayback& playback = opened.recorded.Playback;
    std::vector<int> steps;
    // From the start, the opening's own lines too, as F3 goes on after the last match.
    const TPlayback::TFoundStep first = playback.FindFromEnd(text, false);
    if (!first || !playback.ShowFound(first))
        return steps;
    steps.push_back(playback.Position().Step);
    while (playback.Find(text))
        steps.push_back(opened.recorded.Playback.Position().Step);
    return steps;
}

std::vector<int> StepsOf(const std::vector<TMatch>& matches) {
    std::vector<int> steps;
    for (const TMatch& match : matches)
        if (steps.empty() || steps.back() != match.Step)
            steps.push_back(match.Step);
    return steps;
}

// The screen right after the match's line is played, on panes of the window's sizes.
struct TDrawn {
    TCellCanvas Map{321, 320}, Side{305, 337}, Message{633, 33};
};
void PlayThrough(TSteps& steps, const TStringList& lines, const TMatch& match, TDrawn& drawn) {
    TRenderState render;
    std::int32_t from = FirstPlayLine;
    ResetPanes(drawn.Map, drawn.Side, drawn.Message);
    if (match.Step > 0) {
        const TStepState before = steps.StateOf(match.Step - 1);
        drawn.Map.SetCells(before.Screen.Map.Cells);
        drawn.Side.SetCells(before.Screen.Side.Cells);
        drawn.Message.SetCells(before.Screen.Message.Cells);
        render = before.Screen.Render;
        render.AttrSet = 0;
        from = steps.LineOf(match.Step - 1).Line + 1;
    }
    TLineRenderer renderer({drawn.Map, drawn.Side, drawn.Message});
    renderer.State = render;
    for (std::int32_t line = from; line < match.Line; ++line)
        if (match.Step == 0 || !IsTimeLine(lines[line]))
            renderer.RenderLine(lines[line]);
    // The match's line up to the end of its piece: what comes after may draw over it.
    const std::string_view last = lines[match.Line];
    renderer.RenderLine(last.substr(0, last.find('\x1b', match.Offset)));
}

// The keys the cells at the place hold, a cell a byte.
std::vector<std::uint16_t> KeysAt(const TDrawn& drawn, const TMatchPlace& place) {
    const TCellGrid* grid = &drawn.Map.Cells();
    int x = place.Column - 2, y = place.Row - 2;
    if (place.Pane == mpSide)
        grid = &drawn.Side.Cells(), x = place.Column - 44, y = place.Row - 1;
    if (place.Pane == mpMessage)
        grid = &drawn.Message.Cells(), x = place.Column - 1, y = place.Row - 23;
    std::vector<std::uint16_t> keys;
    for (int i = 0; i < place.Cells; ++i) {
        if (x + i < 0 || y < 0 || x + i >= grid->Columns() || y >= grid->Rows())
            return {};
        keys.push_back(grid->At(x + i, y).Key);
    }
    return keys;
}

bool OnPane(const TMatchPlace& place) {
    switch (place.Pane) {
    case mpMap:
        return place.Row >= 2 && place.Row <= 21 && place.Column >= 2 && place.Column <= 41;
    case mpSide:
        return place.Row >= 1 && place.Row <= 21 && place.Column >= 44;
    case mpMessage:
        return place.Row == 23 || place.Row == 24;
    }
    return false;
}

std::vector<std::uint16_t> KeysOf(std::string_view text) {
    std::vector<std::uint16_t> keys;
    for (std::size_t at = 0; at < text.size();) {
        const TShiftJisChar c = ShiftJisCharAt(text, at);
        for (int i = 0; i < c.Bytes; ++i)
            keys.push_back(c.Key);
        at += static_cast<std::size_t>(c.Bytes);
    }
    return keys;
}

} // namespace

TEST(FindList, ListIsWhatF3VisitsAndEachMatchIsOnItsCells) {
    std::mt19937 random(2828);
    int matched = 0, offPane = 0;
    for (int round = 0; round < 40; ++round) {
        TOpened opened(RandomReplay(random, 60));
        for (const std::string& text :
             {std::string("@"), std::string("\x8c\x95"), std::string("..")}) {
            const std::vector<TMatch> matches = EveryMatch(opened, TSearchPattern::Text(text));
            ASSERT_EQ(StepsOf(matches), F3Steps(opened, text)) << "round " << round;
            for (const TMatch& match : matches) {
                TDrawn drawn;
                PlayThrough(opened.Steps(), opened.Lines(), match, drawn);
                const TMatchRow row = DescribeMatch(opened.Steps(), opened.Lines(), match);
                // Text drawn where an earlier line left the cursor is found wherever
                // that was, as Find finds it; what lands off its pane has no cells.
                if (!OnPane(row.Place)) {
                    ++offPane;
                    continue;
                }
                EXPECT_EQ(KeysAt(drawn, row.Place), KeysOf(text))
                    << "round " << round << " line " << match.Line << " "
                    << PaneName(row.Place.Pane) << " " << row.Place.Row << "," << row.Place.Column;
                ++matched;
            }
        }
    }
    EXPECT_GT(matched, 100);
    EXPECT_GT(offPane, 0); // the random replays do leave text off its pane
}

TEST(FindList, DemoMatchesAsTheyAreWritten) {
    TOpened opened(ReadFile(FixturePath("../../examples/demo.bat")), "demo.bat");
    const std::string text = ToShiftJis("回復の薬");
    const std::vector<TMatch> matches = EveryMatch(opened, TSearchPattern::Text(text));
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(StepsOf(matches), F3Steps(opened, text));
    const TMatchRow row = DescribeMatch(opened.Steps(), opened.Lines(), matches[0]);
    EXPECT_NE(row.Text.find("回復の薬"), std::string::npos) << row.Text;
    const std::string line = MatchLine(row);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
    EXPECT_EQ(line.rfind(std::to_string(row.Step) + "\t" + row.Time + "\t", 0), 0u) << line;
}

TEST(FindList, RegularExpressionsFindWhatTheTextDoes) {
    std::mt19937 random(99);
    for (int round = 0; round < 10; ++round) {
        TOpened opened(RandomReplay(random, 60));
        std::string error;
        std::optional<TSearchPattern> regex = TSearchPattern::Regex("@", error);
        ASSERT_TRUE(regex) << error;
        EXPECT_EQ(EveryMatch(opened, std::move(*regex)),
                  EveryMatch(opened, TSearchPattern::Text("@")));
        // A class of the text's characters, as Unicode: the sword's kanji.
        regex = TSearchPattern::Regex("[剣]", error);
        ASSERT_TRUE(regex) << error;
        EXPECT_EQ(EveryMatch(opened, std::move(*regex)),
                  EveryMatch(opened, TSearchPattern::Text("\x8c\x95")));
    }
}

TEST(FindList, BadRegularExpressionsAreErrorsAndBacktrackingIsStopped) {
    for (const char* bad : {"(", "[a-", "a{2,1}", "\\", "*"}) {
        std::string error;
        EXPECT_FALSE(TSearchPattern::Regex(bad, error)) << bad;
        EXPECT_NE(error.find("正規表現"), std::string::npos) << error;
    }
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    replay += "PAUSE\r\nECHO \x1b[23;1H\x1b[K" + std::string(40, 'a') + "!\r\nPAUSE\r\n";
    replay += "ECHO \x1b[23;1H\r\n";
    TOpened opened(replay);
    std::string error;
    std::optional<TSearchPattern> regex = TSearchPattern::Regex("(a+)+$", error);
    ASSERT_TRUE(regex);
    TMatchList list;
    list.Start(opened.Steps(), opened.recorded.State.Lines, std::move(*regex));
    list.Wait();
    EXPECT_TRUE(list.TimedOut());
    EXPECT_EQ(list.Count(), 0u);
}

// A pattern's mistake is told at the character at fault, or at its end when it ends too
// early, wherever ICU stopped reading.
TEST(FindList, RegularExpressionMistakesWhere) {
    const struct {
        const char* pattern;
        const char* place;
    } cases[] = {
        {"(ab", "(末尾)"},          {"F(", "(末尾)"},
        {"[ab", "(末尾)"},          {"a{2", "(末尾)"},
        {"\\", "(末尾)"},           {"(?<x", "(末尾)"},
        {"日本(", "(末尾)"},        {"*", "(1 文字目)"},
        {"a)", "(2 文字目)"},       {"abc)def", "(4 文字目)"},
        {"a|*", "(3 文字目)"},      {"x**", "(3 文字目)"},
        {"[z-a]", "(4 文字目)"},    {"?a", "(1 文字目)"},
        {"a{2,1}", "(6 文字目)"},   // the interval's }, read to the end
        {"a{2,1}bc", "(6 文字目)"}, // the same, with more after it
        {"a{2,1}?", "(6 文字目)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TSearchPattern::Regex(c.pattern, error)) << c.pattern;
        EXPECT_EQ(error.rfind(std::string("正規表現が正しくありません ") + c.place + ": ", 0), 0u)
            << c.pattern << ": " << error;
    }
    // A back reference to no group has no place of its own.
    std::string error;
    EXPECT_FALSE(TSearchPattern::Regex("\\2x", error));
    EXPECT_EQ(error.find("文字目"), std::string::npos) << error;
}

// A pattern's mistake is told in words, where ICU found it.
TEST(FindList, RegularExpressionMistakesInWords) {
    const struct {
        const char* pattern;
        const char* told;
    } cases[] = {
        {"ダメージ(を", "正規表現が正しくありません (末尾): 括弧 ( と ) の数が合っていません"},
        {"a)", "括弧 ( と ) の数が合っていません"},
        {"[ab", "[ を閉じる ] がありません"},
        {"\\", "\\ で始まる書き方"},
        {"*", "前に何もない *"},
        {"a{2", "回数の指定 {n,m} が正しくありません"},
        {"a{2,1}", "m が n より小さく"},
        {"(?<=a+)b", "後読み"},
        {"[z-a]", "文字の範囲"},
        {"\\2", "後方参照"},
        {"\\p{Foo}", "文字の種類"},
        {"\\N{NO SUCH NAME}", "正規表現が正しくありません: "}, // ICU knows no place
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TSearchPattern::Regex(c.pattern, error)) << c.pattern;
        EXPECT_NE(error.find(c.told), std::string::npos) << c.pattern << ": " << error;
        EXPECT_EQ(error.find("U_"), std::string::npos) << error;
    }
}

// Cut into pieces of a few lines each, searched on several threads, the list is the
// one a single piece gives: the same matches in the same order, and a regular
// expression stopped by its time limit keeps what came before and nothing after.
TEST(FindList, PiecesOnThreadsListWhatOnePieceDoes) {
    constexpr std::size_t Whole = std::size_t(1) << 40;
    std::mt19937 random(4242);
    for (int round = 0; round < 20; ++round) {
        TOpened opened(RandomReplay(random, 60));
        for (const std::string& text : {"@"s, "\x8c\x95"s, ".."s}) {
            const std::vector<TMatch> whole =
                EveryMatch(opened, TSearchPattern::Text(text), Whole, 1);
            for (const std::size_t bytes : {std::size_t(1), std::size_t(200)})
                EXPECT_EQ(EveryMatch(opened, TSearchPattern::Text(text), bytes, 4), whole)
                    << "round " << round << ", pieces of " << bytes;
        }
        std::string error;
        std::optional<TSearchPattern> one = TSearchPattern::Regex("[@k]", error),
                                      many = TSearchPattern::Regex("[@k]", error);
        ASSERT_TRUE(one && many) << error;
        EXPECT_EQ(EveryMatch(opened, std::move(*many), 1, 4),
                  EveryMatch(opened, std::move(*one), Whole, 1))
            << "round " << round;
    }
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    const std::string x = "ECHO \x1b[23;1H\x1b[Kx\r\nPAUSE\r\n";
    replay += x + x + "ECHO \x1b[23;1H\x1b[K" + std::string(40, 'a') + "!\r\nPAUSE\r\n" + x;
    replay += "ECHO \x1b[23;1H\r\n";
    TOpened opened(replay);
    for (const auto& [bytes, threads] : {std::pair<std::size_t, unsigned>{Whole, 1}, {1, 4}}) {
        std::string error;
        std::optional<TSearchPattern> regex = TSearchPattern::Regex("x|(a+)+$", error);
        ASSERT_TRUE(regex) << error;
        bool timedOut = false;
        const std::vector<TMatch> matches =
            EveryMatch(opened, std::move(*regex), bytes, threads, &timedOut);
        EXPECT_TRUE(timedOut) << "pieces of " << bytes;
        EXPECT_EQ(StepsOf(matches), (std::vector<int>{0, 1})) << "pieces of " << bytes;
    }
}

// The rows of a whole list described in order, played on from step to step, are the
// rows each match gives alone: matches of the opening, several in a step, steps near
// and far apart.
TEST(FindList, RowsDescribedInOrderAreEachRowAlone) {
    auto same = [](TOpened& opened, const std::string& text, const std::string& where) {
        const std::vector<TMatch> matches = EveryMatch(opened, TSearchPattern::Text(text));
        TMatchDescriber describer(opened.Steps());
        for (const TMatch& match : matches)
            EXPECT_EQ(MatchLine(describer.Describe(match)),
                      MatchLine(DescribeMatch(opened.Steps(), opened.Lines(), match)))
                << where << ", line " << match.Line;
        return matches.size();
    };
    std::mt19937 random(77);
    for (int round = 0; round < 10; ++round) {
        TOpened opened(RandomReplay(random, 60));
        for (const std::string& text : {"@"s, "\x8c\x95"s})
            same(opened, text, "round " + std::to_string(round));
    }
    // Z in the opening, twice at step 1, then at steps 100 and 101 and 300.
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    for (int step = 0; step <= 300; ++step) {
        replay += "ECHO \x1b[" + std::to_string(3 + step % 18) + ";2H" + std::to_string(step);
        if (step == 0 || step == 1 || step == 100 || step == 101 || step == 300)
            replay += "\x1b[23;1H\x1b[KZ " + std::to_string(step) + (step == 1 ? " Z" : "");
        replay += "\r\n";
        if (step % 7 == 0)
            replay += "ECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\n";
        replay += step < 300 ? "PAUSE\r\n" : "ECHO \x1b[23;1H\r\n";
    }
    TOpened opened(replay);
    EXPECT_EQ(same(opened, "Z", "near and far"), 6u);
}

TEST(FindList, NextAndPreviousAlongTheList) {
    TOpened opened(ReadFile(FixturePath("../../examples/demo.bat")), "demo.bat");
    TMatchList list;
    list.Start(opened.Steps(), opened.recorded.State.Lines, TSearchPattern::Text("\x81\x40"));
    list.Wait();
    ASSERT_GT(list.Count(), 2u);
    std::size_t later = 1;
    while (later < list.Count() && list.At(later).Step == list.At(0).Step)
        ++later;
    ASSERT_LT(later, list.Count());
    const TMatch second = list.At(later);
    EXPECT_EQ(list.At(static_cast<std::size_t>(list.FirstAfter(second.Step - 1))).Step,
              second.Step);
    EXPECT_LT(list.At(static_cast<std::size_t>(list.LastBefore(second.Step))).Step, second.Step);
    EXPECT_EQ(list.FirstAfter(list.At(list.Count() - 1).Step), -1);
    EXPECT_EQ(list.LastBefore(list.At(0).Step), -1);
}

// From a match, the next and the previous by their place in the lines, a line's further
// matches among them; backwards is told only once the list has come that far.
TEST(FindList, BesideAPlaceAsFarAsTheListHolds) {
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    replay += "ECHO \x1b[2;2Hx\r\nPAUSE\r\nECHO \x1b[3;2Hab ab\x1b[5;2Hab\r\nPAUSE\r\n"
              "ECHO \x1b[6;2Hab\r\nPAUSE\r\nECHO \x1b[23;1H\r\n";
    TOpened opened(replay);
    TMatchList list;
    list.HoldAt(2);
    list.Start(opened.Steps(), opened.recorded.State.Lines, TSearchPattern::Text("ab"));
    list.WaitPast(1, INT_MAX); // held there: the work waits
    const TMatch first = list.At(0), second = list.At(1);
    EXPECT_EQ(first.Line, second.Line);
    EXPECT_LT(first.Offset, second.Offset);
    EXPECT_EQ(list.After(first.Line, first.Offset), 1);
    EXPECT_EQ(list.After(second.Line, second.Offset), -1); // not listed yet
    EXPECT_EQ(list.Before(second.Line, second.Offset), 0);
    EXPECT_EQ(list.Before(second.Line + 2, 0), -1); // the list has not come that far
    EXPECT_EQ(list.IndexOf(second), 1);
    EXPECT_FALSE(list.Done());
    list.HoldAt(SIZE_MAX);
    list.Wait();
    ASSERT_EQ(list.Count(), 4u);
    const TMatch last = list.At(3);
    struct TCase {
        std::int32_t line;
        std::uint32_t offset;
        long long after, before;
    } cases[] = {
        {first.Line, first.Offset, 1, -1}, {second.Line, second.Offset, 2, 0},
        {second.Line, UINT32_MAX, 3, 2}, // past the whole line
        {second.Line, 0, 0, -1},           {last.Line, last.Offset, -1, 2},
        {last.Line + 1, 0, -1, 3},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(list.After(c.line, c.offset), c.after) << c.line << ":" << c.offset;
        EXPECT_EQ(list.Before(c.line, c.offset), c.before) << c.line << ":" << c.offset;
    }
    EXPECT_EQ(list.IndexOf(TMatch{last.Step, last.Line, last.Offset + 1, last.Size}), -1);
}

// A list that stopped before the end of the lines (here a regular expression timed out
// on a line) tells nothing of what lies past its end: Shift+F3 from there searches on
// rather than going back to the list's last match over one never listed.
TEST(FindList, APartListTellsNothingPastItsEnd) {
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    const std::string x = "ECHO \x1b[23;1H\x1b[Kx\r\nPAUSE\r\n";
    replay += x + x + "ECHO \x1b[23;1H\x1b[K" + std::string(40, 'a') + "!\r\nPAUSE\r\n" + x;
    replay += "ECHO \x1b[23;1H\r\n";
    TOpened opened(replay);
    std::string error;
    std::optional<TSearchPattern> regex = TSearchPattern::Regex("x|(a+)+$", error);
    ASSERT_TRUE(regex) << error;
    TMatchList list(TMatchList::PieceBytes, 1);
    list.Start(opened.Steps(), opened.recorded.State.Lines, std::move(*regex));
    list.Wait();
    ASSERT_TRUE(list.TimedOut());
    ASSERT_EQ(list.Count(), 2u);
    const TMatch second = list.At(1);
    EXPECT_EQ(list.Before(second.Line, second.Offset), 0); // within what it holds
    EXPECT_EQ(list.Before(opened.Lines().Count() - 1, 0), -1);
    EXPECT_EQ(list.After(second.Line, second.Offset), -1);
}

// Memory that runs out while the list is made, at its first piece or a later one, on one
// thread or several: what it holds then is told as a part, never as the whole list.
TEST(FindList, OutOfMemoryIsNoWholeList) {
    TOpened opened(ReadFile(FixturePath("../../examples/demo.bat")), "demo.bat");
    const std::vector<TMatch> whole = EveryMatch(opened, TSearchPattern::Text("\x81\x40"), 64, 4);
    ASSERT_GT(whole.size(), 10u);
    for (const int passes : {1, 3, TShortage::Always})
        for (const unsigned threads : {1u, 4u}) {
            TMatchList list(64, threads);
            {
                const TShortage shortage(TShortagePoint::MatchSearch, passes);
                list.Start(opened.Steps(), opened.recorded.State.Lines,
                           TSearchPattern::Text("\x81\x40"));
                list.Wait();
            }
            EXPECT_TRUE(list.Failed()) << passes << " passes, " << threads << " threads";
            EXPECT_LT(list.Count(), whole.size()) << passes << " passes, " << threads;
            list.Start(opened.Steps(), opened.recorded.State.Lines,
                       TSearchPattern::Text("\x81\x40"));
            list.Wait();
            EXPECT_FALSE(list.Failed()) << "made again";
            EXPECT_EQ(list.Count(), whole.size()) << "made again";
        }
}

// A list held while it is made lets go when it is stopped.
TEST(FindList, StoppedWhileHeld) {
    TOpened opened(ReadFile(FixturePath("../../examples/demo.bat")), "demo.bat");
    TMatchList list;
    list.HoldAt(1);
    list.Start(opened.Steps(), opened.recorded.State.Lines, TSearchPattern::Text("\x81\x40"));
    list.WaitPast(0, INT_MAX);
    list.Stop();
    EXPECT_TRUE(list.Done());
    EXPECT_EQ(list.Count(), 1u);
}

TEST(TextLog, ATextShownStepsInARowCountsOnce) {
    struct TCase {
        bool keep;
        std::vector<std::string> shown; // the row at steps 0, 1, ...
        std::vector<std::pair<int, std::string>> entries;
    };
    const TCase cases[] = {
        {false, {"a", "a", "b", "b", "a"}, {{0, "a"}, {2, "b"}, {4, "a"}}},
        {false, {"a", "", "a"}, {{0, "a"}, {2, "a"}}},
        {true, {"B1F", "", "B1F", "B2F", "B2F"}, {{0, "B1F"}, {3, "B2F"}}},
        {true, {"", "", ""}, {}},
    };
    for (const TCase& c : cases) {
        TTextLog log(1, c.keep);
        for (std::size_t step = 0; step < c.shown.size(); ++step)
            log.Add(static_cast<int>(step), 0, c.shown[step]);
        std::vector<std::pair<int, std::string>> entries;
        for (std::size_t i = 0; i < log.Size(); ++i)
            entries.emplace_back(log.Step(i), std::string(log.Text(i)));
        EXPECT_EQ(entries, c.entries);
    }
    // Two rows kept apart, the filter ignoring the case of ASCII letters.
    TTextLog log(2);
    log.Add(0, 0, "Hit");
    log.Add(0, 1, "miss");
    log.Add(1, 0, "Hit");
    log.Add(1, 1, "HIT again");
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_EQ(log.Filter("hit"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(log.Steps(), (std::vector<int>{0, 1}));
}

// What the rows showed, step by step, played on one thread from the opening.
std::vector<std::vector<std::string>> RowsOfEverySteps(TOpened& opened, std::vector<int> rows) {
    std::vector<std::vector<std::string>> shown;
    TStepPlayer player(opened.Steps().StateOf(0), opened.Steps().List());
    for (int step = 0; step <= opened.Steps().Last(); ++step) {
        if (step > 0)
            player.Step();
        std::vector<std::string> texts;
        for (const int row : rows)
            texts.push_back(row >= 23 ? ScreenRowText(player.Shown().Screen, row)
                                      : WatchedRowText(player.Shown().Screen, row));
        shown.push_back(texts);
    }
    return shown;
}

TEST(TextLog, HistoryAndChaptersInPiecesAreWhatEveryStepShowed) {
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        TOpened opened(round == 0 ? ReadFile(FixturePath("../../examples/demo.bat"))
                                  : RandomReplay(random, 400));
        const int watch = 1 + round % 25;
        const auto shown = RowsOfEverySteps(opened, {23, 24, watch});
        // Each text once while it stays; a message again after a blank step, a chapter
        // not.
        std::vector<std::tuple<int, int, std::string>> messages, chapters;
        std::string last[2], chapter;
        for (int step = 0; step < static_cast<int>(shown.size()); ++step) {
            for (int row = 0; row < 2; ++row) {
                const std::string& text =
                    shown[static_cast<std::size_t>(step)][static_cast<std::size_t>(row)];
                if (!text.empty() && text != last[row])
                    messages.emplace_back(step, row, text);
                last[row] = text;
            }
            const std::string& text = shown[static_cast<std::size_t>(step)][2];
            if (!text.empty() && text != chapter)
                chapters.emplace_back(step, 0, chapter = text);
        }
        // The history kept while the steps were counted.
        while (!opened.Steps().Complete())
            opened.Steps().WaitFor(opened.Steps().Last(), std::chrono::milliseconds(100));
        const std::shared_ptr<const TTextLog> counted = opened.Steps().MessageHistory();
        ASSERT_TRUE(counted) << "round " << round;
        EXPECT_EQ(EntriesOf(*counted), messages) << "round " << round;
        for (const int piece : {7, 50, 100000}) {
            TTextLog messageLog(2), chapterLog(1, true);
            ASSERT_TRUE(
                LogRows(opened.Steps(), &messageLog, watch, &chapterLog, nullptr, 4, piece));
            EXPECT_EQ(EntriesOf(messageLog), messages) << "round " << round << " piece " << piece;
            EXPECT_EQ(EntriesOf(chapterLog), chapters) << "round " << round << " piece " << piece;
        }
    }
}

// With no thread to be had, the match list and the rows' history are made all the same,
// on the calling thread.
TEST(TextLog, NoThreadToStart) {
    TOpened opened(ReadFile(FixturePath("../../examples/demo.bat")));
    TTextLog messages(2), chapters(1, true);
    ASSERT_TRUE(LogRows(opened.Steps(), &messages, 3, &chapters, nullptr, 4, 7));
    const std::vector<TMatch> matches = EveryMatch(opened, TSearchPattern::Text("\x82"));
    ASSERT_FALSE(matches.empty());
    const TShortage noThreads(TShortagePoint::ThreadStart);
    TTextLog alone(2), aloneChapters(1, true);
    ASSERT_TRUE(LogRows(opened.Steps(), &alone, 3, &aloneChapters, nullptr, 4, 7));
    EXPECT_EQ(EntriesOf(alone), EntriesOf(messages));
    EXPECT_EQ(EntriesOf(aloneChapters), EntriesOf(chapters));
    EXPECT_EQ(EveryMatch(opened, TSearchPattern::Text("\x82")), matches);
}

TEST(TextLog, ManyEntriesOfFewTextsHoldEachTextOnce) {
    TTextLog log(1);
    const std::string long1(60, 'x'), long2(60, 'y');
    for (int step = 0; step < 100000; ++step)
        log.Add(step, 0, step % 2 ? long1 : long2);
    EXPECT_EQ(log.Size(), 100000u);
    EXPECT_LT(log.Bytes(), 100000u * 16); // the entries, not 100,000 texts
}

TEST(ScreenRow, RowsAsCopyAsTextShowsThem) {
    TCellCanvas map(321, 320), side(305, 337), message(633, 33);
    ResetPanes(map, side, message);
    TLineRenderer renderer({map, side, message});
    renderer.RenderLine("ECHO \x1b[5;3H\x1b[33m\x83\x52x \x1b[5;44H\x1b[KB1F");
    renderer.RenderLine("ECHO \x1b[24;1H\x1b[K  hello  ");
    TScreenState screen{{map.Cells(), map.Font, map.Brush},
                        {side.Cells(), side.Font, side.Brush},
                        {message.Cells(), message.Font, message.Brush},
                        renderer.State};
    EXPECT_EQ(ScreenRowText(screen, 5), "コx" + std::string(38, ' ') + "B1F");
    EXPECT_EQ(ScreenRowText(screen, 24), "hello");
    EXPECT_EQ(ScreenRowText(screen, 23), "");
    EXPECT_EQ(ScreenRowText(screen, 6), "");
    EXPECT_EQ(ScreenRowText(screen, 5, 1u << spMap), "コx");
    EXPECT_EQ(WatchedRowText(screen, 5), "B1F");
    EXPECT_EQ(WatchedRowText(screen, 24), "hello");
}

TEST(Marks, ReadWhatItCanAndTellTheRest) {
    const std::string text = "# comment\n"s
                             "replay\t00ff\t40\n"
                             "watch\t3\n"
                             "12\tthe boss\n"
                             "oops\n"
                             "7\n"
                             "watch\t26\n"
                             "8\tbad \xff byte\n"
                             "9\tnul\0here\n"
                             "99999999999999999999999\tbig\n"
                             "12\treplaced\r\n"s;
    const TMarksRead read = ParseMarks(std::string_view(text.data(), text.size()));
    EXPECT_EQ(read.Marks.WatchRow, 3);
    EXPECT_EQ(read.Marks.Replay, 0xffu);
    EXPECT_EQ(read.Marks.LastStep, 40);
    EXPECT_EQ(read.Marks.Bookmarks, (std::vector<TBookmark>{{7, ""}, {12, "replaced"}}));
    std::vector<std::pair<TMarksProblem::TKind, long long>> problems;
    for (const TMarksProblem& p : read.Problems)
        problems.emplace_back(p.Kind, p.Line);
    EXPECT_EQ(problems, (std::vector<std::pair<TMarksProblem::TKind, long long>>{
                            {TMarksProblem::mpBadLine, 5},
                            {TMarksProblem::mpBadRow, 7},
                            {TMarksProblem::mpInvalidText, 8},
                            {TMarksProblem::mpControl, 9},
                            {TMarksProblem::mpBadLine, 10}}));
    const std::string note = MarksProblemsText(read, 2);
    EXPECT_NE(note.find("5 行目"), std::string::npos) << note;
    EXPECT_NE(note.find("ほかに 3 件"), std::string::npos) << note;
}

// A line that is no text is told by what is wrong with it: a control character by its
// code, whatever else the line holds, and only invalid UTF-8 as such.
TEST(Marks, TellsAControlCharacterApartFromInvalidUtf8) {
    const struct {
        std::string Line, Told;
    } cases[] = {
        {"7\tbad\x01"
         "ctl",
         "1 行目: 制御文字 (U+0001) があります"},
        {"7\tnul\0here"s, "1 行目: 制御文字 (U+0000) があります"},
        {"7\tdel\x7F", "1 行目: 制御文字 (U+007F) があります"},
        {"watch\x1B[2J", "1 行目: 制御文字 (U+001B) があります"},
        {"7\tbad \xff byte", "1 行目: UTF-8 のテキストではありません"},
        {"7\t\xff then \x01", "1 行目: UTF-8 のテキストではありません"},
        {"7\t\x01 then \xff", "1 行目: 制御文字 (U+0001) があります"},
        {"7\tnext\xC2\x85line", "1 行目: 制御文字 (U+0085) があります"},
        {"7\tc1 \xC2\x80 and \xC2\x9F", "1 行目: 制御文字 (U+0080) があります"},
    };
    for (const auto& c : cases) {
        const TMarksRead read = ParseMarks(c.Line + "\n8\tkept\n");
        EXPECT_EQ(MarksProblemsText(read), c.Told) << c.Line;
        EXPECT_EQ(read.Marks.Bookmarks, (std::vector<TBookmark>{{8, "kept"}})) << c.Line;
    }
    // A tab is no problem, in a note too; nor the characters just past C1's.
    EXPECT_TRUE(ParseMarks("7\ta\tb\n").Problems.empty());
    EXPECT_TRUE(ParseMarks("7\t\xC2\xA0\xC3\x85\n").Problems.empty());
    // A note with C1 controls is saved so that it reads back clean.
    TMarks marks;
    marks.Put({3, "a\xC2\x85"
                  "b\xC2\x9F"
                  "c\xC2\xA0"
                  "d"});
    const TMarksRead back = ParseMarks(FormatMarks(marks));
    EXPECT_TRUE(back.Problems.empty()) << MarksProblemsText(back);
    EXPECT_EQ(back.Marks.Bookmarks, (std::vector<TBookmark>{{3, "a b c\xC2\xA0"
                                                                "d"}}));
}

// A line that cannot be read is told by what is wrong with it; the rest are kept.
TEST(Marks, TellsWhatIsWrongWithALine) {
    const struct {
        std::string Line, Told;
    } cases[] = {
        {"foo", "1 行目: タブがありません (ステップ、タブ、メモの行です)"},
        {"x\tnote", "1 行目: ステップが数ではありません"},
        {"3a\tnote", "1 行目: ステップが数ではありません"},
        {"-1\tneg", "1 行目: ステップが負の数です"},
        {"99999999999999999999999\tbig", "1 行目: ステップが大きすぎます"},
        {"watch\tx", "1 行目: 行が数ではありません"},
        {"watch", "1 行目: 行が数ではありません"},
        {"watch\t0", "1 行目: 行は 1 から 25 までです"},
        {"watch\t-1", "1 行目: 行は 1 から 25 までです"},
        {"watch\t26", "1 行目: 行は 1 から 25 までです"},
        {"replay\t00ff", "1 行目: replay の行にはタブで分けた指紋と最後のステップが要ります"},
    };
    for (const auto& c : cases) {
        const TMarksRead read = ParseMarks(c.Line + "\n8\tkept\n");
        EXPECT_EQ(MarksProblemsText(read), c.Told) << c.Line;
        EXPECT_EQ(read.Marks.Bookmarks, (std::vector<TBookmark>{{8, "kept"}})) << c.Line;
        EXPECT_EQ(read.Marks.WatchRow, 0) << c.Line;
    }
}

TEST(Marks, SavedAndReadBackForItsReplayOnly) {
    TMarks marks;
    marks.Put({30, "second\tfloor\nlater"});
    marks.Put({4, "日本語のメモ"});
    marks.Put({50, ""});
    marks.WatchRow = 2;
    marks.Replay = 0x1234abcd5678ef90ULL;
    marks.LastStep = 60;
    const std::string path = TempFile("saved.marks", FormatMarks(marks));
    TMarksRead read;
    ASSERT_TRUE(LoadMarksFile(path, read));
    EXPECT_TRUE(read.Problems.empty());
    FitMarks(read, marks.Replay, 60);
    EXPECT_TRUE(read.Problems.empty());
    EXPECT_EQ(read.Marks.Bookmarks,
              (std::vector<TBookmark>{{4, "日本語のメモ"}, {30, "second floor later"}, {50, ""}}));
    EXPECT_EQ(read.Marks.WatchRow, 2);

    // Another replay: nothing of it is used.
    TMarksRead other;
    ASSERT_TRUE(LoadMarksFile(path, other));
    FitMarks(other, marks.Replay + 1, 60);
    EXPECT_TRUE(other.Marks.Bookmarks.empty());
    ASSERT_EQ(other.Problems.size(), 1u);
    EXPECT_EQ(other.Problems[0].Kind, TMarksProblem::mpOtherReplay);

    // Without a replay line, the steps past the end go and the rest stays.
    TMarksRead loose = ParseMarks("3\ta\n70\tb\n80\tc\n");
    FitMarks(loose, 7, 60);
    EXPECT_EQ(loose.Marks.Bookmarks, (std::vector<TBookmark>{{3, "a"}}));
    EXPECT_EQ(loose.ProblemCount, 2u);
    EXPECT_EQ(loose.Problems[0].Kind, TMarksProblem::mpPastEnd);

    EXPECT_EQ(MarksPathFor("/a/b/demo.bat"), "/a/b/demo.marks");
    EXPECT_EQ(MarksPathFor("/a.d/replay"), "/a.d/replay.marks");
    TMarksRead none;
    EXPECT_FALSE(LoadMarksFile(TempDir() + "/no such.marks", none));
    EXPECT_FALSE(LoadMarksFile(TempDir(), none));
}

TEST(Marks, HugeAndBinaryFilesKeepWhatWasRead) {
    std::string huge = "5\tfirst\n";
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(i * 37 % 256);
    while (huge.size() <= MostMarksBytes)
        huge += binary + "\n";
    huge += "6\tpast the limit\n";
    TMarksRead read;
    ASSERT_TRUE(LoadMarksFile(TempFile("huge.marks", huge), read));
    EXPECT_EQ(read.Marks.Bookmarks, (std::vector<TBookmark>{{5, "first"}}));
    EXPECT_EQ(read.Problems.size(), TMarksRead::MostProblems);
    EXPECT_GT(read.ProblemCount, 1000u);
    EXPECT_NE(MarksProblemsText(read).find("MiB"), std::string::npos);
}

TEST(Loop, SetAThenBThenClear) {
    TLoop loop;
    EXPECT_EQ(PressLoop(loop, 10), TLoopPress::SetA);
    EXPECT_EQ(PressLoop(loop, 10), TLoopPress::NotAfterA);
    EXPECT_EQ(PressLoop(loop, 3), TLoopPress::NotAfterA);
    EXPECT_FALSE(loop.Set());
    EXPECT_NE(LoopPressText(TLoopPress::NotAfterA, loop).find("10"), std::string::npos);
    EXPECT_EQ(PressLoop(loop, 14), TLoopPress::SetB);
    EXPECT_EQ(loop, (TLoop{10, 14}));
    // Auto along the loop comes back to A again and again.
    int step = 10, returns = 0;
    for (int shown = 0; shown < 500; ++shown) {
        step = LoopNextStep(loop, step);
        ASSERT_GE(step, 10);
        ASSERT_LE(step, 14);
        returns += step == 10;
    }
    EXPECT_EQ(returns, 100);
    EXPECT_EQ(LoopNextStep(loop, 20), 10); // a jump past B comes back
    EXPECT_EQ(PressLoop(loop, 12), TLoopPress::Cleared);
    EXPECT_EQ(loop, TLoop{});
    EXPECT_EQ(LoopNextStep(loop, 20), 21);
}

TEST(Steps, NeighbourMarksOfTwoLists) {
    const std::vector<int> chapters{3, 10, 20}, bookmarks{5, 10, 25};
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 0, false), 3);
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 3, false), 5);
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 10, false), 20);
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 25, false), -1);
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 25, true), 20);
    EXPECT_EQ(NeighbourStep(chapters, bookmarks, 3, true), -1);
    EXPECT_EQ(NeighbourStep({}, bookmarks, 11, true), 10);
}
