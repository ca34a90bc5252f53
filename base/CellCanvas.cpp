#include "base/CellCanvas.h"

#include "base/ShiftJis.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Division rounding towards minus infinity, for cells left of and above the grid.
long long FloorDiv(long long value, long long by) {
    long long q = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

// A cell as words: the first eight bytes (key, part, font, text colour) and the ground
// colour. Built and compared in registers: written to a cell in memory field by field and
// read back whole, each would wait for the stores before it.
static_assert(sizeof(TCell) == 12 && offsetof(TCell, Key) == 0 && offsetof(TCell, Back) == 8,
              "a cell is a word of key, part, font and text colour, and its ground colour");

// Where a field of the first word lies, whatever the byte order: its bits as the probe set.
int ShiftOf(void (*set)(TCell&)) {
    TCell probe;
    probe.Key = 0;
    probe.Part = TCell::Blank;
    probe.Font = 0;
    probe.Fore = probe.Back = 0;
    set(probe);
    std::uint64_t word;
    std::memcpy(&word, &probe, sizeof word);
    return __builtin_ctzll(word);
}

// The shifts of the key and the part in the first word.
const int KeyShift = ShiftOf([](TCell& cell) { cell.Key = 1; });
const int PartShift = ShiftOf([](TCell& cell) { cell.Part = TCell::Whole; });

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
    // The colours and font of every cell put, key and part left empty.
    TCell base = colors;
    base.Key = 0;
    base.Part = TCell::Blank;
    std::uint64_t head;
    std::uint32_t tail;
    std::memcpy(&head, &base, sizeof head);
    std::memcpy(&tail, reinterpret_cast<const char*>(&base) + sizeof head, sizeof tail);
    // Stored whatever it held: only the bounds of the change depend on what was there.
    auto put = [&](long long column, std::uint16_t key, TCell::TPart part) {
        const std::uint64_t wanted =
            head | std::uint64_t(key) << KeyShift | std::uint64_t(part) << PartShift;
        char* const out = reinterpret_cast<char*>(cells + column);
        std::uint64_t oldHead;
        std::uint32_t oldTail;
        std::memcpy(&oldHead, out, sizeof oldHead);
        std::memcpy(&oldTail, out + sizeof oldHead, sizeof oldTail);
        const bool differs = oldHead != wanted || oldTail != tail;
        std::memcpy(out, &wanted, sizeof wanted);
        std::memcpy(out + sizeof wanted, &tail, sizeof tail);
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
    // Where the text lies wholly on the grid and is single bytes, a tight loop: the
    // replays' map and status rows are mostly that.
    const long long end = std::min<long long>(first + static_cast<long long>(text.size()), columns);
    TShiftJisChar character;
    bool pair = false;
    char lastLead = '\0', lastTrail = '\0';
    while (at < text.size()) {
        const long long column = first + static_cast<long long>(at);
        if (column >= columns)
            break;
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (column >= 0 && singles[byte].Valid) {
            long long c = column;
            for (; c < end; ++c, ++at) {
                const TShiftJisChar& single = singles[static_cast<unsigned char>(text[at])];
                if (!single.Valid)
                    break;
                put(c, single.Key, TCell::Whole);
            }
            continue;
        }
        // Runs of one double-byte character (the blanks that clear a row) read it once.
        if (!pair || at + 1 >= text.size() || text[at] != lastLead || text[at + 1] != lastTrail) {
            character = ShiftJisCharAt(text, at);
            pair = character.Bytes == 2;
            lastLead = text[at];
            lastTrail = pair ? text[at + 1] : '\0';
        }
        const std::uint16_t key = character.Valid ? character.Key : 0;
        if (character.Bytes == 2) {
            if (column >= 0)
                put(column, key, TCell::Left);
            if (column + 1 < columns)
                put(column + 1, key, TCell::Right);
        } else if (column >= 0) {
            put(column, key, character.Valid ? TCell::Whole : TCell::Blank);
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
