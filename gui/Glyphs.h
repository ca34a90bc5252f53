// Glyph masks on the cell grid, decoded and rasterised once per character and font.
#pragma once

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

    // The character at text[at]: its glyph, and in bytes how many cells it takes (1 for
    // a single byte, 2 for a double-byte character). A byte that starts no valid
    // character is one blank cell.
    const TGlyph& At(std::string_view text, std::size_t at, int& bytes);

    static const TGlyph& Blank();

  private:
    enum class Kind : std::uint8_t { Unknown, Glyph, Blank, Lead };
    struct Entry {
        Kind State = Kind::Unknown;
        TGlyph Glyph;
    };
    using Page = std::array<Entry, 256>;

    Entry& Single(unsigned char byte);
    Entry& Double(unsigned char lead, unsigned char trail);
    static bool Decode(const char* bytes, int length, char32_t& code);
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
