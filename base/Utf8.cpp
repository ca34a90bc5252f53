/*
 * Converts between code points and UTF-8, one character per call, in six-bit groups behind a lead
 * byte that tells the length. The reader moves past the continuation bytes only after its checks
 * pass, so after a failure the next call starts at the byte following the rejected lead.
 */
#include "base/Utf8.h"

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+3042 splits into 3, 1 and 2, giving E3 81 82.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
    // Unsigned, because a negative char would pass the ASCII test below.
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    std::size_t length;
    char32_t code, least;
    // C0 and C1 could only begin overlong forms, F5 and above only values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 1, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 2, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 3, code = lead & 0x07, least = 0x10000;
    else
        return std::nullopt;
    // at is at most size() here, so the subtraction cannot wrap.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    at += length;
    return code;
}
