// The colour pair and the attribute codes of an "m" sequence, in the eight colours of
// the PC-98 text screen.
#pragma once

#include "base/Color.h"

#include <cstdint>

struct TColorPair {
    TColor ForeColor = clWhite;
    TColor BackColor = clBlack;
    friend bool operator==(const TColorPair& a, const TColorPair& b) {
        return a.ForeColor == b.ForeColor && a.BackColor == b.BackColor;
    }
};

// The eight colours in code order (30..37, 40..47), which is ANSI's: black, red, green,
// yellow, blue, magenta, cyan, white.
extern const TColor AttributePalette[8];

// Foreground codes 30..37 also reset the background to black; 7 puts the old text
// colour behind black text. Any other code changes nothing.
void ApplyAttribute(std::int32_t code, TColorPair& pair);
