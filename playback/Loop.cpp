/*
 * Takes the A-B loop from no mark to A, to both and back to none, words the outcome of each press,
 * and picks the step to play next.
 */
#include "playback/Loop.h"

TLoopPress PressLoop(TLoop& loop, int step) {
    if (loop.A < 0) {
        loop.A = step;
        return TLoopPress::SetA;
    }
    if (loop.B < 0) {
        if (step <= loop.A)
            return TLoopPress::NotAfterA;
        loop.B = step;
        return TLoopPress::SetB;
    }
    loop = TLoop{};
    return TLoopPress::Cleared;
}

std::string LoopPressText(TLoopPress press, const TLoop& loop) {
    switch (press) {
    case TLoopPress::SetA:
        return "A-B ループ: A をステップ " + std::to_string(loop.A) + " に設定しました";
    case TLoopPress::SetB:
        return "A-B ループ: ステップ " + std::to_string(loop.A) + " から " +
               std::to_string(loop.B) + " まで";
    case TLoopPress::Cleared:
        return "A-B ループを解除しました";
    case TLoopPress::NotAfterA:
        return "B は A (ステップ " + std::to_string(loop.A) + ") より後のステップにしてください";
    }
    return {};
}

// With A 10 and B 20, steps 20, 25 and 4 all lead to 10, while 12 leads to 13. The result is not
// held to the replay's last step.
int LoopNextStep(const TLoop& loop, int step) {
    return loop.Set() && (step >= loop.B || step < loop.A) ? loop.A : step + 1;
}
