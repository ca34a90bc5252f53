#include "gui/ImageCanvas.h"

#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "base/Trace.h"
#include "gui/Fonts.h"
#include "gui/Glyphs.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__)
const __m128i LowBits = _mm_setr_epi32(1, 2, 4, 8);
const __m128i HighBits = _mm_setr_epi32(16, 32, 64, 128);
#endif

QRgb ToQRgb(TColor c) { return qRgb(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

} // namespace

TImageCanvas::TImageCanvas(const std::string& name, QImage& picture,
                           std::function<void(const QRect&)> changed)
    : Name(name), Picture(picture), Changed(std::move(changed)),
      Grid(picture.width(), picture.height()), Changes(Grid.Rows()) {}

TRect TImageCanvas::ClipRect() const { return {0, 0, Picture.width(), Picture.height()}; }

void TImageCanvas::FillRect(const TRect& rect) {
    if (Tracing())
        Trace(FillEvent(Name, rect, Brush.Color));
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, Picture.width());
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Picture.height());
    if (left >= right || top >= bottom)
        return;
    PutFill(Grid, {left, top, right, bottom}, Picture.width(), Picture.height(), Brush.Color);
    Changes.Stamp(top / CellHeight, (bottom + CellHeight - 1) / CellHeight);
    const QRgb colour = ToQRgb(Brush.Color);
    uchar* const bits = Picture.bits();
    const qsizetype stride = Picture.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(line + left, line + right, colour);
    }
    Changed(QRect(left, top, right - left, bottom - top));
}

void TImageCanvas::TextOut(int x, int y, std::string_view text) {
    if (Tracing())
        Trace(TextEvent(Name, x, y, Font.Color, Brush.Color, text));
    const long long width = Picture.width(), height = Picture.height();
    if (text.empty() || x >= width || y >= height || y + 16LL <= 0)
        return;
    const long long extentRight = x + static_cast<long long>(text.size()) * CellWidth;
    if (extentRight <= 0)
        return;
    if (LastFontSize != Font.Size || LastFontName != Font.Name) {
        LastFont = Grid.FontIndex(Font.Name, Font.Size);
        LastFontName = Font.Name;
        LastFontSize = Font.Size;
    }
    const long long left = std::max<long long>(x, 0), right = std::min(extentRight, width);
    const long long top = std::max<long long>(y, 0), bottom = std::min(y + 16LL, height);
    if (x % CellWidth == 0 && y % CellHeight == 0) {
        // On the grid, as every text of the panes is: the cells, then the pixels of those
        // that changed, which while the grid tells the pixels are all that can have.
        TCell colors;
        colors.Fore = Font.Color;
        colors.Back = Brush.Color;
        colors.Font = LastFont;
        const bool exact = Grid.Exact();
        const TChangedCells changed = PutText(Grid, x, y, text, colors);
        if (changed.First < changed.Last)
            Changes.Stamp(changed.Row, changed.Row + 1);
        if (exact) {
            if (changed.First < changed.Last) {
                PaintCells(changed.Row, changed.First, changed.Last);
                const int cellLeft = changed.First * CellWidth;
                const int cellRight = std::min<int>(changed.Last * CellWidth, int(width));
                Changed(QRect(cellLeft, int(top), cellRight - cellLeft, int(bottom - top)));
            }
            return;
        }
        PaintCells(y / CellHeight, static_cast<int>(left / CellWidth),
                   static_cast<int>((right + CellWidth - 1) / CellWidth));
    } else {
        // Off the grid the pixels are drawn as asked, and the cells no longer tell them.
        Grid.MarkInexact();
        TGlyphSet& glyphs = GlyphsOf(LastFont);
        const QRgb fore = ToQRgb(Font.Color), back = ToQRgb(Brush.Color);
        std::size_t at = 0;
        if (x < 0) {
            const std::size_t firstVisible = static_cast<std::size_t>(-static_cast<long long>(x)) /
                                             static_cast<std::size_t>(CellWidth);
            while (at + 2 <= firstVisible)
                at += static_cast<std::size_t>(ShiftJisCharAt(text, at).Bytes);
        }
        TPlacedCell placed[512];
        int count = 0;
        while (at < text.size()) {
            const long long cellLeft = x + static_cast<long long>(at) * CellWidth;
            if (cellLeft >= width)
                break;
            const TShiftJisChar character = ShiftJisCharAt(text, at);
            const TGlyph& glyph = glyphs.Of(character);
            for (int half = 0; half < character.Bytes; ++half) {
                placed[count++] = {glyph.Rows.data(), 8 * half, fore, back, cellLeft + 8 * half};
                if (count == 512) {
                    Blit(placed, count, y);
                    count = 0;
                }
            }
            at += static_cast<std::size_t>(character.Bytes);
        }
        Blit(placed, count, y);
    }
    Changed(QRect(int(left), int(top), int(right - left), int(bottom - top)));
}

void TImageCanvas::SetCells(const TCellGrid& cells) {
    if (cells.Width() != Grid.Width() || cells.Height() != Grid.Height())
        return;
    // Pixels the cells do not tell, or cells whose fonts are numbered otherwise, are all
    // painted again.
    const bool all = !Grid.Exact() || !(Grid.Fonts() == cells.Fonts());
    for (int row = 0; row < Grid.Rows(); ++row) {
        int column = 0;
        while (column < Grid.Columns()) {
            if (!all && Grid.At(column, row) == cells.At(column, row)) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < Grid.Columns() &&
                   (all || Grid.At(column, row) != cells.At(column, row)))
                ++column;
            // The fonts of the cells given, as this grid numbers them.
            for (int c = first; c < column; ++c) {
                TCell cell = cells.At(c, row);
                if (cell.Part == TCell::Blank) {
                    cell.Font = 0;
                } else {
                    const TCellFont& font = cells.Fonts().at(cell.Font);
                    cell.Font = Grid.FontIndex(font.Name, font.Size);
                }
                Grid.At(c, row) = cell;
            }
            PaintCells(row, first, column);
            const int left = first * CellWidth, top = row * CellHeight;
            Changed(QRect(left, top, std::min(column * CellWidth, Picture.width()) - left,
                          std::min(top + CellHeight, Picture.height()) - top));
        }
    }
    Changes.Stamp(0, Grid.Rows());
    // Every pixel is now what its cell tells.
    Grid.MarkExact();
}

TGlyphSet& TImageCanvas::GlyphsOf(std::uint8_t font) {
    if (GlyphSets.size() <= font)
        GlyphSets.resize(font + 1u, nullptr);
    if (!GlyphSets[font]) {
        const TCellFont& named = Grid.Fonts()[font];
        GlyphSets[font] = &GlyphSetFor(named.Name, PointsToPixels(named.Size));
    }
    return *GlyphSets[font];
}

void TImageCanvas::PaintCells(int row, int first, int last) {
    if (row < 0 || row >= Grid.Rows())
        return;
    first = std::max(first, 0);
    last = std::min(last, Grid.Columns());
    static const TGlyph blank{};
    TPlacedCell placed[512];
    int count = 0;
    const TCell* cells = Grid.Row(row);
    // Neighbouring cells mostly share font and colours: looked up once for a run.
    int font = -1;
    TGlyphSet* glyphs = nullptr;
    TColor fore = 0, back = 0;
    QRgb foreRgb = 0, backRgb = 0;
    bool colours = false;
    for (int c = first; c < last; ++c) {
        const TCell& cell = cells[c];
        const TGlyph* glyph = &blank;
        if (cell.Part != TCell::Blank) {
            if (cell.Font != font) {
                font = cell.Font;
                glyphs = &GlyphsOf(cell.Font);
            }
            glyph = &glyphs->OfKey(cell.Key, cell.Part == TCell::Whole ? 1 : 2);
        }
        if (!colours || cell.Fore != fore || cell.Back != back) {
            fore = cell.Fore;
            back = cell.Back;
            foreRgb = ToQRgb(fore);
            backRgb = ToQRgb(back);
            colours = true;
        }
        placed[count++] = {glyph->Rows.data(), cell.Part == TCell::Right ? 8 : 0, foreRgb, backRgb,
                           static_cast<long long>(c) * CellWidth};
        if (count == 512) {
            Blit(placed, count, static_cast<long long>(row) * CellHeight);
            count = 0;
        }
    }
    Blit(placed, count, static_cast<long long>(row) * CellHeight);
}

namespace {

// Whole cells of the rows [firstRow, lastRow) of their glyphs; out is the first row's
// pixel at x 0, step the pixels from one row to the next.
void BlitWholePortable(const TImageCanvas::TPlacedCell* cells, int count, QRgb* out, qsizetype step,
                       long long firstRow, long long lastRow) {
    for (int i = 0; i < count; ++i) {
        const TImageCanvas::TPlacedCell& cell = cells[i];
        QRgb* line = out + cell.Left;
#if defined(__SSE2__)
        // Each pixel's bit spread to a mask that picks the text or the ground colour.
        const __m128i back = _mm_set1_epi32(int(cell.Back));
        const __m128i differ = _mm_xor_si128(_mm_set1_epi32(int(cell.Fore)), back);
        for (long long row = firstRow; row < lastRow; ++row, line += step) {
            const unsigned rowBits = (unsigned(cell.Rows[row]) >> cell.Shift) & 0xFFu;
            if (rowBits == 0) {
                // Most rows of most glyphs are ground only.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line), back);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4), back);
                continue;
            }
            const __m128i spread = _mm_set1_epi32(int(rowBits));
            const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(spread, LowBits), LowBits);
            const __m128i high = _mm_cmpeq_epi32(_mm_and_si128(spread, HighBits), HighBits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line),
                             _mm_xor_si128(back, _mm_and_si128(low, differ)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4),
                             _mm_xor_si128(back, _mm_and_si128(high, differ)));
        }
#else
        for (long long row = firstRow; row < lastRow; ++row, line += step) {
            const unsigned rowBits = unsigned(cell.Rows[row]) >> cell.Shift;
            for (int px = 0; px < CellWidth; ++px)
                line[px] = (rowBits >> px) & 1u ? cell.Fore : cell.Back;
        }
#endif
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, eight pixels a store, where the processor has AVX2.
__attribute__((target("avx2"))) void BlitWholeWide(const TImageCanvas::TPlacedCell* cells,
                                                   int count, QRgb* out, qsizetype step,
                                                   long long firstRow, long long lastRow) {
    const __m256i bitOf = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    for (int i = 0; i < count; ++i) {
        const TImageCanvas::TPlacedCell& cell = cells[i];
        QRgb* line = out + cell.Left;
        const __m256i back = _mm256_set1_epi32(int(cell.Back));
        const __m256i fore = _mm256_set1_epi32(int(cell.Fore));
        for (long long row = firstRow; row < lastRow; ++row, line += step) {
            const unsigned rowBits = (unsigned(cell.Rows[row]) >> cell.Shift) & 0xFFu;
            const __m256i mask =
                _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(rowBits)), bitOf), bitOf);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line),
                                _mm256_blendv_epi8(back, fore, mask));
        }
    }
}
#endif

} // namespace

void TImageCanvas::BlitWhole(const TPlacedCell* cells, int count, QRgb* out, qsizetype step,
                             long long firstRow, long long lastRow) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        BlitWholeWide(cells, count, out, step, firstRow, lastRow);
        return;
    }
#endif
    BlitWholePortable(cells, count, out, step, firstRow, lastRow);
}

void TImageCanvas::Blit(const TPlacedCell* cells, int count, long long top) {
    if (count == 0)
        return;
    const long long width = Picture.width();
    const long long from = std::max(top, 0LL);
    const long long to = std::min<long long>(top + CellHeight, Picture.height());
    // The cells lie left to right: those cut at an edge first and last, whole ones between.
    int whole = 0;
    while (whole < count && cells[whole].Left < 0)
        ++whole;
    int wholeEnd = count;
    while (wholeEnd > whole && cells[wholeEnd - 1].Left + CellWidth > width)
        --wholeEnd;
    uchar* const bits = Picture.bits();
    const qsizetype stride = Picture.bytesPerLine();
    auto cut = [width](QRgb* line, const TPlacedCell& cell, unsigned rowBits) {
        const long long start = std::max(cell.Left, 0LL);
        const long long stop = std::min(cell.Left + CellWidth, width);
        for (long long px = start; px < stop; ++px)
            line[px] = (rowBits >> (px - cell.Left)) & 1u ? cell.Fore : cell.Back;
    };
    // Cut cells pixel by pixel, row after row.
    for (long long y = from; y < to; ++y) {
        QRgb* const line = reinterpret_cast<QRgb*>(bits + y * stride);
        const long long glyphRow = y - top;
        for (int i = 0; i < whole; ++i)
            cut(line, cells[i], unsigned(cells[i].Rows[glyphRow]) >> cells[i].Shift);
        for (int i = std::max(wholeEnd, whole); i < count; ++i)
            cut(line, cells[i], unsigned(cells[i].Rows[glyphRow]) >> cells[i].Shift);
    }
    // Whole cells one at a time, their colours set up once for their rows.
    QRgb* const first = reinterpret_cast<QRgb*>(bits + from * stride);
    BlitWhole(cells + whole, std::max(wholeEnd - whole, 0), first, stride / 4, from - top,
              to - top);
}
