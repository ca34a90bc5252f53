#include "gui/ShiftJis.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <memory>
#include <mutex>

const char* const ShiftJisEncoding = "windows-31j";

std::string FromShiftJis(std::string_view bytes) {
    QStringDecoder decoder(ShiftJisEncoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return text.toStdString();
}

std::string ToShiftJis(std::string_view utf8) {
    QStringEncoder encoder(ShiftJisEncoding, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return bytes.toStdString();
}

std::optional<std::string> ToShiftJisExactly(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The few characters JIS writes one way and the CP932 superset another: typed in the
    // JIS form (as input methods often give them) they mean the bytes the replays hold.
    static const std::pair<char16_t, char16_t> JisForms[] = {
        {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
        {u'\u2014', u'\u2015'}};
    for (const auto& [jis, windows] : JisForms)
        text.replace(QChar(jis), QChar(windows));
    QStringEncoder encoder(ShiftJisEncoding, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The converter writes a substitute for what it cannot hold; read back, the text
    // must come out as it went in.
    if (encoder.hasError() || FromShiftJis(bytes.toStdString()) != text.toStdString())
        return std::nullopt;
    return bytes.toStdString();
}

namespace {

// What the converter makes of one or two bytes: the single character they form, if any.
// A fresh decoder each time, as a used one keeps reporting its last error.
std::optional<char32_t> Decode(const char* bytes, int length) {
    QStringDecoder decoder(ShiftJisEncoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes, length));
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    const std::u32string codes = text.toStdU32String();
    // U+FFFD and the converter's substitute byte stand for bytes it could not read.
    if (codes.size() != 1 || codes[0] == 0xFFFD || (codes[0] == 0x1A && bytes[0] != 0x1A))
        return std::nullopt;
    return codes[0];
}

bool LeadRange(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Single bytes, and for each lead byte the characters its trail bytes form.
class TCharTable {
  public:
    TCharTable() {
        for (int byte = 0; byte < 256; ++byte) {
            const char bytes[1] = {static_cast<char>(byte)};
            const std::optional<char32_t> code = Decode(bytes, 1);
            Singles[byte] = {code.has_value(), code.value_or(0)};
            IsLead[byte] = !code && LeadRange(static_cast<unsigned char>(byte));
        }
    }

    struct Entry {
        bool Valid = false;
        char32_t Code = 0;
    };
    using Page = std::array<Entry, 256>;

    std::array<Entry, 256> Singles;
    std::array<bool, 256> IsLead{};

    const Page& Trails(unsigned char lead) {
        std::call_once(PageOnce[lead], [this, lead] {
            auto page = std::make_unique<Page>();
            for (int trail = 0; trail < 256; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::optional<char32_t> code = Decode(bytes, 2);
                (*page)[trail] = {code.has_value(), code.value_or(0)};
            }
            Pages[lead] = std::move(page);
        });
        return *Pages[lead];
    }

  private:
    std::array<std::once_flag, 256> PageOnce;
    std::array<std::unique_ptr<Page>, 256> Pages;
};

TCharTable& Table() {
    static TCharTable table;
    return table;
}

} // namespace

TShiftJisChar ShiftJisCharAt(std::string_view text, std::size_t at) {
    TCharTable& table = Table();
    const unsigned char first = static_cast<unsigned char>(text[at]);
    const TCharTable::Entry& single = table.Singles[first];
    if (single.Valid)
        return {1, true, single.Code, first};
    if (table.IsLead[first] && at + 1 < text.size()) {
        const unsigned char trail = static_cast<unsigned char>(text[at + 1]);
        const TCharTable::Entry& pair = table.Trails(first)[trail];
        if (pair.Valid)
            return {2, true, pair.Code, static_cast<std::uint16_t>(first << 8 | trail)};
    }
    return {1, false, 0, first};
}

const TShiftJisChar* ShiftJisSingleCharacters() {
    static const std::array<TShiftJisChar, 256> singles = [] {
        std::array<TShiftJisChar, 256> all{};
        for (int byte = 0; byte < 256; ++byte) {
            const char one = static_cast<char>(byte);
            all[static_cast<std::size_t>(byte)] = ShiftJisCharAt(std::string_view(&one, 1), 0);
        }
        return all;
    }();
    return singles.data();
}

TShiftJisChar ShiftJisCharOfKey(std::uint16_t key, int bytes) {
    if (bytes == 2) {
        const char pair[2] = {static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
        return ShiftJisCharAt(std::string_view(pair, 2), 0);
    }
    const char byte = static_cast<char>(key & 0xFF);
    return ShiftJisCharAt(std::string_view(&byte, 1), 0);
}
