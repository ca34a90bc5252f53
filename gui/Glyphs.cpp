#include "gui/Glyphs.h"

#include "gui/Fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>

namespace {
constexpr int CellWidthOfByte = 8;

QFont Unsmoothed(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
    return font;
}
} // namespace

TGlyphSet::TFace::TFace(const QFont& font)
    : Font(Unsmoothed(font)), Metrics(Font), Baseline(std::min(Metrics.ascent(), 15)) {}

TGlyphSet::TGlyphSet(const TTextFonts& fonts)
    : Half(fonts.Half.begin(), fonts.Half.end()), Full(fonts.Full.begin(), fonts.Full.end()),
      Other(fonts.Other) {}

const TGlyph& TGlyphSet::Blank() {
    static const TGlyph blank;
    return blank;
}

const TGlyph& TGlyphSet::Of(const TShiftJisChar& character) {
    if (!character.Valid)
        return Blank();
    Entry* entry;
    if (character.Bytes == 1) {
        entry = &Singles[character.Key & 0xFF];
    } else {
        std::unique_ptr<Page>& page = Doubles[character.Key >> 8];
        if (!page)
            page = std::make_unique<Page>();
        entry = &(*page)[character.Key & 0xFF];
    }
    if (!entry->Ready) {
        // Control characters draw nothing; everything else is rasterised once.
        const char32_t code = character.Code;
        if (character.Bytes == 2 || (code >= 0x20 && code != 0x7F))
            entry->Glyph = Rasterise(code, 8 * character.Bytes);
        entry->Ready = true;
    }
    return entry->Glyph;
}

TGlyph TGlyphSet::Rasterise(char32_t code, int width) const {
    // Each character from the first font that holds it, so that a bitmap face drawn as
    // it is, top-left in the cell, gives way to an outline font only where it has no
    // glyph.
    const TFace* face = &Other;
    for (const TFace& candidate : width > CellWidthOfByte ? Full : Half)
        if (candidate.Metrics.inFontUcs4(code)) {
            face = &candidate;
            break;
        }
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(face->Font);
        painter.setPen(Qt::white);
        painter.drawText(0, face->Baseline, QString::fromUcs4(&code, 1));
    }
    TGlyph glyph;
    for (int y = 0; y < 16; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint16_t bits = 0;
        for (int x = 0; x < width; ++x)
            if (qGray(line[x]) >= 128)
                bits = static_cast<std::uint16_t>(bits | (1u << x));
        glyph.Rows[static_cast<std::size_t>(y)] = bits;
    }
    return glyph;
}

TGlyphSet& GlyphSetFor(const std::string& fontName, int pixelSize) {
    // Keyed by the fonts themselves: names that resolve alike share a set, and a name
    // resolving anew (other font folders) gets its own.
    static std::map<QString, std::unique_ptr<TGlyphSet>> sets;
    const TTextFonts fonts = ResolveTextFonts(fontName, pixelSize);
    QString key;
    for (const std::vector<QFont>* chain : {&fonts.Half, &fonts.Full}) {
        for (const QFont& font : *chain)
            key += font.key() + QChar(u'\n');
        key += QChar(u'|');
    }
    key += fonts.Other.key();
    auto found = sets.find(key);
    if (found == sets.end())
        found = sets.emplace(key, std::make_unique<TGlyphSet>(fonts)).first;
    return *found->second;
}
