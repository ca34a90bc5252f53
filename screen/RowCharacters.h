// What a pane row's cells show as characters, read once for every room that turns the
// panes back into text.
#pragma once

#include "base/Cells.h"
#include "base/ShiftJis.h"

#include <optional>

// Calls shown(x, width, character, cell) for the row's cells [first, end) from left to
// right: a whole cell's byte, a double-byte character while both its halves are there (x
// moves on by two), and nothing for a half whose other half was drawn over. A character
// never starts on the right half of one, so from any cell but a right half after a left
// one (and to any such end) the characters are those of the whole row.
template <class F>
void ForEachShownCharacter(const TCellGrid& grid, int y, int first, int end, F shown) {
    for (int x = first; x < end;) {
        const TCell& cell = grid.At(x, y);
        if (cell.Part == TCell::Whole) {
            shown(x, 1, std::optional<TShiftJisChar>(ShiftJisCharOfKey(cell.Key, 1)), cell);
            ++x;
            continue;
        }
        if (cell.Part == TCell::Left && x + 1 < end) {
            const TCell& right = grid.At(x + 1, y);
            if (right.Part == TCell::Right && right.Key == cell.Key) {
                shown(x, 2, std::optional<TShiftJisChar>(ShiftJisCharOfKey(cell.Key, 2)), cell);
                x += 2;
                continue;
            }
        }
        shown(x, 1, std::optional<TShiftJisChar>(), cell);
        ++x;
    }
}

// The row's cells [0, columns).
template <class F> void ForEachShownCharacter(const TCellGrid& grid, int y, int columns, F shown) {
    ForEachShownCharacter(grid, y, 0, columns, shown);
}
