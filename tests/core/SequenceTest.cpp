// The escape-sequence parser: one table of pieces, each with the whole expected result.
#include "screen/Sequence.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Taken from int32_t, so the saturation rows test the 32-bit boundary even where int is wider.
// 2147483648 is one past Max and must come back as Max; -2147483649 must come back as Min.
constexpr int Max = std::numeric_limits<std::int32_t>::max();
constexpr int Min = std::numeric_limits<std::int32_t>::min();

// The explicit size keeps zero bytes: built from the pointer alone, "[K\0z" would end at the zero
// and the parser would see a bare "[K" without text. The size leaves out the literal's terminator
// and counts an escape such as \x82 as one byte, so "[33m\x82\xa0\x83\x48" is 4 + 4 = 8.
std::string Bytes(const char* data, std::size_t size) { return std::string(data, size); }

// The table fills this aggregate by position, so moving a field or inserting one changes what the
// values in the rows mean.
struct TSequenceRow {
    const char* Name;
    std::string Piece;
    // A parameter that is left out or has no digits is expected as 0. Invalid rows carry values
    // too: a parameter closed by ';' stays stored when no final letter follows, so "[5;5h" expects
    // 5, 0, 0, while "[2k" has no ';' and expects zeros.
    int Kind, Param1, Param2, Param3;
    std::string Text;
};

// What closes a parameter decides where it goes. In "[1;2;3H" the two ';' store 1 and 2, then H
// writes its 3 over the second, giving 1, 3. K stores nothing, so "[1;2K" keeps the 1 and drops
// the 2. In "[5;5hK" the h is just a character of the second parameter, and the K after it makes
// the piece an erase with the 5 kept.
const std::vector<TSequenceRow> SequenceRows = {
    // Position.
    {"position", "[22;31H", skPosition, 22, 31, 0, ""},
    {"position with text", "[5;44Habc", skPositionText, 5, 44, 0, "abc"},
    {"position row only", "[7H", skPosition, 7, 0, 0, ""},
    {"position bare", "[H", skPosition, 0, 0, 0, ""},
    {"three parameters: third replaces column", "[1;2;3H", skPosition, 1, 3, 0, ""},
    {"empty column", "[5;H", skPosition, 5, 0, 0, ""},
    {"empty row", "[;5H", skPosition, 0, 5, 0, ""},
    {"H of the text is the final", "[0JHello", skPositionText, 0, 0, 0, "ello"},
    {"negative row", "[-3;4H", skPosition, -3, 4, 0, ""},
    {"plus sign", "[+7;4H", skPosition, 7, 4, 0, ""},
    {"sign alone", "[-;4H", skPosition, 0, 4, 0, ""},
    {"double sign", "[--3;4H", skPosition, 0, 4, 0, ""},
    {"leading blanks", "[  12; 9H", skPosition, 12, 9, 0, ""},
    {"digits up to first non-digit", "[1 2;4x5H", skPosition, 1, 4, 0, ""},
    {"non-numeric parameter", "[ab;?H", skPosition, 0, 0, 0, ""},

    // Erase.
    {"erase", "[K", skErase, 0, 0, 0, ""},
    {"erase digits dropped", "[2K", skErase, 0, 0, 0, ""},
    {"erase with text", "[K12", skEraseText, 0, 0, 0, "12"},
    {"erase after ';' keeps the stored parameter", "[1;2K", skErase, 1, 0, 0, ""},

    // Attribute.
    {"attribute", "[33m", skAttribute, 33, 0, 0, ""},
    {"attribute with text", "[7;33mX", skAttributeText, 7, 33, 0, "X"},
    {"attribute three parameters", "[0;33;40m", skAttribute, 0, 33, 40, ""},
    {"attribute bare", "[m", skAttribute, 0, 0, 0, ""},
    {"attribute empty middle", "[1;;4m", skAttribute, 1, 0, 4, ""},

    // Only the first final letter counts; the rest is text.
    {"later finals are text after H", "[5;5HKm", skPositionText, 5, 5, 0, "Km"},
    {"later finals are text after K", "[KHm", skEraseText, 0, 0, 0, "Hm"},
    {"later finals are text after m", "[32mHK", skAttributeText, 32, 0, 0, "HK"},

    // Case-sensitive finals: h, k, M and J are ordinary characters.
    {"lower h is no final", "[5;5h", skInvalid, 5, 0, 0, ""},
    {"lower k is no final", "[2k", skInvalid, 0, 0, 0, ""},
    {"upper M is no final", "[2M", skInvalid, 0, 0, 0, ""},
    {"lower h then K", "[5;5hK", skErase, 5, 0, 0, ""},
    {"upper M then m", "[33Mm", skAttribute, 33, 0, 0, ""},
    {"J then nothing", "[2J", skInvalid, 0, 0, 0, ""},
    {"private sequence", "[>5h", skInvalid, 0, 0, 0, ""},
    {"private mode", "[?25l", skInvalid, 0, 0, 0, ""},

    // The third ';' ends the parse.
    {"fourth attribute parameter", "[1;2;3;4m", skInvalid, 1, 2, 3, ""},
    {"fourth position parameter", "[1;2;3;4H", skInvalid, 1, 2, 3, ""},
    {"three semicolons then text", "[;;;mX", skInvalid, 0, 0, 0, ""},

    // Too short or no final letter.
    {"empty piece", "", skInvalid, 0, 0, 0, ""},
    {"lone bracket", "[", skInvalid, 0, 0, 0, ""},
    {"only parameters", "[5;5", skInvalid, 5, 0, 0, ""},
    {"plain text", "hello", skInvalid, 0, 0, 0, ""},

    // The first byte is skipped unread, whatever it is.
    {"other first byte", "X5;5H", skPosition, 5, 5, 0, ""},
    {"final letter as first byte", "H5;5H", skPosition, 5, 5, 0, ""},
    {"m as first byte", "m33m", skAttribute, 33, 0, 0, ""},
    {"lone final letter", "H", skInvalid, 0, 0, 0, ""},
    {"semicolon as first byte", ";5H", skPosition, 5, 0, 0, ""},

    // Parameters of any length, saturating at the 32-bit limits.
    {"three-digit row", "[100;5H", skPosition, 100, 5, 0, ""},
    {"leading zeros", "[007;0005H", skPosition, 7, 5, 0, ""},
    {"largest value", "[2147483647;2147483647H", skPosition, Max, Max, 0, ""},
    {"one past largest", "[2147483648;5H", skPosition, Max, 5, 0, ""},
    {"huge value", "[99999999999999999999999;5H", skPosition, Max, 5, 0, ""},
    {"smallest value", "[-2147483648m", skAttribute, Min, 0, 0, ""},
    {"one past smallest", "[-2147483649m", skAttribute, Min, 0, 0, ""},
    {"huge negative", "[-99999999999999999999m", skAttribute, Min, 0, 0, ""},
    {"thousand digits", "[" + std::string(1000, '9') + ";0" + std::string(1000, '0') + "1H",
     skPosition, Max, 1, 0, ""},
    {"long parameter without final", "[" + std::string(100000, '1'), skInvalid, 0, 0, 0, ""},

    // Text is every byte after the final letter, unscanned and uncut.
    {"long text", "[5;3H" + std::string(500, 'a'), skPositionText, 5, 3, 0, std::string(500, 'a')},
    // 0x83 0x48 is one double-byte character whose second byte is "H".
    {"double-byte text", Bytes("[33m\x82\xa0\x83\x48", 8), skAttributeText, 33, 0, 0,
     Bytes("\x82\xa0\x83\x48", 4)},
    {"zero byte in text", Bytes("[K\0z", 4), skEraseText, 0, 0, 0, Bytes("\0z", 2)},
    {"zero byte in parameter", Bytes("[5\0;6H", 6), skPosition, 5, 6, 0, ""},
};

} // namespace

TEST(Sequence, Parse) {
    for (const TSequenceRow& row : SequenceRows) {
        // The trace lasts until the end of this turn of the loop and adds the row's name to a
        // failure message. The EXPECT checks do not stop the test, so the rows after a failing one
        // are still checked.
        SCOPED_TRACE(row.Name);
        const TSequence result = ParseSequence(row.Piece);
        EXPECT_EQ(int(result.Kind), row.Kind);
        EXPECT_EQ(result.Param1, row.Param1);
        EXPECT_EQ(result.Param2, row.Param2);
        EXPECT_EQ(result.Param3, row.Param3);
        // Compared by length and content, so the zero byte in "\0z" is part of the check instead
        // of ending it.
        EXPECT_EQ(std::string(result.Text), row.Text);
    }
}
