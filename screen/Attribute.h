// The colour pair and the attribute codes of an "m" sequence, in the eight colours of
// the PC-98 text screen.
#pragma once

#include "gui/Color.h"

#include <cstdint>

struct TColorPair {
    TColor ForeColor = clWhite;
    TColor BackColor = clBlack;
};

// Foreground codes 30..37 also reset the background to black; 7 puts the old text
// colour behind black text. Any other code changes nothing.
void ApplyAttribute(std::int32_t code, TColorPair& pair);
