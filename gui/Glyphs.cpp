#include "gui/Glyphs.h"

#include "gui/Fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <algorithm>
#include <map>

namespace {
constexpr const char* Encoding = "windows-31j";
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

const TGlyph& TGlyphSet::At(std::string_view text, std::size_t at, int& bytes) {
    unsigned char first = static_cast<unsigned char>(text[at]);
    Entry& single = Single(first);
    bytes = 1;
    if (single.State == Kind::Glyph)
        return single.Glyph;
    if (single.State == Kind::Lead && at + 1 < text.size()) {
        Entry& pair = Double(first, static_cast<unsigned char>(text[at + 1]));
        if (pair.State == Kind::Glyph) {
            bytes = 2;
            return pair.Glyph;
        }
    }
    return Blank();
}

TGlyphSet::Entry& TGlyphSet::Single(unsigned char byte) {
    Entry& entry = Singles[byte];
    if (entry.State != Kind::Unknown)
        return entry;
    char bytes[1] = {static_cast<char>(byte)};
    char32_t code = 0;
    if (Decode(bytes, 1, code)) {
        entry.State = Kind::Glyph;
        if (code >= 0x20 && code != 0x7F)
            entry.Glyph = Rasterise(code, 8);
    } else {
        // Not a character alone: the first of two bytes, or a byte that forms none.
        bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        entry.State = lead ? Kind::Lead : Kind::Blank;
    }
    return entry;
}

TGlyphSet::Entry& TGlyphSet::Double(unsigned char lead, unsigned char trail) {
    std::unique_ptr<Page>& page = Doubles[lead];
    if (!page)
        page = std::make_unique<Page>();
    Entry& entry = (*page)[trail];
    if (entry.State != Kind::Unknown)
        return entry;
    char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char32_t code = 0;
    if (Decode(bytes, 2, code)) {
        entry.State = Kind::Glyph;
        entry.Glyph = Rasterise(code, 16);
    } else {
        entry.State = Kind::Blank;
    }
    return entry;
}

bool TGlyphSet::Decode(const char* bytes, int length, char32_t& code) {
    // A fresh decoder each time: a used one keeps reporting its last error. This runs
    // once per character and font.
    QStringDecoder decoder(Encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, length));
    if (decoder.hasError() || text.isEmpty())
        return false;
    std::u32string codes = text.toStdU32String();
    if (codes.size() != 1 || codes[0] == 0xFFFD || (codes[0] == 0x1A && bytes[0] != 0x1A))
        return false;
    code = codes[0];
    return true;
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
