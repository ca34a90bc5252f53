// How far the steps' background work has got and what it holds: for the tests and the
// benchmarks, which measure it. The program never includes this.
#pragma once

#include "playback/Steps.h"

#include <cstddef>
#include <mutex>

struct TStepsProbe {
    // True once every snapshot is made: from then on a jump plays at most Interval()
    // steps, or a few thousand lines, whichever comes first.
    static bool Complete(TSteps& steps) {
        std::lock_guard<std::mutex> guard(steps.Lock);
        return steps.SnapshotsDone;
    }
    static int Interval(TSteps& steps) {
        std::lock_guard<std::mutex> guard(steps.Lock);
        return steps.Every;
    }
    static std::size_t SnapshotCount(TSteps& steps) {
        std::lock_guard<std::mutex> guard(steps.Lock);
        return steps.Snapshots.size();
    }
    // Memory held for the steps and snapshots.
    static std::size_t Bytes(TSteps& steps) {
        std::lock_guard<std::mutex> guard(steps.Lock);
        return steps.SnapshotBytes + steps.IndexBytes();
    }
};
