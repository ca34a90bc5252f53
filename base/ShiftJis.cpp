#include "base/ShiftJis.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <vector>

const char* const ShiftJisEncoding = "windows-31j";

namespace {

struct TCloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using TConverter = std::unique_ptr<UConverter, TCloseConverter>;

// Converters lent out a call at a time: a converter keeps state between calls, so one
// serves one thread at once. Kept for the process, not one a thread: a thread-local
// with a destructor must be registered on each thread, which can fail on a worker when
// memory runs out. Strict ones stop at the first byte or character they cannot convert
// instead of writing a substitute.
class TConverters {
  public:
    ~TConverters() {
        for (std::vector<UConverter*>& kind : Free)
            for (UConverter* converter : kind)
                ucnv_close(converter);
    }

    TConverter Take(bool strict) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            std::vector<UConverter*>& free = Free[strict ? 1 : 0];
            if (!free.empty()) {
                TConverter converter(free.back());
                free.pop_back();
                ucnv_reset(converter.get());
                return converter;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        TConverter converter(ucnv_open(ShiftJisEncoding, &status));
        if (U_FAILURE(status) || !converter)
            throw std::runtime_error(std::string("no ") + ShiftJisEncoding + " converter");
        if (strict) {
            ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                &status);
            ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                                  nullptr, &status);
        }
        return converter;
    }

    // Back for the next call; closed when there is no room to keep it.
    void Give(TConverter converter, bool strict) noexcept {
        std::lock_guard<std::mutex> guard(Lock);
        try {
            Free[strict ? 1 : 0].push_back(converter.get());
            converter.release();
        } catch (const std::bad_alloc&) {
        }
    }

  private:
    std::mutex Lock;
    std::vector<UConverter*> Free[2];
};

TConverters& Converters() {
    static TConverters converters;
    return converters;
}

// A converter for the length of one call.
class TLentConverter {
  public:
    explicit TLentConverter(bool strict) : Strict(strict), Converter(Converters().Take(strict)) {}
    ~TLentConverter() { Converters().Give(std::move(Converter), Strict); }
    TLentConverter(const TLentConverter&) = delete;
    TLentConverter& operator=(const TLentConverter&) = delete;
    UConverter* get() const { return Converter.get(); }

  private:
    bool Strict;
    TConverter Converter;
};

// Shift-JIS bytes as UTF-16; false when strict and a byte forms no character. A lead
// byte at the very end is left unread, as Qt's converter leaves it.
bool ToUtf16(std::string_view bytes, bool strict, std::u16string& text) {
    const TLentConverter lent(strict);
    UConverter* converter = lent.get();
    // Never more UTF-16 units than bytes, plus room for a substitute.
    text.resize(bytes.size() + 2);
    UChar* const start = reinterpret_cast<UChar*>(text.data());
    UChar* target = start;
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, start + text.size(), &source, bytes.data() + bytes.size(),
                   nullptr, false, &status);
    if (U_FAILURE(status))
        return false;
    text.resize(static_cast<std::size_t>(target - start));
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string utf8(text.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    utf8.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return utf8;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string text(utf8.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()),
                         static_cast<std::int32_t>(text.size()), &length, utf8.data(),
                         static_cast<std::int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return text;
}

// UTF-16 as Shift-JIS; nothing when strict and a character has no code there.
std::optional<std::string> FromUtf16(const std::u16string& text, bool strict) {
    const TLentConverter lent(strict);
    UConverter* converter = lent.get();
    std::string bytes(text.size() * 2 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_fromUChars(converter, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                        reinterpret_cast<const UChar*>(text.data()),
                        static_cast<std::int32_t>(text.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

} // namespace

std::string FromShiftJis(std::string_view bytes) {
    std::u16string text;
    ToUtf16(bytes, false, text);
    return Utf16ToUtf8(text);
}

std::string ToShiftJis(std::string_view utf8) {
    return FromUtf16(Utf8ToUtf16(utf8), false).value_or(std::string());
}

std::optional<std::string> ToShiftJisExactly(std::string_view utf8) {
    std::u16string text = Utf8ToUtf16(utf8);
    // The few characters JIS writes one way and the CP932 superset another: typed in the
    // JIS form (as input methods often give them) they mean the bytes the replays hold.
    static const std::pair<char16_t, char16_t> JisForms[] = {
        {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
        {u'\u2014', u'\u2015'}};
    for (char16_t& unit : text)
        for (const auto& [jis, windows] : JisForms)
            if (unit == jis)
                unit = windows;
    std::optional<std::string> bytes = FromUtf16(text, true);
    // Read back, the text must come out as it went in: a character that only maps one
    // way (a fallback) is not the one typed.
    std::u16string back;
    if (!bytes || !ToUtf16(*bytes, true, back) || back != text)
        return std::nullopt;
    return bytes;
}

namespace {

// What the converter makes of one or two bytes: the single character they form, if any.
std::optional<char32_t> Decode(const char* bytes, int length) {
    std::u16string text;
    if (!ToUtf16(std::string_view(bytes, static_cast<std::size_t>(length)), true, text) ||
        text.empty())
        return std::nullopt;
    // One character, possibly outside the BMP.
    char32_t code = text[0];
    std::size_t units = 1;
    if (code >= 0xD800 && code <= 0xDBFF && text.size() >= 2 && text[1] >= 0xDC00 &&
        text[1] <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
        units = 2;
    }
    if (text.size() != units || code == 0xFFFD || (code == 0x1A && bytes[0] != 0x1A))
        return std::nullopt;
    return code;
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
    // A single byte from the table of them: what reads cells back asks for many.
    static const TShiftJisChar* const singles = ShiftJisSingleCharacters();
    return singles[key & 0xFF];
}
