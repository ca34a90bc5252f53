// Random replays for the property tests, without Qt.
#pragma once

#include <random>
#include <string>

// A random replay in the shape of the real ones, with what makes playing, jumping and
// joining pieces hard: time lines in the head and in the steps (some coloured, some
// only boundaries), steps that place no cursor (their text lands where the step before
// left it), side rows continued across steps, text in the colours a step before set,
// both message rows and the third, double-byte text cut by other text and invalid bytes,
// runs of pauses, and sometimes lines after the end line or no end line at all. At most
// mostSteps steps.
std::string RandomReplay(std::mt19937& random, int mostSteps = 160);
