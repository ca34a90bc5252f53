// The PC-98 text screen the replays paint, and where each of the viewer's panes stands
// on it: the one home of the screen's numbers. A cell is the canvas's (base/Canvas.h):
// CellWidth (8) pixels a byte across, CellHeight (16) down.
#pragma once

#include "base/Canvas.h"

// The text screen; rows and columns count from 1, as CUP counts them.
constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;

// A text pane: the screen row and column its cell (0, 0) stands on, the whole cells it
// holds, and its size in pixels, a spare pixel or none past the last whole cell.
struct TPaneGeometry {
    int Row, Column;
    int Columns, Rows;
    int Width, Height;

    // The screen row and column of the pane's cell (x, y).
    constexpr long long ScreenRow(long long y) const { return Row + y; }
    constexpr long long ScreenColumn(long long x) const { return Column + x; }
};

// The map: row 2, column 2 on, 40 cells by 20 rows.
constexpr TPaneGeometry MapPane{2, 2, 40, 20, 321, 320};
// The side pane: text a CUP to column 44 starts, on any row from 1; its cells run past
// column 80, as far as the pane shows them.
constexpr TPaneGeometry SidePane{1, 44, 38, 21, 305, 337};
// The message pane: rows 23 and 24.
constexpr TPaneGeometry MessagePane{23, 1, 79, 2, 633, 33};

// The last screen column a CUP's own text is drawn from (the map's area is columns 2 to
// 40): the pane's last cell column, 41, takes only text that runs on into it and SGR's
// text, which stands at the cursor wherever that is.
constexpr int MapPlacedLastColumn = 40;

// The time counter's CUP (row 22, column 31): its text goes to the time label, which
// copy-as-text puts back there.
constexpr int TimeRow = 22, TimeColumn = 31;

// The HP legend's pixels.
constexpr int LegendWidth = 161, LegendHeight = 9;

static_assert(MapPane.Width / CellWidth == MapPane.Columns &&
                  MapPane.Height / CellHeight == MapPane.Rows &&
                  SidePane.Width / CellWidth == SidePane.Columns &&
                  SidePane.Height / CellHeight == SidePane.Rows &&
                  MessagePane.Width / CellWidth == MessagePane.Columns &&
                  MessagePane.Height / CellHeight == MessagePane.Rows,
              "a pane's pixels hold its whole cells and less than one more");
