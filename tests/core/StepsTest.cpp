// The steps found in the background, without a window: cut into pieces and joined, every
// step's state is cell for cell the one Step presses play on one thread, whatever the
// cut; and opening, restarting and dropping replays while the work starts and ends
// leaks nothing and races nothing (the core's tests also run under ThreadSanitizer).
#include "support/RandomReplay.h"
#include "support/Recording.h"
#include "support/TestFiles.h"
#include "support/TextLogs.h"

#include "base/Background.h"
#include "base/CellCanvas.h"
#include "base/Shortage.h"
#include "base/StringList.h"
#include "base/Types.h"
#include "playback/Replay.h"
#include "playback/Steps.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"
#include "support/StepsProbe.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define TLM_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TLM_LEAK_CHECKS 1
#endif
#endif
#if defined(TLM_LEAK_CHECKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The opening screen as Open shows it, on panes of the window's sizes that keep cells.
std::optional<TStepState> Opening(const TStringList& lines, const TRenderState& cursor) {
    TCellCanvas map(321, 320), side(305, 337), message(633, 33);
    ResetPanes(map, side, message);
    TLineRenderer renderer(TPanes{map, side, message});
    renderer.State = cursor;
    renderer.State.AttrSet = 0;
    std::int32_t line = FirstPlayLine;
    for (; line < lines.Count() && !IsPauseLine(lines[line]); ++line)
        renderer.RenderLine(lines[line]);
    if (line >= lines.Count())
        return std::nullopt;
    TStepState state;
    state.Screen = {{map.Cells(), map.Font, map.Brush},
                    {side.Cells(), side.Font, side.Brush},
                    {message.Cells(), message.Font, message.Brush},
                    renderer.State};
    state.Play.LineIndex = line;
    return state;
}

bool Same(const TStepState& a, const TStepState& b) {
    return a.Screen == b.Screen && a.Play.LineIndex == b.Play.LineIndex &&
           a.Play.Finished == b.Play.Finished && a.Play.TimeLine == b.Play.TimeLine &&
           a.Play.TimeCaption == b.Play.TimeCaption;
}

std::string Differs(const TStepState& a, const TStepState& b) {
    if (!(a.Screen.Map == b.Screen.Map))
        return "map";
    if (!(a.Screen.Side == b.Screen.Side))
        return "side";
    if (!(a.Screen.Message == b.Screen.Message))
        return "message";
    if (a.Screen.Render != b.Screen.Render)
        return "renderer";
    return "play: line " + std::to_string(a.Play.LineIndex) + "/" +
           std::to_string(b.Play.LineIndex) + " time " + std::to_string(a.Play.TimeLine) + "/" +
           std::to_string(b.Play.TimeLine);
}

std::shared_ptr<TStringList> ListOf(const std::string& text) {
    auto lines = std::make_shared<TStringList>();
    lines->SetText(text);
    return lines;
}

// Every step as Step presses on one thread play it, from the opening.
std::vector<TStepState> Played(const std::shared_ptr<TStringList>& lines,
                               const TStepState& opening) {
    std::vector<TStepState> steps{opening};
    TStepPlayer player(opening, lines);
    for (;;) {
        TStepState last = player.Shown();
        if (last.Play.Finished == 1)
            break;
        try {
            player.Step();
        } catch (const std::exception&) {
            break; // past the last line: no further step
        }
        steps.push_back(player.Shown());
    }
    return steps;
}

// A replay of the given steps, each its lines ended by a pause, after 25 lines that draw
// nothing and the opening (up to its pause); the last line puts the cursor under the map.
std::string StepsReplay(const std::string& opening, int count,
                        const std::function<std::string(int step)>& step) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    text += opening + "PAUSE\r\n";
    for (int i = 0; i < count; ++i)
        text += step(i) + "PAUSE\r\n";
    return text + "ECHO \x1b[23;1H\r\n";
}

void WaitUntilOver(TSteps& steps) {
    while (!TStepsProbe::Complete(steps))
        steps.WaitFor(steps.Last(), std::chrono::milliseconds(100));
}

// The replay's steps counted in so many pieces, snapshots close together, to the end.
void CountInPieces(TSteps& steps, const std::shared_ptr<TStringList>& lines,
                   const TStepState& opening, int pieces) {
    TStepsProbe::Cut(steps, pieces, 1, 5, 100, 1e4);
    steps.Begin(lines, opening);
    WaitUntilOver(steps);
    ASSERT_EQ(TStepsProbe::Pieces(steps), pieces);
}

} // namespace

namespace {

// How the replays are made into lines: cut from memory, or loaded as Open loads them,
// each line's kind tagged as it is placed, in reads small enough that its chunks and
// their edges fall anywhere among the lines.
enum class TLoad { Memory, Tagged };

std::shared_ptr<TStringList> LoadedList(const std::string& text, TLoad load, std::mt19937& random) {
    if (load == TLoad::Memory)
        return ListOf(text);
    auto lines = std::make_shared<TStringList>();
    lines->LoadFromFile(TempFile("tagged.bat", text), 1 + random() % 64, KindTag);
    EXPECT_TRUE(lines->TagsBy(KindTag));
    return lines;
}

void CheckPiecesJoined(int threads, int replays, int mostPieces = 9, TLoad load = TLoad::Memory) {
    std::mt19937 random(20270118);
    TSteps::TOptions options;
    options.Threads = threads;
    TSteps steps(options);
    int cut = 0;
    for (int replay = 0; replay < replays; ++replay) {
        const std::shared_ptr<TStringList> lines = LoadedList(RandomReplay(random), load, random);
        TRenderState cursor;
        cursor.CursorX = int(random() % 50) - 5;
        cursor.CursorY = int(random() % 30) - 5;
        cursor.SideColumn = int(random() % 20);
        const std::optional<TStepState> opening = Opening(*lines, cursor);
        if (!opening)
            continue;
        const std::vector<TStepState> played = Played(lines, *opening);
        // Snapshots close together and room for them, or as little room as the bound
        // gives, so that the joins and the thinning both come.
        const int pieces = 1 + int(random() % unsigned(mostPieces));
        const bool roomy = random() % 4 != 0;
        TStepsProbe::Cut(steps, pieces, 1 + random() % 600, 1 + int(random() % 6),
                         1 + int(random() % 20), roomy ? 1e4 : 0.5 + 20.0 * (random() % 8));
        steps.Begin(lines, *opening);
        cut += TStepsProbe::Pieces(steps) > 1;
        ASSERT_EQ(steps.Last(), int(played.size()) - 1);
        // Some jumps while the work is under way, then every step once it is over.
        for (int i = 0; i < 3; ++i) {
            const int step = int(random() % played.size());
            ASSERT_TRUE(Same(steps.StateOf(step), played[std::size_t(step)]))
                << "replay " << replay << ", early step " << step;
        }
        WaitUntilOver(steps);
        ASSERT_EQ(steps.Reachable(), steps.Last());
        // The message history kept while counting: what the rows showed at every step.
        const std::shared_ptr<const TTextLog> history = steps.MessageHistory();
        ASSERT_TRUE(history) << "replay " << replay;
        ASSERT_EQ(EntriesOf(*history), MessagesShown(played))
            << "replay " << replay << " in " << TStepsProbe::Pieces(steps) << " pieces";
        for (std::size_t step = 0; step < played.size(); ++step) {
            const TStepState state = steps.StateOf(int(step));
            ASSERT_TRUE(Same(state, played[step]))
                << "replay " << replay << " in " << TStepsProbe::Pieces(steps) << " pieces, step "
                << step << ": " << Differs(state, played[step]);
            ASSERT_EQ(steps.LineOf(int(step)).Line, played[step].Play.LineIndex);
            ASSERT_EQ(steps.LineOf(int(step)).TimeLine, played[step].Play.TimeLine);
        }
    }
    EXPECT_GT(cut, replays / 2) << "most replays were cut into pieces";
}

} // namespace

// The property: whatever the cut, every step's state is the one played on one thread,
// and so is the index; every step is reachable once the work is over. With threads
// enough for every piece, and with fewer, each playing several pieces.
TEST(Steps, PiecesJoinedAreThePlayedSteps) {
    {
        SCOPED_TRACE("a thread a core");
        CheckPiecesJoined(0, 120);
    }
    {
        SCOPED_TRACE("two threads");
        CheckPiecesJoined(2, 16);
    }
    {
        // Many more pieces than threads, each taken by whichever thread is free next, and
        // joined in order whichever finishes first.
        SCOPED_TRACE("many small pieces");
        CheckPiecesJoined(3, 24, 64);
    }
    {
        SCOPED_TRACE("lines tagged as they were loaded");
        CheckPiecesJoined(0, 40, 9, TLoad::Tagged);
    }
}

// A replay whose steps never place the cursor: every piece is played again from the
// true state, and still gives the steps played.
TEST(Steps, PiecesThatNeverPlaceTheCursor) {
    const std::shared_ptr<TStringList> lines =
        ListOf(StepsReplay("ECHO \x1b[3;5Hstart\r\n", 300, [](int step) {
            return "ECHO \x1b[3" + std::to_string(step % 8) + "mx" + std::to_string(step) +
                   "\r\nECHO \x1b[K" + std::to_string(step) + "\r\n";
        }));
    const TStepState opening = *Opening(*lines, TRenderState{});
    const std::vector<TStepState> played = Played(lines, opening);
    TSteps steps;
    TStepsProbe::Cut(steps, 6, 1, 5, 100, 1e4);
    steps.Begin(lines, opening);
    WaitUntilOver(steps);
    ASSERT_EQ(TStepsProbe::Pieces(steps), 6);
    for (std::size_t step = 0; step < played.size(); ++step)
        ASSERT_TRUE(Same(steps.StateOf(int(step)), played[step])) << "step " << step;
}

// Pieces that never place the cursor and end on a step that draws nothing (every other
// step draws text, so each cut ends on one of either kind somewhere): at every cut, each
// step is the one played on one thread.
TEST(Steps, PiecesEndingOnAStepWithoutText) {
    for (int empty : {0, 1}) {
        const std::shared_ptr<TStringList> lines =
            ListOf(StepsReplay("ECHO \x1b[3;5Hstart\r\n", 300, [empty](int step) {
                return step % 2 == empty ? std::string()
                                         : "ECHO \x1b[3" + std::to_string(step % 8) + "mx" +
                                               std::to_string(step) + "\r\n";
            }));
        const TStepState opening = *Opening(*lines, TRenderState{});
        const std::vector<TStepState> played = Played(lines, opening);
        for (int pieces : {5, 9, 13, 17}) {
            TSteps steps;
            CountInPieces(steps, lines, opening, pieces);
            for (std::size_t step = 0; step < played.size(); ++step)
                ASSERT_TRUE(Same(steps.StateOf(int(step)), played[step]))
                    << pieces << " pieces, empty steps " << empty << ", step " << step;
        }
    }
}

// A message shown step after step, drawn now on the row the cursor was left on (a step a
// piece plays again from the true state when it starts the piece), now after a position:
// the history holds it once, whatever the cut, however each piece begins.
TEST(Steps, AMessageKeptAcrossPieces) {
    const std::shared_ptr<TStringList> lines =
        ListOf(StepsReplay("ECHO \x1b[23;1H\x1b[Khello\r\n", 300, [](int step) {
            return step % 3 == 1 ? "ECHO \x1b[Khello\r\n" : "ECHO \x1b[23;1H\x1b[Khello\r\n";
        }));
    const TStepState opening = *Opening(*lines, TRenderState{});
    const TLogEntries shown = MessagesShown(Played(lines, opening));
    ASSERT_EQ(shown, (TLogEntries{{0, 0, "hello"}}));
    for (int pieces : {5, 9, 13, 17}) {
        TSteps steps;
        CountInPieces(steps, lines, opening, pieces);
        ASSERT_TRUE(steps.MessageHistory());
        EXPECT_EQ(EntriesOf(*steps.MessageHistory()), shown) << pieces << " pieces";
    }
}

// A new message at every step, more than a piece keeps the cells of to look texts up
// by: each of them once, in order.
TEST(Steps, ManyMessagesEachNew) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 6000, [](int step) {
        return "ECHO \x1b[23;1H\x1b[Kgold " + std::to_string(step) + "\r\n";
    }));
    const TStepState opening = *Opening(*lines, TRenderState{});
    const TLogEntries shown = MessagesShown(Played(lines, opening));
    ASSERT_EQ(shown.size(), 6000u);
    TSteps steps;
    CountInPieces(steps, lines, opening, 3);
    ASSERT_TRUE(steps.MessageHistory());
    EXPECT_EQ(EntriesOf(*steps.MessageHistory()), shown);
}

// Pieces of equal steps but the last ones, which shrink to the very last: a thread held
// up at the end holds the work up by a small piece at most.
TEST(Steps, LastPiecesSmaller) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 8000, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";2H*\r\n";
    }));
    // Four threads, 40 pieces: the last eight (two a thread) shrink.
    TSteps steps(TSteps::TOptions{4, 40, 1});
    steps.Begin(lines, *Opening(*lines, TRenderState{}));
    WaitUntilOver(steps);
    std::vector<int> starts = steps.Figures().PieceStarts;
    ASSERT_EQ(starts.size(), 40u);
    starts.push_back(steps.Last());
    std::vector<int> sizes;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        sizes.push_back(starts[i + 1] - starts[i]);
    const int full = sizes[10];
    for (std::size_t i = 1; i < 32; ++i)
        EXPECT_NEAR(sizes[i], full, 2) << "piece " << i;
    for (std::size_t i = 32; i < 40; ++i) {
        EXPECT_LT(sizes[i], sizes[i - 1]) << "piece " << i;
        EXPECT_NEAR(sizes[i], full * double(40 - i) / 9, 2) << "piece " << i;
    }
}

// Steps reachable grow from the opening to the last, never past what is found; a
// waiter for a step gets it once the work passed it.
TEST(Steps, ReachableSteps) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 20000, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" + std::to_string(2 + step % 39) +
               "H*\r\n";
    }));
    TSteps steps;
    ASSERT_EQ(steps.Reachable(), -1);
    TStepsProbe::Hold(steps, true);
    steps.Begin(lines, *Opening(*lines, TRenderState{}));
    // Still counting, and nothing passed but the opening while held.
    ASSERT_EQ(steps.Reachable(), -1);
    ASSERT_TRUE(steps.Ready(0) && !steps.Ready(1));
    ASSERT_TRUE(!steps.WaitFor(20001, std::chrono::milliseconds(1)));
    TStepsProbe::Hold(steps, false);
    ASSERT_TRUE(steps.WaitFor(20001, std::chrono::hours(1)));
    ASSERT_EQ(steps.Reachable(), 20001); // the end line is the last step
    ASSERT_EQ(steps.Last(), 20001);
    steps.Clear();
    ASSERT_EQ(steps.Reachable(), -1);
}

// A waiter told of progress (the window's event loop, asleep) hears of its step once the
// work passes it, before the work ends; and of the index, and of the end.
TEST(Steps, WaitersAreToldOfProgress) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 2000, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";2H*\r\n";
    }));
    // One thread, two pieces: the second is played only after the first is joined.
    TSteps steps(TSteps::TOptions{1, 2, 1});
    struct TTold {
        bool Index, Step, Ended;
    };
    std::vector<TTold> told; // what could be seen at each call, on the work's thread
    constexpr int Wanted = 100;
    steps.OnProgress([&] {
        told.push_back({steps.Reachable() >= 0, steps.Ready(Wanted), TStepsProbe::Complete(steps)});
    });
    TStepsProbe::Hold(steps, true);
    steps.Begin(lines, *Opening(*lines, TRenderState{}));
    ASSERT_FALSE(steps.WaitFor(Wanted, std::chrono::milliseconds(0))); // says what it wants
    TStepsProbe::Hold(steps, false);
    WaitUntilOver(steps);
    steps.OnProgress(nullptr);
    ASSERT_EQ(TStepsProbe::Pieces(steps), 2);
    const auto seen = [&told](auto what) { return std::any_of(told.begin(), told.end(), what); };
    EXPECT_TRUE(seen([](const TTold& t) { return t.Index; }));
    EXPECT_TRUE(seen([](const TTold& t) { return t.Step && !t.Ended; }))
        << "the waiter for step " << Wanted << " heard of it only at the end";
    EXPECT_TRUE(seen([](const TTold& t) { return t.Ended; }));
}

// Waking the waiters may fail (the window's loop is short of memory for its event): the
// work goes on to every step all the same, and the steps stop when asked, never waiting
// for a worker that left its task without saying so.
TEST(Steps, AWakeThatFails) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 2000, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";2H*\r\n";
    }));
    TSteps steps(TSteps::TOptions{1, 2, 1});
    steps.OnProgress([] { throw std::bad_alloc(); });
    steps.Begin(lines, *Opening(*lines, TRenderState{}));
    WaitUntilOver(steps);
    EXPECT_EQ(steps.Reachable(), steps.Last());
    steps.Clear();
    EXPECT_EQ(steps.Reachable(), -1);
}

// A waiter is told exactly when Reachable() reaches its step, not a step or a piece
// later: a step inside the first piece (reached step by step), and the last step of the
// second (reached when that piece is joined).
TEST(Steps, WaitersAreToldExactly) {
    const std::shared_ptr<TStringList> lines = ListOf(StepsReplay("", 900, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";2H*\r\n";
    }));
    const TStepState opening = *Opening(*lines, TRenderState{});
    for (int which : {0, 1}) {
        // One thread, three pieces: each played only after the one before is joined.
        TSteps steps(TSteps::TOptions{1, 3, 1});
        TStepsProbe::HoldPlay(steps, true);
        steps.Begin(lines, opening);
        ASSERT_EQ(steps.Last(), 901);
        const std::vector<int> starts = steps.Figures().PieceStarts;
        ASSERT_EQ(starts.size(), 3u);
        const int wanted = which == 0 ? starts[1] / 2 : starts[2];
        std::vector<int> told; // Reachable() at each call once the step is ready
        steps.OnProgress([&] {
            if (steps.Ready(wanted))
                told.push_back(steps.Reachable());
        });
        ASSERT_FALSE(steps.WaitFor(wanted, std::chrono::milliseconds(0)));
        TStepsProbe::HoldPlay(steps, false);
        WaitUntilOver(steps);
        steps.OnProgress(nullptr);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), wanted) << (which == 0 ? "in the first piece" : "second's last");
    }
}

namespace {

// A replay of 600 steps, each placing its text and changing the time now and then.
std::shared_ptr<TStringList> TimedReplay() {
    return ListOf(StepsReplay("", 600, [](int step) {
        return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" + std::to_string(2 + step % 30) +
               "H\x1b[3" + std::to_string(step % 8) + "m" + std::to_string(step) +
               "\r\nECHO \x1b[22;31HTIME: " + std::to_string(step / 7) + "\r\n";
    }));
}

} // namespace

// The machine running out of memory on a worker (the index, a piece played, a join) is
// never taken for the end of the replay: once, the work is done again with less and
// every step is right; every time, the work stops short and says so, the replay as long
// as it is and every step it reached right.
TEST(Steps, RunningOutOfMemory) {
    const std::shared_ptr<TStringList> lines = TimedReplay();
    const TStepState opening = *Opening(*lines, TRenderState{});
    const std::vector<TStepState> played = Played(lines, opening);
    const int last = int(played.size()) - 1;
    struct TCase {
        TShortagePoint Point;
        int Passes;
        bool Short; // still short after doing it again with less
        bool IndexLost;
    };
    const TCase cases[] = {
        {TShortagePoint::StepIndex, 1, false, false},
        {TShortagePoint::StepPlay, 1, false, false},
        {TShortagePoint::StepPlay, 2, true, false},
        {TShortagePoint::StepJoin, 1, false, false},
        {TShortagePoint::StepJoin, 2, true, false},
        {TShortagePoint::StepIndex, TShortage::Always, true, true},
        {TShortagePoint::StepPlay, TShortage::Always, true, false},
    };
    for (const TCase& c : cases) {
        // -1: no thread to be had, the steps counted by whoever waits.
        for (int threads : {0, 1, -1}) {
            // A second pass short must come to the work done again: one thread in turn.
            if (c.Passes == 2 && threads == 0)
                continue;
            SCOPED_TRACE("point " + std::to_string(int(c.Point)) + ", passes " +
                         std::to_string(c.Passes) + ", threads " + std::to_string(threads));
            std::optional<TShortage> noThreads;
            if (threads < 0)
                noThreads.emplace(TShortagePoint::ThreadStart);
            TSteps steps(TSteps::TOptions{std::max(threads, 0)});
            TStepsProbe::Cut(steps, 4, 1, 5, 100, 1e4);
            TShortage shortage(c.Point, c.Passes);
            steps.Begin(lines, opening);
            WaitUntilOver(steps);
            EXPECT_EQ(steps.RanShort(), c.Short);
            EXPECT_EQ(steps.Loaded(), !c.IndexLost);
            if (c.IndexLost) {
                EXPECT_EQ(steps.Last(), -1);
                EXPECT_EQ(steps.Reachable(), -1);
                continue;
            }
            // Never a shorter replay: the last step is the last there is, reached or not.
            ASSERT_EQ(steps.Last(), last);
            const int reached = steps.Reachable();
            if (!c.Short) {
                EXPECT_EQ(reached, last);
            }
            for (int step = 0; step <= reached; ++step)
                ASSERT_TRUE(Same(steps.StateOf(step), played[std::size_t(step)]))
                    << "step " << step << ": "
                    << Differs(steps.StateOf(step), played[std::size_t(step)]);
            EXPECT_EQ(steps.Ready(reached + 1), false);
        }
    }
}

// Through the commands: short of memory every time, a jump past the steps reached says
// so ("メモリが足りません") and lands nowhere, one within them lands; the replay still
// plays. Once only, the jump to the last step lands on it.
TEST(Steps, RunningOutOfMemoryThroughTheCommands) {
    const std::string path =
        TempFile("short.bat", StepsReplay("", 600, [](int step) {
                     return "ECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\n";
                 }));
    for (TShortagePoint point : {TShortagePoint::StepIndex, TShortagePoint::StepPlay}) {
        for (int passes : {1, TShortage::Always}) {
            SCOPED_TRACE("point " + std::to_string(int(point)) + ", passes " +
                         std::to_string(passes));
            TRecordedPlayback viewer;
            TStepsProbe::Cut(viewer.Playback.Steps(), 4, 1);
            TShortage shortage(point, passes);
            viewer.Playback.OpenFile(path);
            if (passes == 1) {
                viewer.Playback.GoToLast();
                EXPECT_EQ(viewer.View.Caption, "TIME: 599");
                continue;
            }
            try {
                viewer.Playback.GoToLast();
                FAIL() << "no error";
            } catch (const Exception& error) {
                EXPECT_STREQ(error.what(), "メモリが足りません");
            }
            EXPECT_EQ(viewer.View.Caption, "TIME: 0");
            viewer.Playback.Step();
            viewer.Playback.Step();
            EXPECT_EQ(viewer.View.Caption, "TIME: 1");
            if (point == TShortagePoint::StepPlay) {
                viewer.Playback.GoToStep(0);
                EXPECT_EQ(viewer.View.Caption, "TIME: 0");
            }
        }
    }
}

// With no thread to be had, the steps are found all the same, on the caller's thread:
// Begin counts none, a state waited for is counted as far as it needs, and the rest a
// slice at a time.
TEST(Steps, NoThreadToStart) {
    const std::shared_ptr<TStringList> lines = TimedReplay();
    const TStepState opening = *Opening(*lines, TRenderState{});
    const std::vector<TStepState> played = Played(lines, opening);
    const int last = int(played.size()) - 1;
    TShortage noThreads(TShortagePoint::ThreadStart);
    TSteps steps;
    TStepsProbe::Cut(steps, 4, 1, 5, 100, 1e4);
    steps.Begin(lines, opening);
    ASSERT_TRUE(steps.Sliced());
    ASSERT_FALSE(TStepsProbe::Complete(steps));
    ASSERT_FALSE(steps.IndexReady());
    ASSERT_TRUE(Same(steps.StateOf(last / 2), played[std::size_t(last / 2)]));
    ASSERT_GE(steps.Reachable(), last / 2);
    while (steps.WorkSlice(std::chrono::microseconds(1)))
        ;
    ASSERT_TRUE(TStepsProbe::Complete(steps));
    ASSERT_EQ(steps.Reachable(), last);
    for (std::size_t step = 0; step < played.size(); ++step)
        ASSERT_TRUE(Same(steps.StateOf(int(step)), played[step])) << "step " << step;
    // A second replay begun, the first one's memory freed here too; the last step waited
    // for counts every one.
    steps.Begin(lines, opening);
    EXPECT_TRUE(Same(steps.StateOf(last), played.back()));
    EXPECT_FALSE(steps.WorkSlice(std::chrono::microseconds(1)));
    EXPECT_TRUE(TStepsProbe::Complete(steps));
}

// Input the window never gets round to handling holds the work up for a moment at most:
// every step is counted, as on one thread.
TEST(Steps, InputNeverHandled) {
    const std::shared_ptr<TStringList> lines = TimedReplay();
    const TStepState opening = *Opening(*lines, TRenderState{});
    const std::vector<TStepState> played = Played(lines, opening);
    struct TRaised {
        TRaised() { RaiseInput(); }
        ~TRaised() { LowerInput(); }
    } const raised;
    TSteps steps(TSteps::TOptions{2});
    TStepsProbe::Cut(steps, 4, 1, 5, 100, 1e4);
    steps.Begin(lines, opening);
    WaitUntilOver(steps);
    ASSERT_EQ(steps.Reachable(), int(played.size()) - 1);
    for (std::size_t step = 0; step < played.size(); ++step)
        ASSERT_TRUE(Same(steps.StateOf(int(step)), played[step])) << "step " << step;
}

// The window waiting for the work to stop (an Open, a Restart) handles no input until it
// has: what was raised is lowered, so no worker gives way to it while the window waits.
TEST(Steps, StoppingLowersInput) {
    const std::shared_ptr<TStringList> lines = TimedReplay();
    const TStepState opening = *Opening(*lines, TRenderState{});
    TSteps steps(TSteps::TOptions{2});
    steps.Begin(lines, opening);
    RaiseInput();
    steps.Clear();
    EXPECT_FALSE(InputPending());
    LowerInput();
}

// Open, Restart and the viewer going away, in a tight loop at random moments of the
// work's start and end, some of them while a jump plays: nothing leaks (a leak check
// between rounds, under AddressSanitizer) and nothing races (under ThreadSanitizer).
TEST(Steps, CancelledAtAnyMoment) {
    std::mt19937 random(1718);
    std::vector<std::string> paths;
    for (int size : {0, 2, 40, 4000}) {
        const std::string text = StepsReplay("", size, [](int step) {
            return "ECHO \x1b[" + std::to_string(2 + step % 20) + ";5H\x1b[33m" +
                   std::to_string(step) + "\r\nECHO \x1b[22;31HTIME: " + std::to_string(step / 3) +
                   "\r\n";
        });
        paths.push_back(TempFile("replay" + std::to_string(size) + ".bat", text));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    for (; rounds < 400 && std::chrono::steady_clock::now() < until; ++rounds) {
        auto playback = std::make_unique<TRecordedPlayback>();
        TStepsProbe::Cut(playback->Playback.Steps(), 1 + int(random() % 8),
                         std::size_t(1) << (random() % 16));
        for (int action = int(random() % 6); action >= 0; --action) {
            try {
                switch (random() % 5) {
                case 0:
                case 1:
                    playback->View.Answer = paths[random() % paths.size()];
                    playback->Playback.Open();
                    break;
                case 2:
                    playback->Playback.Restart();
                    break;
                case 3:
                    playback->Playback.GoToStep(random() % 5000);
                    break;
                default:
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                    break;
                }
            } catch (const std::exception&) {
                // The errors the window would show (no file to restart): the work goes on.
            }
        }
        playback.reset(); // the viewer goes away, the work perhaps under way
#if defined(TLM_LEAK_CHECKS)
        if (rounds % 25 == 0)
            ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    }
    ASSERT_TRUE(rounds > 0);
}
