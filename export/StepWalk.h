// The steps of a range played one after another, as an export walks them.
#pragma once

#include "playback/Steps.h"
#include "playback/View.h"

#include <functional>

// Plays the steps first to last of the replay on a player of its own, handing each to each
// as Step shows it; progress is told the steps handed so far and stops the walk by saying
// false. False when it was stopped.
bool WalkSteps(TSteps& steps, int first, int last,
               const std::function<void(int step, const TStepState& shown)>& each,
               const std::function<bool(int done)>& progress);
