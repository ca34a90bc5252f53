// Background work for the window: its threads, and how they give way while the window
// has input to handle.
#include "base/Background.h"
#include "base/Threads.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Input raised for the test's length, lowered however it ends: the flag is the process's.
struct TInputRaised {
    TInputRaised() { RaiseInput(); }
    ~TInputRaised() { LowerInput(); }
    TInputRaised(const TInputRaised&) = delete;
    TInputRaised& operator=(const TInputRaised&) = delete;
};

// Whether a thread marked as background work, or one that is not, gives way; it would
// wait long for input never lowered.
bool GivesWay(bool background) {
    bool waited = false;
    std::thread([&] {
        if (background)
            RunInBackground();
        waited = GiveWayToInput(std::chrono::hours(1));
    }).join();
    return waited;
}

} // namespace

TEST(Background, AWindowKeepsACore) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(BackgroundThreads(false), std::clamp(cores, 1, 16));
    EXPECT_EQ(BackgroundThreads(true), std::clamp(cores - 1, 1, 16));
}

TEST(Background, GivingWayToInput) {
    EXPECT_FALSE(GivesWay(true)) << "no input raised";
    {
        const TInputRaised input;
        // The window's own thread, or any not marked, never waits for its own input.
        EXPECT_FALSE(GivesWay(false));
        EXPECT_FALSE(GiveWayToInput(std::chrono::hours(1)));
        // A worker waits no longer than it is told: this one not at all.
        std::thread([] {
            RunInBackground();
            EXPECT_FALSE(GiveWayToInput(std::chrono::milliseconds(0)));
        }).join();
    }
    // Lowered while a worker waits, or before it looks: it goes on, however long it
    // would have waited.
    RaiseInput();
    std::thread worker([] {
        RunInBackground();
        GiveWayToInput(std::chrono::hours(1));
    });
    LowerInput();
    worker.join();
    EXPECT_FALSE(GivesWay(true)) << "lowered";
}

// Work shared out by a background thread stays background work on every thread it takes;
// shared out by the window's thread (one not marked), on none, so it never gives way to
// input it should be handling.
TEST(Background, SharedWorkKeepsItsKind) {
    auto kinds = [] {
        std::vector<int> seen;
        std::mutex lock;
        RunOnThreads(4, [&] {
            const std::lock_guard<std::mutex> guard(lock);
            seen.push_back(InBackground() ? 1 : 0);
        });
        return seen;
    };
    EXPECT_EQ(kinds(), std::vector<int>(4, 0));
    std::vector<int> background;
    std::thread([&] {
        RunInBackground();
        background = kinds();
    }).join();
    EXPECT_EQ(background, std::vector<int>(4, 1));
}
