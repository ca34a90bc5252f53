// The line renderer on recording panes: the exact drawing calls each line makes and the
// state it leaves.
#include "support/Recording.h"

#include "base/Color.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected calls and states are compared as strings, so these must match the recorded colour text
// exactly, lower-case digits included.
const std::string White = "#ffffff", Black = "#000000", Red = "#ff0000", Green = "#00ff00",
                  Yellow = "#ffff00", Blue = "#0000ff", Cyan = "#00ffff";

// Between two lines of a row: a new step begins, as the playback commands clear AttrSet.
const std::string NewStep = "--new step--";

// The unsigned loop variable matters: where char is signed, byte 0x81 would be negative and index
// before the table. Hex also keeps blanks and double-byte text as one word without spaces, which
// PlaceOf relies on.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

// Builds the string a pane is expected to record: white "A" on black at 8,48 of the map is "text
// map 8 48 #ffffff #000000 41".
std::string Text(const char* pane, int x, int y, const std::string& fore, const std::string& back,
                 const std::string& bytes) {
    return "text " + std::string(pane) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           fore + " " + back + " " + Hex(bytes);
}

// Spelled out here instead of calling FullWidthBlanks, so a mistake in that function cannot change
// the expectation as well.
std::string FullBlanks(int n) {
    std::string blanks;
    for (int i = 0; i < n; ++i)
        blanks += "\x81\x40";
    return blanks;
}

// The side-row clear: 18 full-width blanks, white on black, from x 0.
std::string ClearSide(int y) { return Text("side", 0, y, White, Black, FullBlanks(18)); }

// A renderer over three recording panes prepared as the form prepares its own; the
// calls of all three in one list, in order.
struct TRecordingPanes {
    // Members are initialised in declaration order: the list comes before the canvases that take
    // its address, and the canvases before the renderer that is given them.
    std::vector<std::string> Calls;
    TRecordingCanvas Map{"map", 321, 320, &Calls};
    TRecordingCanvas Side{"side", 305, 337, &Calls};
    TRecordingCanvas Message{"message", 633, 33, &Calls};
    TLineRenderer Renderer{TPanes{Map, Side, Message}};

    // Resetting the panes is itself recorded, so both the panes' own lists and the shared one are
    // emptied. Lines checks the shared list and HugePositions the separate ones.
    TRecordingPanes() {
        ResetPanes(Map, Side, Message);
        for (TRecordingCanvas* pane : {&Map, &Side, &Message})
            pane->Calls.clear();
        Calls.clear();
    }

    // "cursor 1,3 side 0 attr 1 #ffff00/#000000".
    std::string State() const {
        return "cursor " + std::to_string(Renderer.State.CursorX) + "," +
               std::to_string(Renderer.State.CursorY) + " side " +
               std::to_string(Renderer.State.SideColumn) + " attr " +
               std::to_string(Renderer.State.AttrSet) + " " +
               ColorToHex(Renderer.State.Colors.ForeColor) + "/" +
               ColorToHex(Renderer.State.Colors.BackColor);
    }

    // The marker clears the flag alone; cursor, SideColumn and colours are left for the next
    // RenderLine to find.
    void Render(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (line == NewStep)
                Renderer.State.AttrSet = 0;
            else
                Renderer.RenderLine(line);
        }
    }
};

// Pixel position of a recorded text call.
struct TCallPlace {
    long long X = 0, Y = 0, Bytes = 0;
};
// Splits the call at blanks, so it works only for text calls in the form Text builds. The colours
// are read just to reach the hex word, whose length is halved: "58595a" is 3 bytes.
TCallPlace PlaceOf(const std::string& call) {
    std::istringstream in(call);
    std::string word, pane, fore, back, hex;
    TCallPlace place;
    in >> word >> pane >> place.X >> place.Y >> fore >> back >> hex;
    place.Bytes = static_cast<long long>(hex.size() / 2);
    return place;
}

// Each row: the lines (a "--new step--" between two clears AttrSet as the playback
// commands do), SideColumn before them, every drawing call in order, and the state
// left: the cursor, SideColumn, AttrSet and the colour pair.
struct TLinesRow {
    const char* Name;
    std::vector<std::string> Lines;
    // A non-zero start shows whether a line keeps the value or resets it.
    int SideColumnBefore;
    // Compared as a whole, so a surplus call or a changed order fails, and an empty list means
    // that nothing may be drawn.
    std::vector<std::string> Calls;
    std::string State;
};

// The expected numbers follow from the position: the cursor is column - 2, row - 2. Map text lies
// at 8 * CursorX, 16 * CursorY, so "[5;3H" gives cursor 1,3 and pixel 8,48. Side text lies at 8 *
// SideColumn, 16 * (row - 1), and message text at x 0, 16 * (row - 23).
std::vector<TLinesRow> LinesRows() {
    std::vector<TLinesRow> rows;
    // The row keeps only the name's pointer, so pass a string literal or something else that
    // outlives the rows.
    auto add = [&rows](const char* name, const std::vector<std::string>& lines,
                       int sideColumnBefore, const std::vector<std::string>& calls,
                       const char* state) {
        rows.push_back({name, lines, sideColumnBefore, calls, state});
    };

    // Lines that draw nothing.
    add("no escape byte", {"ECHO hello"}, 4, {}, "cursor 0,0 side 4 attr 0 #ffffff/#000000");
    add("empty line", {""}, 0, {}, "cursor 0,0 side 0 attr 0 #ffffff/#000000");
    add("escape bytes only", {"\x1b\x1b\x1b"}, 0, {}, "cursor 0,0 side 0 attr 0 #ffffff/#000000");
    // What stands before the first sequence, normally "ECHO ", is dropped. With nothing there, the
    // first sequence itself is dropped and even the cursor stays put.
    add("escape at line start", {"\x1b[5;3HA"}, 0, {}, "cursor 0,0 side 0 attr 0 #ffffff/#000000");
    add("escape at line start, then more", {"\x1b[5;3HA\x1b[6;4HB"}, 0,
        {Text("map", 16, 64, White, Black, "B")}, "cursor 2,4 side 0 attr 0 #ffffff/#000000");
    add("first piece looks like a sequence", {"[5;3HA\x1b[6;3HB"}, 0,
        {Text("map", 8, 64, White, Black, "B")}, "cursor 1,4 side 0 attr 0 #ffffff/#000000");

    // Map text.
    add("positioned text", {"ECHO \x1b[5;3HA"}, 0, {Text("map", 8, 48, White, Black, "A")},
        "cursor 1,3 side 0 attr 0 #ffffff/#000000");
    add("runs of escape bytes", {"ECHO \x1b\x1b\x1b[5;3HA\x1b\x1b"}, 0,
        {Text("map", 8, 48, White, Black, "A")}, "cursor 1,3 side 0 attr 0 #ffffff/#000000");
    add("coloured text", {"ECHO \x1b[5;3H\x1b[33mA"}, 0, {Text("map", 8, 48, Yellow, Black, "A")},
        "cursor 1,3 side 0 attr 1 #ffff00/#000000");
    // C lands on the same pixel as AB, because coloured map text starts at the cursor and leaves
    // it unchanged.
    add("map text never moves the cursor", {"ECHO \x1b[5;3H\x1b[31mAB\x1b[32mC"}, 0,
        {Text("map", 8, 48, Red, Black, "AB"), Text("map", 8, 48, Green, Black, "C")},
        "cursor 1,3 side 0 attr 1 #00ff00/#000000");
    add("first map cell", {"ECHO \x1b[2;2HA"}, 0, {Text("map", 0, 0, White, Black, "A")},
        "cursor 0,0 side 0 attr 0 #ffffff/#000000");
    add("last map cell", {"ECHO \x1b[21;40HA"}, 0, {Text("map", 304, 304, White, Black, "A")},
        "cursor 38,19 side 0 attr 0 #ffffff/#000000");
    // Positioned text is drawn on the map for columns 2 to 40 and rows 2 to 21. Outside them the
    // text is lost but the cursor still moves, here to 41 - 2 = 39.
    add("column 41 out of range", {"ECHO \x1b[5;41HA"}, 0, {},
        "cursor 39,3 side 0 attr 0 #ffffff/#000000");
    add("column 1 out of range", {"ECHO \x1b[5;1HA"}, 0, {},
        "cursor -1,3 side 0 attr 0 #ffffff/#000000");
    add("row 1 out of range", {"ECHO \x1b[1;3HA"}, 0, {},
        "cursor 1,-1 side 0 attr 0 #ffffff/#000000");
    add("row 22 out of range", {"ECHO \x1b[22;3HA"}, 0, {},
        "cursor 1,20 side 0 attr 0 #ffffff/#000000");
    add("time position, coloured", {"ECHO \x1b[22;31H\x1b[33mx"}, 0,
        {Text("map", 232, 320, Yellow, Black, "x")}, "cursor 29,20 side 0 attr 1 #ffff00/#000000");
    // Coloured text has no such range check: cursor 68,28 gives pixel 544,448, beyond the 321 by
    // 320 map, and the call is still made.
    add("coloured text far right", {"ECHO \x1b[30;70H\x1b[31mZ"}, 0,
        {Text("map", 544, 448, Red, Black, "Z")}, "cursor 68,28 side 0 attr 1 #ff0000/#000000");
    add("coloured text above and left", {"ECHO \x1b[1;1H\x1b[32mZ"}, 0,
        {Text("map", -8, -16, Green, Black, "Z")}, "cursor -1,-1 side 0 attr 1 #00ff00/#000000");
    add("three-digit row", {"ECHO \x1b[100;5H\x1b[36mq"}, 0,
        {Text("map", 24, 1568, Cyan, Black, "q")}, "cursor 3,98 side 0 attr 1 #00ffff/#000000");
    add("initial cursor is map cell 0,0", {"ECHO \x1b[36mA"}, 0,
        {Text("map", 0, 0, Cyan, Black, "A")}, "cursor 0,0 side 0 attr 1 #00ffff/#000000");
    add("text longer than 131 bytes", {"ECHO \x1b[5;3H" + std::string(300, 'w')}, 0,
        {Text("map", 8, 48, White, Black, std::string(300, 'w'))},
        "cursor 1,3 side 0 attr 0 #ffffff/#000000");
    add("double-byte map text", {"ECHO \x1b[6;4H\x82\xa0\x82\xa2"}, 0,
        {Text("map", 16, 64, White, Black, "\x82\xa0\x82\xa2")},
        "cursor 2,4 side 0 attr 0 #ffffff/#000000");

    // Attribute order: Param2, Param3, then Param1.
    add("33;44 is yellow on black", {"ECHO \x1b[5;3H\x1b[33;44mA"}, 0,
        {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
    // 33 is applied first and blackens the background, then 44 makes it blue. In the row above, 44
    // comes first and 33 wipes it out.
    add("44;33 is yellow on blue", {"ECHO \x1b[5;3H\x1b[44;33mA"}, 0,
        {Text("map", 8, 48, Yellow, Blue, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#0000ff");
    // 33 gives yellow on black, 44 yellow on blue, and 7 last gives black on yellow.
    add("7;33;44 reverses last", {"ECHO \x1b[5;3H\x1b[7;33;44mA"}, 0,
        {Text("map", 8, 48, Black, Yellow, "A")}, "cursor 1,3 side 0 attr 1 #000000/#ffff00");
    // 7 first turns white on black into black on white; 33 then sets yellow and resets the
    // background, leaving no trace of the reverse.
    add("33;7 reverses first", {"ECHO \x1b[5;3H\x1b[33;7mA"}, 0,
        {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
    add("attribute without text", {"ECHO \x1b[5;3H\x1b[41m"}, 0, {},
        "cursor 1,3 side 0 attr 1 #ffffff/#ff0000");
    add("reset code sets the flag only", {"ECHO \x1b[0m"}, 0, {},
        "cursor 0,0 side 0 attr 1 #ffffff/#000000");

    // Pieces that do nothing.
    add("invalid pieces ignored", {"ECHO \x1b[5;3H\x1b[2J\x1b[>5h\x1b[33mA"}, 0,
        {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
    // The third semicolon already makes the piece invalid, so 33 is not applied, "A" is dropped
    // and AttrSet stays 0.
    add("fourth parameter: no colour, no text", {"ECHO \x1b[5;3H\x1b[1;2;3;33mA"}, 0, {},
        "cursor 1,3 side 0 attr 0 #ffffff/#000000");
    // The 7 becomes 0 because positioning resets SideColumn; the erase without text makes no call.
    add("erase only moves nothing", {"ECHO \x1b[5;3H\x1b[K"}, 7, {},
        "cursor 1,3 side 0 attr 0 #ffffff/#000000");
    // Off the side column, erased text goes to the message pane whatever the row: 16 * (5 - 23) =
    // -288.
    add("erase with text off the side column", {"ECHO \x1b[5;3H\x1b[Kabc"}, 0,
        {Text("message", 0, -288, White, Black, "abc")},
        "cursor 1,3 side 0 attr 0 #ffffff/#000000");

    // Side pane.
    add("side row from erase-with-text and coloured text", {"ECHO \x1b[3;44H\x1b[K12 \x1b[32mOK"},
        0,
        {ClearSide(32), Text("side", 0, 32, White, Black, "12 "),
         Text("side", 24, 32, Green, Black, "OK")},
        "cursor 42,1 side 5 attr 1 #00ff00/#000000");
    // Column 44, cursor 42, selects the side pane. Positioning there clears the row and drops the
    // text that follows, so XYZ does not advance SideColumn either.
    add("positioned text on the side column", {"ECHO \x1b[3;44HXYZ"}, 3, {ClearSide(32)},
        "cursor 42,1 side 0 attr 0 #ffffff/#000000");
    // The side pane's rows start at row 1, one above the map's first, so CursorY -1 is pixel 0
    // here.
    add("side row 1", {"ECHO \x1b[1;44H"}, 0, {ClearSide(0)},
        "cursor 42,-1 side 0 attr 0 #ffffff/#000000");
    add("side row 25", {"ECHO \x1b[25;44H"}, 0, {ClearSide(384)},
        "cursor 42,23 side 0 attr 0 #ffffff/#000000");
    // AB advances SideColumn to 2, so xyz is drawn at x 16. The erase then sets SideColumn to its
    // own 3 bytes instead of adding them, which would give 5.
    add("erase-with-text sets its own length", {"ECHO \x1b[4;44H\x1b[33mAB\x1b[Kxyz"}, 0,
        {ClearSide(48), Text("side", 0, 48, Yellow, Black, "AB"),
         Text("side", 16, 48, Yellow, Black, "xyz")},
        "cursor 42,2 side 3 attr 1 #ffff00/#000000");
    // SideColumn counts bytes: the double-byte character sets it to 2, X is drawn at 16 and makes
    // it 3, and YZ is drawn at 24 and makes it 5.
    add("double-byte side text advances two cells",
        {"ECHO \x1b[4;44H\x1b[K\x82\xa0\x1b[32mX\x1b[31mYZ"}, 0,
        {ClearSide(48), Text("side", 0, 48, White, Black, "\x82\xa0"),
         Text("side", 16, 48, Green, Black, "X"), Text("side", 24, 48, Red, Black, "YZ")},
        "cursor 42,2 side 5 attr 1 #ff0000/#000000");
    // The name counts in cursor units: column 45 is cursor 43. Erased text goes to the message
    // pane, while coloured text goes to the map at 8 * 43 = 344.
    add("column 43 is not the side", {"ECHO \x1b[23;45H\x1b[Kmsg\x1b[33mA"}, 0,
        {Text("message", 0, 0, White, Black, "msg"), Text("map", 344, 336, Yellow, Black, "A")},
        "cursor 43,21 side 0 attr 1 #ffff00/#000000");
    add("side text in reverse", {"ECHO \x1b[9;44H\x1b[7;36mHP"}, 0,
        {ClearSide(128), Text("side", 0, 128, Black, Cyan, "HP")},
        "cursor 42,7 side 2 attr 1 #000000/#00ffff");

    // Message pane: its own colours, whatever the pair.
    add("message row 23", {"ECHO \x1b[23;1H\x1b[Kmessage"}, 0,
        {Text("message", 0, 0, White, Black, "message")},
        "cursor -1,21 side 0 attr 0 #ffffff/#000000");
    add("message row 24", {"ECHO \x1b[24;1H\x1b[Kmessage"}, 0,
        {Text("message", 0, 16, White, Black, "message")},
        "cursor -1,22 side 0 attr 0 #ffffff/#000000");
    add("message row 22", {"ECHO \x1b[22;1H\x1b[Kmessage"}, 0,
        {Text("message", 0, -16, White, Black, "message")},
        "cursor -1,20 side 0 attr 0 #ffffff/#000000");
    // The attribute still changes the stored pair, to yellow on black since 44 is applied before
    // 33; only the message drawing disregards it.
    add("message ignores the colour pair", {"ECHO \x1b[23;1H\x1b[33;44m\x1b[Kwarn"}, 0,
        {Text("message", 0, 0, White, Black, "warn")},
        "cursor -1,21 side 0 attr 1 #ffff00/#000000");

    // State carried from line to line within a step, and reset by a new step.
    add("colour carries to the next line of a step", {"ECHO \x1b[5;3H\x1b[33mA", "ECHO \x1b[6;3HB"},
        0, {Text("map", 8, 48, Yellow, Black, "A"), Text("map", 8, 64, Yellow, Black, "B")},
        "cursor 1,4 side 0 attr 1 #ffff00/#000000");
    // Only the flag was cleared in between, yet B must be white on black: rendering with AttrSet 0
    // starts from the default pair.
    add("a new step starts white on black", {"ECHO \x1b[5;3H\x1b[33mA", NewStep, "ECHO \x1b[6;3HB"},
        0, {Text("map", 8, 48, Yellow, Black, "A"), Text("map", 8, 64, White, Black, "B")},
        "cursor 1,4 side 0 attr 0 #ffffff/#000000");
    add("cursor carries to the next line", {"ECHO \x1b[5;3H", NewStep, "ECHO \x1b[31mC"}, 0,
        {Text("map", 8, 48, Red, Black, "C")}, "cursor 1,3 side 0 attr 1 #ff0000/#000000");
    // Both the cursor at 42 and SideColumn 2 must survive: the first keeps CD on the side pane,
    // the second puts it at x 16. No second clear is expected, as the line has no position.
    add("side column carries to the next line", {"ECHO \x1b[3;44H\x1b[KAB", "ECHO \x1b[32mCD"}, 0,
        {ClearSide(32), Text("side", 0, 32, White, Black, "AB"),
         Text("side", 16, 32, Green, Black, "CD")},
        "cursor 42,1 side 4 attr 1 #00ff00/#000000");
    return rows;
}

// Parameters at the 32-bit limits: the cursor saturates and the text lands far off the
// panes, never wrapped round into them.
struct THugeRow {
    const char* Name;
    std::string Line;
    int CursorX, CursorY;
};

const int Max = std::numeric_limits<std::int32_t>::max();
const int Min = std::numeric_limits<std::int32_t>::min();

// The largest value loses the offset of 2, while the smallest stays at the limit instead of
// wrapping to a positive number. In the "wraps to 0,0" row, 536870912 * 8 and 268435456 * 16 are
// both 2 to the power 32, which 32 bits would cut to 0.
const std::vector<THugeRow> HugeRows = {
    {"largest", "ECHO \x1b[2147483647;2147483647H\x1b[31mXYZ", Max - 2, Max - 2},
    {"smallest", "ECHO \x1b[-2147483648;-2147483648H\x1b[31mXYZ", Min, Min},
    {"saturated", "ECHO \x1b[99999999999;99999999999H\x1b[31mXYZ", Max - 2, Max - 2},
    // 32-bit pixel arithmetic would wrap these to x 0 and y 0.
    {"wraps to 0,0", "ECHO \x1b[268435458;536870914H\x1b[31mXYZ", 536870912, 268435456},
    {"wraps to -8,48", "ECHO \x1b[268435461;536870913H\x1b[31mXYZ", 536870911, 268435459},
};

} // namespace

TEST(Renderer, Lines) {
    for (const TLinesRow& row : LinesRows()) {
        SCOPED_TRACE(row.Name);
        TRecordingPanes panes;
        // Set after construction and before rendering, so the row's value is what the first line
        // meets.
        panes.Renderer.State.SideColumn = row.SideColumnBefore;
        panes.Render(row.Lines);
        EXPECT_EQ(panes.Calls, row.Calls);
        EXPECT_EQ(panes.State(), row.State);
    }
}

TEST(Renderer, HugePositions) {
    for (const THugeRow& row : HugeRows) {
        SCOPED_TRACE(row.Name);
        TRecordingPanes panes;
        panes.Render({row.Line});
        EXPECT_EQ(int(panes.Renderer.State.CursorX), row.CursorX);
        EXPECT_EQ(int(panes.Renderer.State.CursorY), row.CursorY);
        // The assertion guards the index below. It leaves the whole test on failure, so later rows
        // are not run.
        ASSERT_EQ(panes.Map.Calls.size(), std::size_t(1));
        // Positions are read as 64-bit numbers because 8 * 2147483645 = 17179869160 does not fit
        // in 32 bits.
        const TCallPlace place = PlaceOf(panes.Map.Calls[0]);
        EXPECT_EQ(place.Bytes, 3LL);
        // The limits are the map's width 321 and height 320. To the left and above, the text's far
        // edge counts, at 8 pixels a byte and 16 high, so XYZ must end at or before 0.
        const bool right = place.X >= 321, below = place.Y >= 320;
        const bool left = place.X + 8 * place.Bytes <= 0, above = place.Y + 16 <= 0;
        // Each axis must be outside by itself. One would be enough to hide the text, but then a
        // wrapped coordinate on the other would pass unnoticed.
        EXPECT_TRUE(right || left) << panes.Map.Calls[0];
        EXPECT_TRUE(below || above) << panes.Map.Calls[0];
        EXPECT_TRUE(panes.Side.Calls.empty());
        EXPECT_TRUE(panes.Message.Calls.empty());
    }
}
