// Snapshots keep their panes' cells packed: what comes back is cell for cell what went
// in, whatever the grid, and what a packed snapshot is counted as is what it holds.
#include "playback/steps/Snapshots.h"
#include "base/Cells.h"
#include "playback/View.h"
#include "playback/steps/Player.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

TCellGrid Drawn(int width, int height, const std::function<void(TCellGrid&, int, int)>& draw) {
    TCellGrid grid(width, height);
    for (int row = 0; row < grid.Rows(); ++row)
        for (int column = 0; column < grid.Columns(); ++column)
            draw(grid, column, row);
    return grid;
}

// A map row's worth of walls and floor, a double-byte word, a second font, and cells
// drawn at random.
TCellGrid Mixed() {
    std::mt19937 random(7);
    TCellGrid grid = Drawn(640, 400, [&](TCellGrid& grid, int column, int row) {
        TCell& cell = grid.At(column, row);
        if (row < 5) {
            cell = {column == 0 || column == 40 ? std::uint16_t('|') : std::uint16_t('.'),
                    TCell::Whole, 0, clBlue, clBlack};
        } else if (row == 5 && column < 20) {
            cell = {0x8341, column % 2 ? TCell::Right : TCell::Left, 0, clWhite, clBlack};
        } else if (row == 6) {
            cell = {std::uint16_t('a' + column % 26), TCell::Whole, 0, clYellow, clBlack};
            cell.Font = grid.FontIndex(column < 40 ? "Gothic" : "Mincho", 12);
        } else if (row > 10) {
            cell = {std::uint16_t(random() % 0x100), TCell::TPart(random() % 4), std::uint8_t(0),
                    TColor(random() % 4), TColor(random() % 2)};
        }
    });
    grid.MarkInexact();
    return grid;
}

TStepState Screen() {
    TStepState state;
    state.Screen.Map.Cells = Mixed();
    state.Screen.Side.Cells = TCellGrid(305, 337);
    state.Screen.Message.Cells = Drawn(633, 33, [](TCellGrid& grid, int column, int row) {
        if (row == 1 && column < 10)
            grid.At(column, row) = {std::uint16_t('x'), TCell::Whole, 0, clRed, clBlack};
    });
    state.Screen.Render.CursorX = 12;
    state.Play.LineIndex = 40;
    state.Play.TimeCaption = "12:34";
    return state;
}

} // namespace

TEST(PackedCells, GivesBackEveryCell) {
    struct TCase {
        const char* Name;
        TCellGrid Grid;
        // Whether packing it holds fewer bytes than the grid.
        bool Smaller;
    };
    const TCase cases[] = {
        {"no cells", TCellGrid(0, 0), false},
        {"never drawn on, runs past a run's length", TCellGrid(640, 400), true},
        {"a partial last column and row", TCellGrid(633, 33), true},
        {"walls, words, fonts and noise", Mixed(), true},
        // More distinct looks than an index names: kept as it is.
        {"every cell its own look",
         Drawn(320, 320,
               [](TCellGrid& grid, int column, int row) {
                   grid.At(column, row).Fore = TColor(row * grid.Columns() + column);
               }),
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCellGrid grid = c.Grid;
        const TPackedCells packed = TPackedCells::Take(grid);
        EXPECT_EQ(grid.Columns(), c.Grid.Columns());
        EXPECT_EQ(grid.Rows(), c.Grid.Rows());
        EXPECT_EQ(grid.Fonts(), c.Grid.Fonts());
        if (c.Smaller) {
            EXPECT_LT(packed.Bytes() + grid.Bytes(), c.Grid.Bytes());
        }
        packed.Restore(grid);
        EXPECT_TRUE(grid == c.Grid);
        // Restored twice, the same again.
        packed.Restore(grid);
        EXPECT_TRUE(grid == c.Grid);
    }
}

TEST(Snapshots, PackedAsTheyAreKept) {
    const TStepState state = Screen();
    TSnapshot snapshot{5, state};
    const std::size_t whole = BytesOf(snapshot);
    EXPECT_EQ(whole, BytesOf(state));
    Pack(snapshot);
    Pack(snapshot);
    EXPECT_LT(BytesOf(snapshot), whole / 4);
    EXPECT_TRUE(Unpacked(snapshot).Screen == state.Screen);
    EXPECT_EQ(Unpacked(snapshot).Play.TimeCaption, "12:34");

    // A list counts what it holds once packed, thinned or not.
    TSnapshotList list;
    list.Pinned = 1;
    for (int step = 0; step < 4; ++step)
        list.Add({step * 64, state});
    EXPECT_EQ(list.Bytes, 4 * BytesOf(snapshot));
    TSpacing spacing;
    ASSERT_TRUE(list.Thin(spacing));
    EXPECT_EQ(list.Bytes, 2 * BytesOf(snapshot));
    for (const TSnapshot& kept : list.Items)
        EXPECT_TRUE(Unpacked(kept).Screen == state.Screen);

    Unpack(snapshot);
    Unpack(snapshot);
    EXPECT_EQ(BytesOf(snapshot), whole);
    EXPECT_TRUE(snapshot.State.Screen == state.Screen);
}

TEST(Snapshots, APackedPartialIsResolvedAsItWas) {
    const TStepState base = Screen();
    // What a piece drew over cells it does not know: one row of the map.
    TStepState drawn = base;
    for (TPaneState* pane : {&drawn.Screen.Map, &drawn.Screen.Side, &drawn.Screen.Message})
        for (int row = 0; row < pane->Cells.Rows(); ++row)
            for (int column = 0; column < pane->Cells.Columns(); ++column)
                pane->Cells.At(column, row) = UnknownCell();
    for (int column = 0; column < 30; ++column)
        drawn.Screen.Map.Cells.At(column, 2) = {std::uint16_t('#'), TCell::Whole, 0, clLime,
                                                clBlack};
    TSnapshot plain{3, drawn, false, false}, packed = plain;
    Pack(packed);
    ASSERT_TRUE(Resolve(plain, base));
    ASSERT_TRUE(Resolve(packed, base));
    EXPECT_FALSE(packed.Packed);
    EXPECT_TRUE(packed.State.Screen == plain.State.Screen);
    EXPECT_EQ(packed.State.Screen.Map.Cells.At(3, 2).Key, '#');
    EXPECT_TRUE(packed.State.Screen.Map.Cells.At(3, 3) == base.Screen.Map.Cells.At(3, 3));
}
