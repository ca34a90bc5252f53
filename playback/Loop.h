// The A-B loop: one key sets A at the step shown, the next sets B, a third clears both;
// while both are set, Auto plays A to B and starts again at A.
#pragma once

#include <string>

struct TLoop {
    int A = -1, B = -1; // -1: not set
    bool Set() const { return A >= 0 && B > A; }
    friend bool operator==(const TLoop& a, const TLoop& b) { return a.A == b.A && a.B == b.B; }
};

// What a press of the loop key did.
enum class TLoopPress {
    SetA,      // A set at the step
    SetB,      // B set: the loop is on
    Cleared,   // both cleared
    NotAfterA, // B at or before A: nothing set
};

// The press at the step shown; the loop changes only as the result says.
TLoopPress PressLoop(TLoop& loop, int step);
// What a press did, as the note the user reads.
std::string LoopPressText(TLoopPress press, const TLoop& loop);

// Where Auto goes after showing the step: on to the next, or back to A once it showed
// B (or any step past B, where a jump left it).
int LoopNextStep(const TLoop& loop, int step);
