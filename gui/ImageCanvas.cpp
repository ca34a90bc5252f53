#include "gui/ImageCanvas.h"

#include "gui/Fonts.h"
#include "gui/Glyphs.h"
#include "gui/Trace.h"

#include <algorithm>
#include <cstring>

namespace {

QRgb ToQRgb(TColor c) { return qRgb(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

long long Clamp(long long value, long long low, long long high) {
    return std::min(std::max(value, low), high);
}

} // namespace

TImageCanvas::TImageCanvas(const std::string& name, QImage& picture,
                           std::function<void(const QRect&)> changed)
    : Name(name), Picture(picture), Changed(std::move(changed)) {}

TRect TImageCanvas::ClipRect() const { return {0, 0, Picture.width(), Picture.height()}; }

void TImageCanvas::FillRect(const TRect& rect) {
    if (Tracing())
        Trace(FillEvent(Name, rect, Brush.Color));
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, Picture.width());
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Picture.height());
    if (left >= right || top >= bottom)
        return;
    QRgb colour = ToQRgb(Brush.Color);
    for (int y = top; y < bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(Picture.scanLine(y));
        std::fill(line + left, line + right, colour);
    }
    Changed(QRect(left, top, right - left, bottom - top));
}

void TImageCanvas::TextOut(int x, int y, std::string_view text) {
    if (Tracing())
        Trace(TextEvent(Name, x, y, Font.Color, Brush.Color, text));
    const long long width = Picture.width(), height = Picture.height();
    const long long top = Clamp(y, 0, height), bottom = Clamp(y + 16LL, 0, height);
    if (top >= bottom || text.empty() || x >= width)
        return;
    const long long extentRight = x + static_cast<long long>(text.size()) * CellWidth;
    if (extentRight <= 0)
        return;
    TGlyphSet& glyphs = Glyphs();
    PrepareColors();
    // Every byte has its fixed place, x + 8 * index; characters left of the picture
    // are only decoded, for where the visible ones begin.
    std::size_t at = 0;
    if (x < 0) {
        std::size_t firstVisible =
            static_cast<std::size_t>((-static_cast<long long>(x)) / CellWidth);
        while (at + 2 <= firstVisible) {
            int bytes = 1;
            glyphs.At(text, at, bytes);
            at += static_cast<std::size_t>(bytes);
        }
    }
    // The visible characters first, then the pixels scanline by scanline.
    Visible.clear();
    while (at < text.size()) {
        const long long cellLeft = x + static_cast<long long>(at) * CellWidth;
        if (cellLeft >= width)
            break;
        int bytes = 1;
        const TGlyph& glyph = glyphs.At(text, at, bytes);
        Visible.push_back({&glyph, cellLeft, bytes});
        at += static_cast<std::size_t>(bytes);
    }
    for (long long row = top; row < bottom; ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(Picture.scanLine(int(row)));
        const std::size_t glyphRow = static_cast<std::size_t>(row - y);
        for (const Cell& cell : Visible) {
            const unsigned bits = cell.Glyph->Rows[glyphRow];
            const long long cellRight = cell.Left + cell.Bytes * CellWidth;
            if (cell.Left >= 0 && cellRight <= width) {
                // Whole cells: four pixels per nibble of the glyph row.
                QRgb* out = line + cell.Left;
                for (int nibble = 0; nibble < cell.Bytes * 2; ++nibble)
                    std::memcpy(out + 4 * nibble, Nibbles[(bits >> (4 * nibble)) & 0xFu],
                                sizeof Nibbles[0]);
            } else {
                const long long from = std::max(cell.Left, 0LL);
                const long long to = std::min(cellRight, width);
                for (long long px = from; px < to; ++px)
                    line[px] = (bits >> (px - cell.Left)) & 1u ? NibbleFore : NibbleBack;
            }
        }
    }
    const long long left = std::max(static_cast<long long>(x), 0LL);
    const long long right = std::min(extentRight, width);
    Changed(QRect(int(left), int(top), int(right - left), int(bottom - top)));
}

TGlyphSet& TImageCanvas::Glyphs() {
    const int pixels = PointsToPixels(Font.Size);
    if (!GlyphCache || GlyphFontName != Font.Name || GlyphPixels != pixels) {
        GlyphCache = &GlyphSetFor(Font.Name, pixels);
        GlyphFontName = Font.Name;
        GlyphPixels = pixels;
    }
    return *GlyphCache;
}

void TImageCanvas::PrepareColors() {
    const QRgb fore = ToQRgb(Font.Color), back = ToQRgb(Brush.Color);
    if (NibblesReady && fore == NibbleFore && back == NibbleBack)
        return;
    for (unsigned nibble = 0; nibble < 16; ++nibble)
        for (unsigned px = 0; px < 4; ++px)
            Nibbles[nibble][px] = (nibble >> px) & 1u ? fore : back;
    NibbleFore = fore;
    NibbleBack = back;
    NibblesReady = true;
}
