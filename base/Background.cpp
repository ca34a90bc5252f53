#include "base/Background.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <thread>

void RunInBackground() {
#if defined(SCHED_BATCH)
    // Needs no privileges; where it is refused the thread simply keeps its policy.
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
#endif
}

int BackgroundThreads() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 16);
}
