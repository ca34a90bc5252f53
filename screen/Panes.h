// Whole-pane painting: the reset of the three text panes, the message-area clear and
// the HP legend.
#pragma once

#include "base/Canvas.h"

// Fills each pane black and leaves it set to white Gothic text on black.
void ResetPanes(TCanvas& map, TCanvas& side, TCanvas& message);
// Both message rows blanked with 40 full-width blanks each, in the pane's colours.
void ClearMessageArea(TCanvas& message);
// The five colour bands of the HP scale.
void PaintLegend(TCanvas& legend);

// The text panes' font.
extern const char* const PaneFontName; // "ＭＳ ゴシック"
constexpr int PaneFontSize = 12;

// n full-width blanks (Shift-JIS 0x81 0x40 each).
std::string FullWidthBlanks(int n);
