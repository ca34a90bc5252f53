#include "base/CellCanvas.h"

#include "base/ShiftJis.h"

#include <algorithm>

namespace {

// Division rounding towards minus infinity, for cells left of and above the grid.
long long FloorDiv(long long value, long long by) {
    long long q = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

} // namespace

TChangedCells PutText(TCellGrid& grid, int x, int y, std::string_view text, const TCell& colors) {
    TChangedCells changed;
    const long long right = x + static_cast<long long>(text.size()) * CellWidth;
    if (text.empty() || right <= 0 || y + static_cast<long long>(CellHeight) <= 0 ||
        x >= static_cast<long long>(grid.Columns()) * CellWidth ||
        y >= static_cast<long long>(grid.Rows()) * CellHeight)
        return changed;
    if (x % CellWidth != 0 || y % CellHeight != 0) {
        // A draw off the grid is nothing the cells can hold.
        grid.MarkInexact();
        return changed;
    }
    const long long row = FloorDiv(y, CellHeight);
    if (row < 0 || row >= grid.Rows())
        return changed;
    const long long first = FloorDiv(x, CellWidth);
    if (first >= grid.Columns() || first + static_cast<long long>(text.size()) <= 0)
        return changed;
    changed.Row = static_cast<int>(row);
    TCell* const cells = grid.Row(static_cast<int>(row));
    long long low = grid.Columns(), high = -1;
    // Stored whatever it held: only the bounds of the change depend on what was there.
    auto put = [&](long long column, const TCell& cell) {
        const bool differs = cells[column] != cell;
        cells[column] = cell;
        low = differs && column < low ? column : low;
        high = differs ? column : high;
    };
    const long long columns = grid.Columns();
    // Characters left of the grid are only cut, for where the visible ones begin.
    std::size_t at = 0;
    if (first < 0) {
        const std::size_t firstVisible = static_cast<std::size_t>(-first);
        while (at + 2 <= firstVisible)
            at += static_cast<std::size_t>(ShiftJisCharAt(text, at).Bytes);
    }
    static const TShiftJisChar* const singles = ShiftJisSingleCharacters();
    TCell cell = colors;
    // Where the text lies wholly on the grid and is single bytes, a tight loop: the
    // replays' map and status rows are mostly that.
    const long long end = std::min<long long>(first + static_cast<long long>(text.size()), columns);
    while (at < text.size()) {
        const long long column = first + static_cast<long long>(at);
        if (column >= columns)
            break;
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (column >= 0 && singles[byte].Valid) {
            cell.Part = TCell::Whole;
            long long c = column;
            for (; c < end; ++c, ++at) {
                const TShiftJisChar& single = singles[static_cast<unsigned char>(text[at])];
                if (!single.Valid)
                    break;
                cell.Key = single.Key;
                put(c, cell);
            }
            continue;
        }
        const TShiftJisChar character = ShiftJisCharAt(text, at);
        cell.Key = character.Valid ? character.Key : 0;
        if (character.Bytes == 2) {
            if (column >= 0) {
                cell.Part = TCell::Left;
                put(column, cell);
            }
            if (column + 1 < columns) {
                cell.Part = TCell::Right;
                put(column + 1, cell);
            }
        } else if (column >= 0) {
            cell.Part = character.Valid ? TCell::Whole : TCell::Blank;
            put(column, cell);
        }
        at += static_cast<std::size_t>(character.Bytes);
    }
    if (high >= low) {
        changed.First = static_cast<int>(low);
        changed.Last = static_cast<int>(high + 1);
    }
    return changed;
}

void PutFill(TCellGrid& grid, const TRect& rect, int width, int height, TColor brush) {
    const int left = std::max(0, rect.Left), top = std::max(0, rect.Top);
    const int right = std::min(rect.Right, width), bottom = std::min(rect.Bottom, height);
    if (right <= left || bottom <= top)
        return;
    // A cell only part of which is filled keeps a part the cells cannot tell.
    if (left % CellWidth != 0 || top % CellHeight != 0 ||
        (right % CellWidth != 0 && right != width) ||
        (bottom % CellHeight != 0 && bottom != height))
        grid.MarkInexact();
    TCell blank;
    blank.Back = brush;
    const int lastColumn = std::min(grid.Columns(), (right + CellWidth - 1) / CellWidth);
    const int lastRow = std::min(grid.Rows(), (bottom + CellHeight - 1) / CellHeight);
    for (int row = top / CellHeight; row < lastRow; ++row)
        for (int column = left / CellWidth; column < lastColumn; ++column)
            grid.At(column, row) = blank;
}

TCellCanvas::TCellCanvas(int width, int height)
    : Width(width), Height(height), Grid(width, height) {}

TCellCanvas::TCellCanvas(const TCellGrid& cells)
    : Width(cells.Width()), Height(cells.Height()), Grid(cells) {}

void TCellCanvas::FillRect(const TRect& rect) { PutFill(Grid, rect, Width, Height, Brush.Color); }

void TCellCanvas::TextOut(int x, int y, std::string_view text) {
    TCell colors;
    colors.Fore = Font.Color;
    colors.Back = Brush.Color;
    colors.Font = Grid.FontIndex(Font.Name, Font.Size);
    PutText(Grid, x, y, text, colors);
}
