// The canvas of an image pane: keeps what each cell shows and paints the pane's retained
// picture from those cells with glyph masks, reporting the rectangle each call changed.
#pragma once

#include "base/Canvas.h"
#include "base/Cells.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

struct TGlyph;
class TGlyphSet;

class TImageCanvas : public TCanvas {
  public:
    TImageCanvas(const std::string& name, QImage& picture,
                 std::function<void(const QRect&)> changed);

    TRect ClipRect() const override;
    void FillRect(const TRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;

    const TCellGrid& Cells() const { return Grid; }
    // The rows of the cells each call changed.
    const TRowStamps& Stamps() const { return Changes; }
    // Shows the cells given, painting only those that differ from what is shown.
    void SetCells(const TCellGrid& cells);

    // One cell's worth of pixels to draw: the glyph's rows, the half of them it shows,
    // its colours and its left edge.
    struct TPlacedCell {
        const std::uint16_t* Rows;
        int Shift;
        QRgb Fore, Back;
        long long Left;
    };

  private:
    // Paints cells [first, last) of a row from the grid.
    void PaintCells(int row, int first, int last);
    // Draws the cells on the 16 rows from top, cut to the picture.
    void Blit(const TPlacedCell* cells, int count, long long top);
    // The cells wholly inside the picture, rows [firstRow, lastRow) of their glyphs.
    static void BlitWhole(const TPlacedCell* cells, int count, QRgb* out, qsizetype step,
                          long long firstRow, long long lastRow);
    TGlyphSet& GlyphsOf(std::uint8_t font);

    const std::string& Name;
    QImage& Picture;
    std::function<void(const QRect&)> Changed;
    TCellGrid Grid;
    TRowStamps Changes;
    // The glyph set of each font of the grid.
    std::vector<TGlyphSet*> GlyphSets;
    // The last font looked up, and its index in the grid.
    std::string LastFontName;
    int LastFontSize = -1;
    std::uint8_t LastFont = 0;
};
