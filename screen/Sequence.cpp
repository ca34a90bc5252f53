/*
 * Scans one piece from its second byte, storing the number before each semicolon, until H, K or m
 * decides what the sequence is. ParameterValue converts the characters between separators, and the
 * finish step picks the kind by whether text follows. The first such letter ends the scan, so
 * later ones belong to the text. A piece without one, or with a third semicolon, stays invalid but
 * keeps the parameters already stored.
 */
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

TSequence ParseSequence(std::string_view piece) {
    TSequence result;
    int counter = 0;
    std::int32_t* const params[] = {&result.Param1, &result.Param2, &result.Param3};
    // The parameter's characters since the piece's start or the last ';'; the first
    // byte (normally '[') is skipped unread.
    std::size_t paramStart = 1;
    auto finish = [&](std::size_t at, TSequenceKind empty, TSequenceKind withText) {
        result.Text = piece.substr(at + 1);
        result.Kind = result.Text.empty() ? empty : withText;
        return result;
    };
    for (std::size_t at = 1; at < piece.size(); ++at) {
        const std::string_view parameter = piece.substr(paramStart, at - paramStart);
        switch (piece[at]) {
        case ';':
            *params[counter < 2 ? counter : 2] = ParameterValue(parameter);
            ++counter;
            paramStart = at + 1;
            if (counter == 3)
                return result; // a fourth parameter: still skInvalid
            break;
        // For "5;3H" the semicolon stored 5 in Param1 and 3 goes to Param2. After two semicolons
        // the number before H replaces Param2.
        case 'H':
            *params[counter == 0 ? 0 : 1] = ParameterValue(parameter);
            return finish(at, skPosition, skPositionText);
        // Characters before K are not converted, so "[2K" leaves Param1 at 0.
        case 'K':
            return finish(at, skErase, skEraseText);
        case 'm':
            *params[counter < 2 ? counter : 2] = ParameterValue(parameter);
            return finish(at, skAttribute, skAttributeText);
        default:
            break;
        }
    }
    return result; // no final letter: skInvalid
}
