#include "screen/Attribute.h"

namespace {
// In code order: 30..37 and 40..47.
constexpr TColor Palette[8] = {clBlack, clRed,     clLime, clYellow,
                               clBlue,  clFuchsia, clAqua, clWhite};
} // namespace

void ApplyAttribute(std::int32_t code, TColorPair& pair) {
    if (code == 7) {
        pair.BackColor = pair.ForeColor;
        pair.ForeColor = clBlack;
    } else if (code >= 30 && code <= 37) {
        pair.ForeColor = Palette[code - 30];
        pair.BackColor = clBlack;
    } else if (code >= 40 && code <= 47) {
        pair.BackColor = Palette[code - 40];
    }
}
