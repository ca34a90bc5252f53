#include "base/CellCanvas.h"

#include "base/ShiftJis.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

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

// Where a field of the first word lies, whatever the byte order.
constexpr int FieldShift(std::size_t offset, std::size_t size) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<int>(8 * (sizeof(std::uint64_t) - offset - size));
#else
    static_cast<void>(size);
    return static_cast<int>(8 * offset);
#endif
}
constexpr int KeyShift = FieldShift(offsetof(TCell, Key), sizeof(std::uint16_t));
constexpr int PartShift = FieldShift(offsetof(TCell, Part), sizeof(TCell::TPart));

constexpr std::uint64_t KeyAndPart(std::uint16_t key, TCell::TPart part) {
    return std::uint64_t(key) << KeyShift | std::uint64_t(part) << PartShift;
}

// Whether a lead and a trail byte make one character as ShiftJisCharAt reads them: each
// lead byte's answers asked of the converter once, then read from bits on any thread.
class TPairs {
  public:
    bool Valid(unsigned char lead, unsigned char trail) {
        if (!Ready[lead].load(std::memory_order_acquire))
            Fill(lead);
        return (Bits[lead][trail >> 6] >> (trail & 63)) & 1;
    }

  private:
    void Fill(unsigned char lead) {
        std::lock_guard<std::mutex> guard(Lock);
        if (Ready[lead].load(std::memory_order_relaxed))
            return;
        for (int trail = 0; trail < 256; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            if (ShiftJisCharAt(std::string_view(pair, 2), 0).Bytes == 2)
                Bits[lead][trail >> 6] |= std::uint64_t(1) << (trail & 63);
        }
        Ready[lead].store(true, std::memory_order_release);
    }

    std::mutex Lock;
    std::atomic<bool> Ready[256] = {};
    std::uint64_t Bits[256][4] = {};
};

TPairs& Pairs() {
    static TPairs pairs;
    return pairs;
}

// PutText, with the bounds of the change found (Track) or not: a canvas of cells alone
// has no pixels to bring up to date.
template <bool Track>
TChangedCells Put(TCellGrid& grid, int x, int y, std::string_view text, const TCell& colors) {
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
    auto put = [&](long long column, std::uint64_t keyAndPart) {
        const std::uint64_t wanted = head | keyAndPart;
        char* const out = reinterpret_cast<char*>(cells + column);
        if (Track) {
            std::uint64_t oldHead;
            std::uint32_t oldTail;
            std::memcpy(&oldHead, out, sizeof oldHead);
            std::memcpy(&oldTail, out + sizeof oldHead, sizeof oldTail);
            const bool differs = oldHead != wanted || oldTail != tail;
            low = differs && column < low ? column : low;
            high = differs ? column : high;
        }
        std::memcpy(out, &wanted, sizeof wanted);
        std::memcpy(out + sizeof wanted, &tail, sizeof tail);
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
    TPairs& pairs = Pairs();
    // Where the text lies wholly on the grid and is single bytes, a tight loop: the
    // replays' map and status rows are mostly that.
    const long long end = std::min<long long>(first + static_cast<long long>(text.size()), columns);
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    while (at < size) {
        const long long column = first + static_cast<long long>(at);
        if (column >= columns)
            break;
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (column >= 0 && singles[byte].Valid) {
            long long c = column;
            for (; c < end; ++c, ++at) {
                const TShiftJisChar& single = singles[static_cast<unsigned char>(bytes[at])];
                if (!single.Valid)
                    break;
                put(c, KeyAndPart(single.Key, TCell::Whole));
            }
            continue;
        }
        if (singles[byte].Valid) {
            at += 1; // left of the grid
            continue;
        }
        const unsigned char trail = at + 1 < size ? static_cast<unsigned char>(bytes[at + 1]) : 0;
        if (at + 1 < size && pairs.Valid(byte, trail)) {
            if (column >= 0 && column + 1 < columns) {
                // A run of double-byte characters with both halves on the grid.
                long long c = column;
                std::uint16_t key = static_cast<std::uint16_t>(byte << 8 | trail);
                for (;;) {
                    put(c, KeyAndPart(key, TCell::Left));
                    put(c + 1, KeyAndPart(key, TCell::Right));
                    at += 2;
                    c += 2;
                    if (at + 1 >= size || c + 1 >= columns)
                        break;
                    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
                    const unsigned char next = static_cast<unsigned char>(bytes[at + 1]);
                    if (!pairs.Valid(lead, next))
                        break;
                    key = static_cast<std::uint16_t>(lead << 8 | next);
                }
                continue;
            }
            const std::uint16_t key = static_cast<std::uint16_t>(byte << 8 | trail);
            if (column >= 0)
                put(column, KeyAndPart(key, TCell::Left));
            if (column + 1 < columns)
                put(column + 1, KeyAndPart(key, TCell::Right));
            at += 2;
        } else {
            if (column >= 0)
                put(column, KeyAndPart(0, TCell::Blank));
            at += 1;
        }
    }
    if (high >= low) {
        changed.First = static_cast<int>(low);
        changed.Last = static_cast<int>(high + 1);
    }
    return changed;
}

} // namespace

TChangedCells PutText(TCellGrid& grid, int x, int y, std::string_view text, const TCell& colors) {
    return Put<true>(grid, x, y, text, colors);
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
    // The font a pane draws in seldom changes: its index is looked up again only then.
    if (!FontKnown || Font.Size != KnownFont.Size || Font.Name != KnownFont.Name) {
        KnownIndex = Grid.FontIndex(Font.Name, Font.Size);
        KnownFont = {Font.Name, Font.Size};
        FontKnown = true;
    }
    colors.Font = KnownIndex;
    Put<false>(Grid, x, y, text, colors);
}
