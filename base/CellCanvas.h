// A canvas that keeps only the cells: what a pane would show, without its pixels. Fast
// enough to replay thousands of lines in a frame, and safe on any thread.
#pragma once

#include "base/Canvas.h"
#include "base/Cells.h"

class TCellCanvas : public TCanvas {
  public:
    TCellCanvas(int width, int height);
    // A canvas of the grid's size, showing it.
    explicit TCellCanvas(const TCellGrid& cells);

    TRect ClipRect() const override { return {0, 0, Width, Height}; }
    void FillRect(const TRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;

    const TCellGrid& Cells() const { return Grid; }
    void SetCells(const TCellGrid& cells) {
        Grid = cells;
        FontKnown = false;
    }
    // The cells to change in place: a player putting back rows it drew before.
    TCellGrid& EditCells() {
        FontKnown = false;
        return Grid;
    }

  private:
    int Width, Height;
    TCellGrid Grid;
    // The font last drawn in, and its index in the grid's list.
    TCellFont KnownFont;
    std::uint8_t KnownIndex = 0;
    bool FontKnown = false;
};

// Puts text on the cells it covers, as every pane's canvas does: the characters cut as
// the converter reads them, each byte its own cell at x + 8 * index, clipped to the grid.
// Text off the grid (x or y not on a cell's edge) marks the grid inexact instead. The
// result is the columns [first, last) of the row whose cells changed (first == last:
// none did).
struct TChangedCells {
    int Row = 0, First = 0, Last = 0;
};
TChangedCells PutText(TCellGrid& grid, int x, int y, std::string_view text, const TCell& colors);
// Blanks the cells a rectangle covers in the brush colour, on a pane of the size.
void PutFill(TCellGrid& grid, const TRect& rect, int width, int height, TColor brush);
