// The screen as the PC-98 showed it, as text: what each pane's cells hold put back where
// the replay wrote it, for pasting into a post or a bug report.
#pragma once

#include "playback/View.h"

#include <string>

constexpr int ScreenTextRows = 25;
constexpr int ScreenTextColumns = 80;

// 25 lines of at most 80 columns, UTF-8, joined by line feeds, each without trailing
// blanks. Rows and columns count from 1: map cell (x, y) is row y + 2, column x + 2; side
// cell (x, y) is row y + 1, column x + 44 (cells past column 80 are dropped); message
// cell (x, y) is row y + 23, column x + 1; the time caption (UTF-8) stands on row 22 from
// column 31. A double-byte character takes two columns; the half of one whose other half
// was drawn over, blanks of either width, cells never drawn, control and invalid bytes
// are spaces, one a column. The map pane's spare pixel column and row hold no cell.
std::string ScreenText(const TScreenState& screen, const std::string& timeCaption);
