// The seek strip's look, from what it shows alone: a track for the whole replay, the part
// up to the step shown filled, a mark on that step, ticks where the time changes, and
// while the steps are being counted the part a jump does not reach at once in a lighter
// shade. In the strip's own pixels, on any canvas; no Qt.
#pragma once

#include "base/Canvas.h"

#include <vector>

struct TStripState {
    bool Loaded = false;    // a replay is open: without one the track is empty
    int Last = -1;          // the last step; -1 while the steps are being counted
    int Step = -1;          // the step shown, or the last one before the position
    int Reachable = -1;     // the last step a jump reaches at once
    int Target = -1;        // the step a waiting jump goes to; none while -1
    std::vector<int> Ticks; // the x of each tick, as StripTicks gives them
    // Marks of what happened (matches, chapters, bookmarks), each set in its colour on
    // rows 0 and 1 above the track, and a span (the A-B loop) on the track's top row.
    struct TMarks {
        TColor Color;
        std::vector<int> X;
    };
    std::vector<TMarks> Marks;
    int SpanFrom = -1, SpanTo = -1; // x; none while SpanFrom < 0
    TColor SpanColor = clBlack;
};

// Ticks stand at least this many pixels apart.
constexpr int MinTickGap = 3;

// The x of a step's mark on a strip of the width: step 0 at the left end, the last step
// at the right end, the rest spread evenly between.
int StripX(int step, int last, int width);
// The step whose mark is nearest to x (in the strip's pixels, a fraction allowed).
int StripStep(double x, int last, int width);
// The x of the ticks for the steps at which the time changes (in order), thinned so that
// none stands closer than MinTickGap to the one before.
std::vector<int> StripTicks(const std::vector<int>& changes, int last, int width);

// The colours, for the tests that look at the pixels.
constexpr TColor StripGround = clBtnFace;
constexpr TColor StripTrack = RGBColor(0xA0, 0xA0, 0xA0);
constexpr TColor StripUnreached = RGBColor(0xDC, 0xDC, 0xDC);
constexpr TColor StripPlayed = RGBColor(0x33, 0x66, 0xCC);
constexpr TColor StripTick = RGBColor(0x50, 0x50, 0x50);
constexpr TColor StripMark = clBlack;
constexpr TColor StripTarget = RGBColor(0xE0, 0x40, 0x20);

// Paints the whole strip, as large as the canvas's clip rectangle: the ground; the track
// on rows 2 to 5; the ticks on rows 6 and 7; the mark three pixels wide over all rows, and
// a waiting jump's target as one of its own colour, under it.
void PaintStrip(TCanvas& canvas, const TStripState& state);
