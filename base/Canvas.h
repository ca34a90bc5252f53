// The drawing surface of an image pane. The renderer talks only to this interface, so
// a test or a benchmark can hand it a canvas of its own.
#pragma once

#include "base/Types.h"

#include <string>
#include <string_view>

struct TFont {
    std::string Name; // UTF-8
    int Size = 8;     // points, at 96 pixels per inch
    TColor Color = clBlack;
    friend bool operator==(const TFont& a, const TFont& b) {
        return a.Name == b.Name && a.Size == b.Size && a.Color == b.Color;
    }
};

struct TBrush {
    TColor Color = clWhite;
    friend bool operator==(const TBrush& a, const TBrush& b) { return a.Color == b.Color; }
};

// Text lies on a fixed grid: 8 pixels across per byte (a double-byte character is two
// bytes, 16 pixels), 16 pixels down, whatever the font's own metrics.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

class TCanvas {
  public:
    virtual ~TCanvas() = default;

    TFont Font;
    TBrush Brush;

    virtual TRect ClipRect() const = 0;
    // Fills the rectangle (right and bottom exclusive) with the brush colour.
    virtual void FillRect(const TRect& rect) = 0;
    // Draws Shift-JIS bytes with the top-left corner at (x, y): the whole extent in the
    // brush colour, the glyphs in the font colour, all clipped to the canvas.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
};
