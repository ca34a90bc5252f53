#include "export/StepWalk.h"

#include "playback/steps/Player.h"

bool WalkSteps(TSteps& steps, int first, int last,
               const std::function<void(int step, const TStepState& shown)>& each,
               const std::function<bool(int done)>& progress) {
    // A player of its own from the first step: the window's position is never touched.
    TStepPlayer player(steps.StateOf(first), steps.List());
    for (int step = first; step <= last; ++step) {
        if (step > first)
            player.Step();
        each(step, player.Shown());
        if (progress && !progress(step - first + 1))
            return false;
    }
    return true;
}
