// The canvas of an image pane: draws into the pane's retained picture, text on the cell
// grid from glyph masks, and reports the rectangle each call changed.
#pragma once

#include "gui/Canvas.h"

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

  private:
    struct Cell {
        const TGlyph* Glyph;
        long long Left;
        int Bytes;
    };

    // The glyph set of the current font, looked up again only when the font changes.
    TGlyphSet& Glyphs();
    // The sixteen four-pixel patterns of a nibble in the current colours, rebuilt only
    // when the colours change.
    void PrepareColors();

    const std::string& Name;
    QImage& Picture;
    std::function<void(const QRect&)> Changed;
    TGlyphSet* GlyphCache = nullptr;
    std::string GlyphFontName;
    int GlyphPixels = 0;
    QRgb Nibbles[16][4] = {};
    QRgb NibbleFore = 0, NibbleBack = 0;
    bool NibblesReady = false;
    std::vector<Cell> Visible;
};
