// Classifies the remainder of one escape sequence: cursor position (CUP), erase (EL) or
// attribute (SGR), its parameters and the text after its final letter; and cuts a line
// into those sequences. Pure; knows nothing of drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The same for the piece of a line that starts at data[at], just after an escape byte,
// and runs to the next escape byte or to size: read in one pass with the cutting. The end
// of the piece.
std::size_t ParseLinePiece(const char* data, std::size_t size, std::size_t at, TSequence& sequence);

// A parameter's value: leading blanks, an optional sign, then decimal digits up to the
// first non-digit, saturating at the limits of a signed 32-bit integer; no digits is 0.
std::int32_t ParameterValue(std::string_view characters);

// The sequences of one replay line in order: the line cut at every escape byte (a run of
// them, or one at the line's start, cuts out no empty piece), the first piece dropped
// unread as the batch command in front ("ECHO "), each further piece classified. A line
// without an escape byte holds none.
class TLineSequences {
  public:
    explicit TLineSequences(std::string_view line) : Line(line) {}

    // The next sequence, its Text a view into the line; false past the last.
    bool Next(TSequence& sequence) {
        const char* const data = Line.data();
        const std::size_t size = Line.size();
        while (At < size) {
            if (data[At] == '\x1b') {
                ++At;
                continue;
            }
            if (BatchCommand) {
                BatchCommand = false;
                const void* next = std::memchr(data + At, '\x1b', size - At);
                At = next ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
                continue;
            }
            At = ParseLinePiece(data, size, At, sequence);
            return true;
        }
        return false;
    }

  private:
    std::string_view Line;
    std::size_t At = 0;
    bool BatchCommand = true; // the next piece is the first, never drawn
};
