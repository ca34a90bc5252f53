// The steps found in the background, without a window: cut into pieces and joined, every
// step's state is cell for cell the one Step presses play on one thread, whatever the
// cut; and opening, restarting and dropping replays while the work starts and ends
// leaks nothing and races nothing (the core's tests also run under ThreadSanitizer).
#include "support/RandomReplay.h"
#include "support/Recording.h"
#include "support/TestFiles.h"

#include "base/CellCanvas.h"
#include "base/StringList.h"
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

} // namespace

namespace {

void CheckPiecesJoined(int threads, int replays) {
    std::mt19937 random(20270118);
    TSteps::TOptions options;
    options.Threads = threads;
    TSteps steps(options);
    int cut = 0;
    for (int replay = 0; replay < replays; ++replay) {
        const std::shared_ptr<TStringList> lines = ListOf(RandomReplay(random));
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
        const int pieces = 1 + int(random() % 9);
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
