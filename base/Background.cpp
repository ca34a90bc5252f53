#include "base/Background.h"

#include <pthread.h>
#include <sched.h>

void RunInBackground() {
#if defined(SCHED_BATCH)
    // Needs no privileges; where it is refused the thread simply keeps its policy.
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
#endif
}
