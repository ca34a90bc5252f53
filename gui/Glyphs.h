// Glyph masks on the cell grid, decoded and rasterised once per character and font.
#pragma once

#include "base/ShiftJis.h"
#include "gui/Fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One bit per pixel, bit x of Rows[y] set where the glyph covers (x, y). A blank cell
// is all zero.
struct TGlyph {
    std::array<std::uint16_t, 16> Rows{};
};

class TGlyphSet {
  public:
    explicit TGlyphSet(const TTextFonts& fonts);

    // The glyph of a character as ShiftJisCharAt cuts it; blank when it is no character
    // or a control character.
    const TGlyph& Of(const TShiftJisChar& character);
    // The same by the character's key and its width in bytes, as the cells keep it.
    const TGlyph& OfKey(std::uint16_t key, int bytes) {
        const Entry* entry = bytes == 1          ? &Singles[key & 0xFF]
                             : Doubles[key >> 8] ? &(*Doubles[key >> 8])[key & 0xFF]
                                                 : nullptr;
        return entry && entry->Ready ? entry->Glyph : Of(ShiftJisCharOfKey(key, bytes));
    }

    static const TGlyph& Blank();

  private:
    struct Entry {
        bool Ready = false;
        TGlyph Glyph;
    };
    using Page = std::array<Entry, 256>;

    TGlyph Rasterise(char32_t code, int width) const;

    // A font drawing glyphs with their top at the cell's top.
    struct TFace {
        explicit TFace(const QFont& font);
        QFont Font;
        QFontMetrics Metrics;
        int Baseline;
    };
    std::vector<TFace> Half, Full;
    TFace Other;
    Page Singles;
    std::array<std::unique_ptr<Page>, 256> Doubles;
};

// The glyph set for a font name and pixel size, of the fonts they resolve to; kept for
// the program's life.
TGlyphSet& GlyphSetFor(const std::string& fontName, int pixelSize);
