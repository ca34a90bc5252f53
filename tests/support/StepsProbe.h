// How far the steps' background work has got and what it holds, and holding it: for the
// tests, which watch it.
#pragma once

#include "playback/Steps.h"

#include <cstddef>

struct TStepsProbe {
    // True once the background work is over (every snapshot made): from then on a jump
    // plays at most Interval() steps, or a few thousand lines, whichever comes first.
    static bool Complete(TSteps& steps) { return steps.Complete(); }
    static int Interval(TSteps& steps) { return steps.Figures().Interval; }
    static std::size_t SnapshotCount(TSteps& steps) { return steps.Figures().Snapshots; }
    // Memory held for the steps and snapshots.
    static std::size_t Bytes(TSteps& steps) { return steps.Figures().Bytes; }
    // The pieces the replay was cut into for the work.
    static int Pieces(TSteps& steps) { return steps.Figures().Pieces; }
    // How the next replay begun is cut into pieces (the threads stay as they are), how
    // far apart its snapshots start, and the share of its bytes they may take.
    static void Cut(TSteps& steps, int pieces, std::size_t pieceBytes, int every = 64,
                    std::int32_t everyLines = 4096, double share = TSteps::MemoryShare) {
        steps.Recut({0, pieces, pieceBytes, every, everyLines, share});
    }
    // While held, the work of a replay begun does not start: a test sees a jump wait.
    static void Hold(TSteps& steps, bool held) { steps.Hold(TSteps::TStage::Index, held); }
    // While held, the steps of a replay begun are counted but none is played: only the
    // opening is reached at once.
    static void HoldPlay(TSteps& steps, bool held) { steps.Hold(TSteps::TStage::Play, held); }
};
