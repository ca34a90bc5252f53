#include "navigation/StripLook.h"

#include <algorithm>
#include <cmath>

int StripX(int step, int last, int width) {
    if (last <= 0 || width <= 1)
        return 0;
    step = std::clamp(step, 0, last);
    return static_cast<int>((static_cast<long long>(step) * (width - 1) * 2 + last) / (2LL * last));
}

int StripStep(double x, int last, int width) {
    if (last <= 0 || width <= 1 || !std::isfinite(x))
        return 0;
    const double step = std::round(std::clamp(x, 0.0, double(width - 1)) * last / (width - 1));
    return std::clamp(static_cast<int>(step), 0, last);
}

std::vector<int> StripTicks(const std::vector<int>& changes, int last, int width) {
    std::vector<int> ticks;
    for (int step : changes) {
        const int x = StripX(step, last, width);
        if (ticks.empty() || x - ticks.back() >= MinTickGap)
            ticks.push_back(x);
    }
    return ticks;
}

void PaintStrip(TCanvas& canvas, const TStripState& state) {
    const TRect all = canvas.ClipRect();
    const int width = all.Right - all.Left;
    auto fill = [&canvas](TColor color, int left, int top, int right, int bottom) {
        canvas.Brush.Color = color;
        canvas.FillRect({left, top, right, bottom});
    };
    fill(StripGround, all.Left, all.Top, all.Right, all.Bottom);
    constexpr int TrackTop = 2, TrackBottom = 6, TickBottom = 8;
    if (!state.Loaded) {
        fill(StripTrack, 0, TrackTop, width, TrackBottom);
        return;
    }
    if (state.Last < 0) {
        // Nothing is known of the steps yet: all of it is still to be reached.
        fill(StripUnreached, 0, TrackTop, width, TrackBottom);
        return;
    }
    const int reached =
        state.Reachable >= state.Last ? width : StripX(state.Reachable, state.Last, width) + 1;
    fill(StripTrack, 0, TrackTop, reached, TrackBottom);
    fill(StripUnreached, reached, TrackTop, width, TrackBottom);
    const int at = StripX(state.Step, state.Last, width);
    if (state.Step >= 0)
        fill(StripPlayed, 0, TrackTop, at + 1, TrackBottom);
    for (int x : state.Ticks)
        fill(StripTick, x, TrackBottom, x + 1, TickBottom);
    if (state.SpanFrom >= 0)
        fill(state.SpanColor, state.SpanFrom, TrackTop, state.SpanTo + 1, TrackTop + 1);
    for (const TStripState::TMarks& marks : state.Marks)
        for (int x : marks.X)
            fill(marks.Color, x, all.Top, x + 1, TrackTop);
    if (state.Target >= 0) {
        const int target = StripX(state.Target, state.Last, width);
        fill(StripTarget, target - 1, all.Top, target + 2, all.Bottom);
    }
    if (state.Step >= 0)
        fill(StripMark, at - 1, all.Top, at + 2, all.Bottom);
}
