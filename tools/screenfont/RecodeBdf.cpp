// tallowmere-recode-bdf: rewrites a JIS-encoded BDF bitmap font (JIS X 0201 or JIS X 0208)
// as a Unicode font under a family name of its own, for the text panes.
//
//     tallowmere-recode-bdf INPUT.bdf OUTPUT.bdf FAMILY
//
// Each glyph's code becomes the character its Shift-JIS bytes decode to through the same
// converter the viewer uses, so a glyph is found for exactly the code the viewer asks
// for; glyphs that are no Shift-JIS character are left out. The bitmaps are untouched.
#include <QStringDecoder>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class TCharset { Single, Double };

struct TError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool StartsWith(const std::string& line, const std::string& word) {
    return line.size() >= word.size() && line.compare(0, word.size(), word) == 0 &&
           (line.size() == word.size() || line[word.size()] == ' ');
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value of a property line ("NAME value" or "NAME \"value\""), unquoted.
std::string ValueOf(const std::string& line) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return std::string();
    std::string value = line.substr(space + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

long ParseNumber(const std::string& text, int lineNumber) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw TError("line " + std::to_string(lineNumber) + ": not a number: " + text);
    return value;
}

// The Shift-JIS bytes of a code in the font's charset, empty when it has none.
std::string ShiftJisBytes(TCharset charset, long code) {
    if (charset == TCharset::Single)
        return code >= 0 && code <= 0xFF ? std::string(1, char(code)) : std::string();
    const long row = code >> 8, cell = code & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return std::string();
    const long lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
    const long trail = row % 2 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return std::string{char(lead), char(trail)};
}

// The one printable character the bytes decode to, or 0.
char32_t Decode(const std::string& bytes) {
    QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw TError("no windows-31j converter in this Qt");
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return 0;
    std::u32string codes = text.toStdU32String();
    if (codes.size() != 1)
        return 0;
    const char32_t code = codes[0];
    // Controls, the substitute the converter gives for an unmapped byte, the
    // replacement character.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFFFD)
        return 0;
    return code;
}

std::string Recode(std::istream& in, const std::string& family) {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> glyphs;
    std::set<char32_t> used;
    TCharset charset = TCharset::Single;
    bool charsetKnown = false, ended = false;
    long defaultChar = -1;
    std::string line;
    int lineNumber = 0;
    std::vector<std::string> glyph;
    bool inGlyph = false, keep = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ended)
            continue;
        if (inGlyph) {
            if (StartsWith(line, "ENCODING")) {
                std::istringstream fields(line.substr(8));
                std::string first;
                fields >> first;
                const long code = ParseNumber(first, lineNumber);
                const char32_t unicode = Decode(ShiftJisBytes(charset, code));
                keep = unicode != 0 && used.insert(unicode).second;
                line = "ENCODING " + std::to_string(static_cast<unsigned long>(unicode));
            }
            glyph.push_back(line);
            if (line == "ENDCHAR") {
                if (keep)
                    glyphs.push_back(glyph);
                glyph.clear();
                inGlyph = false;
            }
            continue;
        }
        if (StartsWith(line, "STARTCHAR")) {
            if (!charsetKnown)
                throw TError("no CHARSET_REGISTRY before the first glyph");
            inGlyph = true;
            keep = false;
            glyph.push_back(line);
        } else if (line == "ENDFONT") {
            ended = true;
        } else if (StartsWith(line, "CHARSET_REGISTRY")) {
            const std::string registry = ValueOf(line);
            if (registry == "JISX0201.1976")
                charset = TCharset::Single;
            else if (registry.rfind("JISX0208", 0) == 0)
                charset = TCharset::Double;
            else
                throw TError("not a JIS font: CHARSET_REGISTRY " + registry);
            charsetKnown = true;
            header.push_back("CHARSET_REGISTRY \"ISO10646\"");
        } else if (StartsWith(line, "CHARSET_ENCODING")) {
            header.push_back("CHARSET_ENCODING \"1\"");
        } else if (StartsWith(line, "FAMILY_NAME")) {
            header.push_back("FAMILY_NAME " + Quoted(family));
        } else if (StartsWith(line, "DEFAULT_CHAR")) {
            defaultChar = ParseNumber(ValueOf(line), lineNumber);
            header.push_back(line); // rewritten once the charset is known
        } else if (StartsWith(line, "FONT")) {
            // -FOUNDRY-FAMILY-WEIGHT-SLANT-SETWIDTH-STYLE-PIXELS-POINTS-RX-RY-SPACING-
            // AVERAGE-REGISTRY-ENCODING
            std::vector<std::string> fields;
            std::string name = ValueOf(line), field;
            std::istringstream parts(name);
            while (std::getline(parts, field, '-'))
                fields.push_back(field);
            if (fields.size() != 15 || !fields[0].empty())
                throw TError("not an XLFD font name: " + name);
            fields[2] = family;
            fields[13] = "ISO10646";
            fields[14] = "1";
            std::string renamed;
            for (std::size_t i = 1; i < fields.size(); ++i)
                renamed += "-" + fields[i];
            header.push_back("FONT " + renamed);
        } else if (!StartsWith(line, "CHARS")) {
            header.push_back(line);
        }
    }
    if (inGlyph || !ended)
        throw TError("the font ends early");
    if (glyphs.empty())
        throw TError("no glyph is a Shift-JIS character");

    std::string out;
    for (const std::string& kept : header) {
        if (StartsWith(kept, "DEFAULT_CHAR")) {
            const char32_t unicode = Decode(ShiftJisBytes(charset, defaultChar));
            if (unicode == 0 || !used.count(unicode))
                throw TError("the default character is no Shift-JIS character");
            out += "DEFAULT_CHAR " + std::to_string(static_cast<unsigned long>(unicode)) + "\n";
        } else {
            out += kept + "\n";
        }
        if (kept == "ENDPROPERTIES")
            out += "CHARS " + std::to_string(glyphs.size()) + "\n";
    }
    for (const std::vector<std::string>& kept : glyphs)
        for (const std::string& glyphLine : kept)
            out += glyphLine + "\n";
    out += "ENDFONT\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[3]).empty() ||
        std::string(argv[3]).find_first_of("-\"\n") != std::string::npos) {
        std::cerr << "usage: tallowmere-recode-bdf INPUT.bdf OUTPUT.bdf FAMILY\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw TError(std::string("cannot read ") + argv[1]);
        const std::string font = Recode(in, argv[3]);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(font.data(), std::streamsize(font.size()));
        out.close();
        if (!out)
            throw TError(std::string("cannot write ") + argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "tallowmere-recode-bdf: " << argv[1] << ": " << error.what() << '\n';
        std::remove(argv[2]);
        return 1;
    }
}
