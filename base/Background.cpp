#include "base/Background.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

thread_local bool Background = false;

// When input was raised, on the clock in its own ticks; 0 while there is none.
std::atomic<TClock::rep> InputRaised{0};
std::mutex InputLock;
std::condition_variable InputLowered;

} // namespace

void RunInBackground() {
    Background = true;
#if defined(SCHED_BATCH)
    // Needs no privileges; where it is refused the thread simply keeps its policy.
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
#endif
}

bool InBackground() { return Background; }

int BackgroundThreads(bool window) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(window ? cores - 1 : cores, 1, 16);
}

void RaiseInput() {
    if (InputRaised.load(std::memory_order_relaxed) != 0)
        return;
    // Never 0, which means none.
    const TClock::rep now = std::max<TClock::rep>(TClock::now().time_since_epoch().count(), 1);
    TClock::rep none = 0;
    InputRaised.compare_exchange_strong(none, now);
}

void LowerInput() {
    // At every turn of the window's loop: nothing to do while nothing was raised.
    if (InputRaised.load(std::memory_order_relaxed) == 0)
        return;
    {
        const std::lock_guard<std::mutex> guard(InputLock);
        InputRaised = 0;
    }
    InputLowered.notify_all();
}

bool InputPending() { return InputRaised.load() != 0; }

bool GiveWayToInput(std::chrono::milliseconds most) {
    const TClock::rep raised = InputRaised.load(std::memory_order_relaxed);
    if (raised == 0 || !Background)
        return false;
    // Input the window has been busy with for long (a find over the whole replay, say)
    // holds nothing up any more, and costs a look at the clock.
    const TClock::time_point until = TClock::time_point(TClock::duration(raised)) + most;
    if (TClock::now() >= until)
        return false;
    std::unique_lock<std::mutex> guard(InputLock);
    InputLowered.wait_until(guard, until, [raised] { return InputRaised.load() != raised; });
    return true;
}
