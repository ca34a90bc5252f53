// Work shared out to threads for a moment, the calling thread among them.
#pragma once

#include "base/Background.h"
#include "base/Shortage.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Runs work on as many threads as asked, the calling one among them; each takes its share
// of the work by itself. A thread that cannot be started leaves its share to the others,
// so the work is done even with none. The first exception any of them raised is raised
// again here once all have ended. The threads started are background work when the
// calling one is.
template <class F> void RunOnThreads(unsigned threads, F work) {
    std::exception_ptr failure;
    std::mutex failureLock;
    const bool background = InBackground();
    auto guarded = [&] {
        if (background && !InBackground())
            RunInBackground();
        try {
            work();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> started;
    try {
        started.reserve(threads > 0 ? threads - 1 : 0);
        for (unsigned i = 1; i < threads; ++i) {
            MayRunShort(TShortagePoint::ThreadStart);
            started.emplace_back(guarded);
        }
    } catch (const std::exception&) {
        // No more threads, or no room to note them: those started and this one do it.
    }
    guarded();
    for (std::thread& thread : started)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}
