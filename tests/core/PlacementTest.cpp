// The line tokenizer and the placement rules: one table of lines, each with every
// sequence or placement it gives as an event log; and where find places a match against
// the cells the renderer draws, on random lines.
#include "support/RandomReplay.h"
#include "support/Recording.h"

#include "base/Color.h"
#include "base/StringList.h"
#include "playback/Find.h"
#include "playback/Matches.h"
#include "screen/LineRenderer.h"
#include "screen/Placement.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* NameOf(TPane pane) {
    return pane == TPane::Map ? "map" : pane == TPane::Side ? "side" : "message";
}

// "map 5;3 #ffffff/#000000 AB", the screen row and column as CUP counts them; "shows A"
// when only part lands on whole cells of the pane, "shows nothing" when none does;
// "unplaced" at a cursor nothing placed. "clear side 3" for a side row blanked.
struct TPlacementLog {
    std::vector<std::string> Events;
    void Text(const TPlacedText& text) {
        std::string event = std::string(NameOf(text.Pane)) + " " +
                            std::to_string(text.ScreenRow()) + ";" +
                            std::to_string(text.ScreenColumn()) + " ";
        event += text.Colors
                     ? ColorToHex(text.Colors->ForeColor) + "/" + ColorToHex(text.Colors->BackColor)
                     : std::string("own");
        event += " " + Printable(text.Text);
        const std::pair<std::size_t, std::size_t> visible = VisibleBytes(text);
        if (visible.first >= visible.second)
            event += " shows nothing";
        else if (visible.second - visible.first != text.Text.size())
            event += " shows " +
                     Printable(text.Text.substr(visible.first, visible.second - visible.first));
        if (!text.CursorKnown)
            event += " unplaced";
        Events.push_back(event);
    }
    void ClearSideRow(std::int64_t row) {
        Events.push_back("clear side " + std::to_string(SidePane.ScreenRow(row)));
    }
};

const std::string White = "#ffffff/#000000", Yellow = "#ffff00/#000000", Green = "#00ff00/#000000",
                  Red = "#ff0000/#000000";

// The lines are played in turn on one state, from the cursor at row 2, column 2 in white
// on black, or from a cursor not known.
struct TPlacementRow {
    const char* Name;
    std::vector<std::string> Lines;
    bool Unplaced;
    std::vector<std::string> Events;
};

const std::vector<TPlacementRow> PlacementRows = {
    // Nothing to place.
    {"no escape byte", {"ECHO hello"}, false, {}},
    {"escape at the line's start: its first piece is the batch command", {"\x1b[5;3HA"}, false, {}},
    {"erase, invalid and bare sequences place nothing",
     {"ECHO \x1b[K\x1b[2J\x1b[m\x1b[5;3H"},
     false,
     {}},

    // The map.
    {"CUP text", {"ECHO \x1b[5;3HA"}, false, {"map 5;3 " + White + " A"}},
    {"runs of escape bytes cut out no piece",
     {"ECHO \x1b\x1b[5;3HA\x1b\x1b\x1b"},
     false,
     {"map 5;3 " + White + " A"}},
    {"SGR text stands at the cursor and never moves it",
     {"ECHO \x1b[5;3H\x1b[33mA\x1b[32mBC"},
     false,
     {"map 5;3 " + Yellow + " A", "map 5;3 " + Green + " BC"}},
    {"CUP text at the map's last column runs on into the pane's last cell",
     {"ECHO \x1b[21;40HABC"},
     false,
     {"map 21;40 " + White + " ABC shows AB"}},
    {"CUP text past column 40 is dropped", {"ECHO \x1b[5;41HA\x1b[5;1HB\x1b[22;3HC"}, false, {}},
    {"SGR text off the map: placed, never seen",
     {"ECHO \x1b[22;31H\x1b[33mx\x1b[5;1H\x1b[31mAB"},
     false,
     {"map 22;31 " + Yellow + " x shows nothing", "map 5;1 " + Red + " AB shows B"}},
    {"SGR codes in the order second, third, first",
     {"ECHO \x1b[2;2H\x1b[33;44mA"},
     false,
     {"map 2;2 " + Yellow + " A"}},
    {"colours carry to the next line of the step",
     {"ECHO \x1b[2;2H\x1b[32m", "ECHO \x1b[3;2HA"},
     false,
     {"map 3;2 " + Green + " A"}},

    // The side pane.
    {"a side row built from pieces",
     {"ECHO \x1b[3;44H\x1b[K12 \x1b[32mOK"},
     false,
     {"clear side 3", "side 3;44 " + White + " 12 ", "side 3;47 " + Green + " OK"}},
    {"CUP text at column 44 only blanks the row", {"ECHO \x1b[3;44HXYZ"}, false, {"clear side 3"}},
    {"EL text sets SideColumn to its own length",
     {"ECHO \x1b[4;44H\x1b[Kabc\x1b[Kde\x1b[33mf"},
     false,
     {"clear side 4", "side 4;44 " + White + " abc", "side 4;47 " + White + " de",
      "side 4;46 " + Yellow + " f"}},
    {"the side row continues on the next line",
     {"ECHO \x1b[6;44H\x1b[Kab", "ECHO \x1b[31mc"},
     false,
     {"clear side 6", "side 6;44 " + White + " ab", "side 6;46 " + Red + " c"}},
    {"side rows from row 1; row 22 lies below the pane",
     {"ECHO \x1b[1;44H\x1b[Kt\x1b[22;44H\x1b[Ku"},
     false,
     {"clear side 1", "side 1;44 " + White + " t", "clear side 22",
      "side 22;44 " + White + " u shows nothing"}},
    {"the side pane shows 38 cells, past the screen's column 80",
     {"ECHO \x1b[2;44H\x1b[K" + std::string(40, 'x')},
     false,
     {"clear side 2",
      "side 2;44 " + White + " " + std::string(40, 'x') + " shows " + std::string(38, 'x')}},

    // The message pane, in its own colours.
    {"EL text on row 23",
     {"ECHO \x1b[23;1H\x1b[33m\x1b[Kmessage"},
     false,
     {"message 23;1 own message"}},
    {"EL text on row 24 from any column but 44",
     {"ECHO \x1b[24;9H\x1b[Kmore"},
     false,
     {"message 24;1 own more"}},
    {"EL text on row 22 lies above the pane",
     {"ECHO \x1b[22;1H\x1b[Kgone"},
     false,
     {"message 22;1 own gone shows nothing"}},
    {"the message pane shows 79 cells",
     {"ECHO \x1b[23;1H\x1b[K" + std::string(80, 'y')},
     false,
     {"message 23;1 own " + std::string(80, 'y') + " shows " + std::string(79, 'y')}},

    // A cursor nothing placed: text at it is a guess until a CUP.
    {"text before the first CUP of a line played from the middle",
     {"ECHO \x1b[Kx\x1b[33my\x1b[5;3HA\x1b[31mB"},
     true,
     {"message 2;1 own x shows nothing unplaced", "map 2;2 " + Yellow + " y unplaced",
      "map 5;3 " + Yellow + " A", "map 5;3 " + Red + " B"}},

    // Parameters of any size.
    {"the cursor saturates at 32 bits",
     {"ECHO \x1b[2147483647;2147483647HA\x1b[33mB"},
     false,
     {"map 2147483647;2147483647 " + Yellow + " B shows nothing"}},
};

} // namespace

TEST(Placement, Events) {
    for (const TPlacementRow& row : PlacementRows) {
        SCOPED_TRACE(row.Name);
        TRenderState state;
        bool unplaced = row.Unplaced;
        TPlacementLog log;
        for (const std::string& line : row.Lines)
            PlaceLine(line, state, unplaced, log);
        EXPECT_EQ(log.Events, row.Events);
    }
}

namespace {

// "1 5;3;0 A": the kind's code, the three parameters and the text.
std::vector<std::string> SequencesOf(const std::string& line) {
    std::vector<std::string> events;
    TLineSequences sequences(line);
    for (TSequence sequence; sequences.Next(sequence);)
        events.push_back(std::to_string(sequence.Kind) + " " + std::to_string(sequence.Param1) +
                         ";" + std::to_string(sequence.Param2) + ";" +
                         std::to_string(sequence.Param3) + " " + Printable(sequence.Text));
    return events;
}

} // namespace

TEST(Placement, Tokenizer) {
    const struct {
        const char* Name;
        std::string Line;
        std::vector<std::string> Sequences;
    } rows[] = {
        {"no escape byte", "ECHO hello", {}},
        {"only the batch command", "ECHO ", {}},
        {"only escape bytes", "\x1b\x1b", {}},
        {"escape at the start: the first piece is dropped", "\x1b[5;3HA\x1b[K", {"2 0;0;0 "}},
        {"every kind, runs of escape bytes cutting out nothing",
         "ECHO \x1b[5;3HA\x1b\x1b[K\x1b[7;33mB\x1b[2J\x1b",
         {"1 5;3;0 A", "2 0;0;0 ", "5 7;33;0 B", "-1 0;0;0 "}},
        {"text runs to the next escape byte", "ECHO \x1b[Kab;c[1H", {"3 0;0;0 ab;c[1H"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(SequencesOf(row.Line), row.Sequences);
    }
}

namespace {

// The line cut the plain way: at every escape byte, empty pieces and the first dropped,
// each further piece parsed alone.
std::vector<std::string> SequencesCutFirst(const std::string& line) {
    std::vector<std::string> events;
    std::size_t at = 0;
    bool first = true;
    while (at < line.size()) {
        if (line[at] == '\x1b') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find('\x1b', at), line.size());
        const std::string_view piece = std::string_view(line).substr(at, end - at);
        at = end;
        if (std::exchange(first, false))
            continue;
        const TSequence sequence = ParseSequence(piece);
        events.push_back(std::to_string(sequence.Kind) + " " + std::to_string(sequence.Param1) +
                         ";" + std::to_string(sequence.Param2) + ";" +
                         std::to_string(sequence.Param3) + " " + Printable(sequence.Text));
    }
    return events;
}

} // namespace

// The tokenizer reads each piece as it cuts it: the same sequences as cutting the line
// first and parsing every piece alone, on lines of the bytes that matter to either.
TEST(Placement, TokenizerAsPiecesParsedAlone) {
    std::mt19937 random(20270103);
    const char bytes[] = "\x1b\x1b\x1b[[;;;0123456789999HKm -+\t a\x82\xa0";
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        for (int length = int(random() % 40); length > 0; --length)
            line += bytes[random() % (sizeof bytes - 1)];
        SCOPED_TRACE(Printable(line));
        ASSERT_EQ(SequencesOf(line), SequencesCutFirst(line));
    }
}

namespace {

// A pane that keeps where each TextOut drew and the very bytes it was handed.
struct TDraw {
    TPane Pane;
    int X, Y;
    std::string_view Text;
};
class TDrawLog : public TCanvas {
  public:
    TDrawLog(TPane pane, std::vector<TDraw>& draws) : Pane(pane), Draws(draws) {}
    TRect ClipRect() const override {
        return {0, 0, GeometryOf(Pane).Width, GeometryOf(Pane).Height};
    }
    void FillRect(const TRect&) override {}
    void TextOut(int x, int y, std::string_view text) override {
        Draws.push_back({Pane, x, y, text});
    }

  private:
    TPane Pane;
    std::vector<TDraw>& Draws;
};

// Lines of random pieces, the hard ones among them: every kind, columns about 44 and the
// panes' edges, double-byte text, escape bytes in a row.
std::string RandomLine(std::mt19937& random) {
    auto pick = [&](int below) { return static_cast<int>(random() % unsigned(below)); };
    const char* const texts[] = {"a", "xyz", "\x82\xa0", "\x83\x52\x83\x7b!", "", "\x81"};
    std::string line = pick(8) ? "ECHO " : "";
    for (int piece = pick(8); piece > 0; --piece) {
        switch (pick(5)) {
        case 0:
            line += "\x1b[" + std::to_string(pick(27) - 1) + ";" +
                    std::to_string(pick(3) ? 38 + pick(10) : pick(84) - 1) + "H";
            break;
        case 1:
            line += "\x1b[K";
            break;
        case 2:
            line += "\x1b[" + std::to_string(30 + pick(8)) + "m";
            break;
        case 3:
            line += "\x1b[2J\x1b";
            break;
        default:
            break;
        }
        line += pick(7) == 6 ? std::string(45, 'w') : std::string(texts[pick(6)]);
    }
    return line;
}

TMatchPane MatchPaneOf(TPane pane) {
    return pane == TPane::Map ? mpMap : pane == TPane::Side ? mpSide : mpMessage;
}

} // namespace

// Each byte the renderer draws stands where find's place of a match says, off its pane
// too, and a byte it never draws has no place; find holds the first byte of each text
// drawn on the pane's whole cells.
TEST(Placement, MatchPlacesAreTheRenderersCells) {
    std::mt19937 random(27);
    std::vector<std::string> lines;
    for (int replay = 0; replay < 20; ++replay) {
        TStringList list;
        list.SetText(RandomReplay(random));
        for (int i = 0; i < list.Count(); ++i)
            lines.emplace_back(list.Strings(i));
    }
    for (int i = 0; i < 3000; ++i)
        lines.push_back(RandomLine(random));

    std::vector<TDraw> draws;
    TDrawLog map(TPane::Map, draws), side(TPane::Side, draws), message(TPane::Message, draws);
    TLineRenderer renderer(TPanes{map, side, message});
    for (const std::string& line : lines) {
        SCOPED_TRACE(Printable(line));
        const TRenderState before = renderer.State;
        draws.clear();
        renderer.RenderLine(line);
        std::vector<bool> drawn(line.size(), false);
        TDrawnText found(line);
        for (const TDraw& draw : draws) {
            const char* const data = draw.Text.data();
            const std::less<const char*> less;
            if (less(data, line.data()) || !less(data, line.data() + line.size()))
                continue; // the blanks that clear a side row
            const TPaneGeometry& pane = GeometryOf(draw.Pane);
            ASSERT_EQ(draw.X % CellWidth, 0);
            ASSERT_EQ(draw.Y % CellHeight, 0);
            const int row = draw.Y / CellHeight, column = draw.X / CellWidth;
            const std::size_t at = static_cast<std::size_t>(data - line.data());
            for (std::size_t k = 0; k < draw.Text.size(); ++k) {
                drawn[at + k] = true;
                const TMatchPlace place = PlaceInLine(before, line, at + k, 1);
                EXPECT_EQ(place.Pane, MatchPaneOf(draw.Pane)) << "byte " << at + k;
                EXPECT_EQ(place.Row, pane.ScreenRow(row)) << "byte " << at + k;
                EXPECT_EQ(place.Column, pane.ScreenColumn(column + static_cast<int>(k)))
                    << "byte " << at + k;
                EXPECT_EQ(place.Cells, 1);
            }
            if (column >= 0 && column < pane.Columns && row >= 0 && row < pane.Rows) {
                EXPECT_TRUE(found.Holds(at, 1)) << "byte " << at;
            }
        }
        for (std::size_t at = 0; at < line.size(); ++at)
            if (!drawn[at]) {
                EXPECT_EQ(PlaceInLine(before, line, at, 1).Cells, 0) << "byte " << at;
            }
    }
}
