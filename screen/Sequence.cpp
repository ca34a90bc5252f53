#include "screen/Sequence.h"

#include <limits>

std::int32_t ParameterValue(std::string_view characters) {
    std::size_t at = 0;
    while (at < characters.size() &&
           (characters[at] == ' ' || (characters[at] >= '\t' && characters[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < characters.size() && (characters[at] == '+' || characters[at] == '-')) {
        negative = characters[at] == '-';
        ++at;
    }
    // Accumulate towards the sign, stopping at the limit instead of overflowing.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    std::int64_t value = 0;
    for (; at < characters.size(); ++at) {
        char c = characters[at];
        if (c < '0' || c > '9')
            break;
        // Growing only below the limit keeps the product within 64 bits: 99999999999 is clamped to
        // 2147483647 at its tenth digit, and the eleventh is skipped.
        if (value < limit)
            value = value * 10 + (c - '0');
        if (value > limit)
            value = limit;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

// The end of the text that starts at data[at]: the next escape byte, or size.
std::size_t TextEnd(const char* data, std::size_t at, std::size_t size) {
    if (at >= size || data[at] == '\x1b')
        return at;
    const void* next = std::memchr(data + at, '\x1b', size - at);
    return next ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
}

// Parses the piece that starts at data[at] in one pass, its parameters read as they are
// scanned. In a line, the piece ends at the next escape byte; alone, it is all of
// [at, size), an escape byte in it an ordinary one. The end of the piece.
template <bool InLine>
std::size_t Parse(const char* data, std::size_t at, std::size_t size, TSequence& result) {
    result = TSequence();
    int counter = 0;
    std::int32_t* const params[] = {&result.Param1, &result.Param2, &result.Param3};
    // The parameter's characters since the piece's start or the last ';'; the first
    // byte (normally '[') is skipped unread. While they are only digits, few enough not
    // to overflow, their value is the one kept as they come; else they are read again.
    std::size_t paramStart = at + 1;
    std::uint32_t digits = 0;
    bool plain = true;
    auto value = [&](std::size_t end) {
        return plain && end - paramStart <= 9
                   ? static_cast<std::int32_t>(digits)
                   : ParameterValue(std::string_view(data + paramStart, end - paramStart));
    };
    auto finish = [&](std::size_t final, TSequenceKind empty, TSequenceKind withText) {
        const std::size_t end = InLine ? TextEnd(data, final + 1, size) : size;
        result.Text = std::string_view(data + final + 1, end - final - 1);
        result.Kind = result.Text.empty() ? empty : withText;
        return end;
    };
    for (std::size_t i = at + 1; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        const unsigned digit = c - unsigned('0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            continue;
        }
        switch (c) {
        case ';':
            *params[counter < 2 ? counter : 2] = value(i);
            ++counter;
            paramStart = i + 1;
            digits = 0;
            plain = true;
            if (counter == 3) // a fourth parameter: still skInvalid
                return InLine ? TextEnd(data, i + 1, size) : size;
            break;
        case 'H':
            *params[counter == 0 ? 0 : 1] = value(i);
            return finish(i, skPosition, skPositionText);
        case 'K':
            return finish(i, skErase, skEraseText);
        case 'm':
            *params[counter < 2 ? counter : 2] = value(i);
            return finish(i, skAttribute, skAttributeText);
        case '\x1b':
            if (InLine)
                return i; // no final letter: skInvalid
            plain = false;
            break;
        default:
            plain = false;
            break;
        }
    }
    return size; // no final letter: skInvalid
}

} // namespace

TSequence ParseSequence(std::string_view piece) {
    TSequence result;
    if (!piece.empty())
        Parse<false>(piece.data(), 0, piece.size(), result);
    return result;
}

std::size_t ParseLinePiece(const char* data, std::size_t size, std::size_t at,
                           TSequence& sequence) {
    return Parse<true>(data, at, size, sequence);
}
