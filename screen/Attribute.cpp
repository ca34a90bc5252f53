/*
 * Applies one attribute code to a colour pair in place, so the result of several codes depends on
 * the order in which they are applied.
 */
#include "screen/Attribute.h"

const TColor AttributePalette[8] = {clBlack, clRed,     clLime, clYellow,
                                    clBlue,  clFuchsia, clAqua, clWhite};

void ApplyAttribute(std::int32_t code, TColorPair& pair) {
    if (code == 7) {
        // Copied first, because the next line overwrites the text colour.
        pair.BackColor = pair.ForeColor;
        pair.ForeColor = clBlack;
    } else if (code >= 30 && code <= 37) {
        pair.ForeColor = AttributePalette[code - 30];
        pair.BackColor = clBlack;
    } else if (code >= 40 && code <= 47) {
        pair.BackColor = AttributePalette[code - 40];
    }
}
