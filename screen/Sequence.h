// Classifies the remainder of one escape sequence: cursor position, erase or attribute,
// its parameters and the text after its final letter. Pure; knows nothing of drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TSequenceKind : int {
    skInvalid = -1,
    skPosition = 0,
    skPositionText = 1,
    skErase = 2,
    skEraseText = 3,
    skAttribute = 4,
    skAttributeText = 5,
};

struct TSequence {
    TSequenceKind Kind = skInvalid;
    std::int32_t Param1 = 0;
    std::int32_t Param2 = 0;
    std::int32_t Param3 = 0;
    // Every byte after the final letter; a view into the parsed piece.
    std::string_view Text;
};

// piece: the bytes between one escape byte and the next, the escape byte excluded.
TSequence ParseSequence(std::string_view piece);

// A parameter's value: leading blanks, an optional sign, then decimal digits up to the
// first non-digit, saturating at the limits of a signed 32-bit integer; no digits is 0.
std::int32_t ParameterValue(std::string_view characters);
