// What a text pane shows, cell by cell: every text call lands on whole 8x16 cells, so a
// pane's pixels are a function of its cells. A grid is small enough to keep many of, to
// compare, and to read as text.
#pragma once

#include "base/Color.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TCell {
    // The character's key: its byte, or lead << 8 | trail for a double-byte character.
    std::uint16_t Key = 0;
    // How much of the character the cell holds.
    enum TPart : std::uint8_t { Blank, Whole, Left, Right };
    TPart Part = Blank;
    // The font it was drawn in, an index into the grid's font list.
    std::uint8_t Font = 0;
    TColor Fore = clBlack;
    TColor Back = clWhite; // a pane never drawn on is white

    friend bool operator==(const TCell& a, const TCell& b) {
        // Twelve bytes without padding: compared whole.
        return std::memcmp(&a, &b, sizeof(TCell)) == 0;
    }
    friend bool operator!=(const TCell& a, const TCell& b) { return !(a == b); }
};

static_assert(sizeof(TCell) == 12, "a cell is compared byte for byte");

struct TCellFont {
    std::string Name;
    int Size = 0; // points
    friend bool operator==(const TCellFont& a, const TCellFont& b) {
        return a.Name == b.Name && a.Size == b.Size;
    }
};

class TCellGrid {
  public:
    TCellGrid() = default;
    // Cells enough to cover a pane of the size: its spare pixels make a last partial
    // column and row.
    TCellGrid(int width, int height);

    int Columns() const { return ColumnCount; }
    int Rows() const { return RowCount; }
    // The pane's size in pixels.
    int Width() const { return PixelWidth; }
    int Height() const { return PixelHeight; }
    const TCell& At(int column, int row) const {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(ColumnCount) +
                     static_cast<std::size_t>(column)];
    }
    TCell& At(int column, int row) {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(ColumnCount) +
                     static_cast<std::size_t>(column)];
    }
    TCell* Row(int row) {
        return Cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(ColumnCount);
    }
    // The index of the font in the list, added when new.
    std::uint8_t FontIndex(const std::string& name, int size);
    const std::vector<TCellFont>& Fonts() const { return FontList; }

    // False once a draw off the grid or over part of a cell changed pixels the cells
    // cannot tell; the panes' own text never does.
    bool Exact() const { return IsExact; }
    void MarkInexact() { IsExact = false; }
    void MarkExact() { IsExact = true; }

    std::size_t Bytes() const;
    friend bool operator==(const TCellGrid& a, const TCellGrid& b);
    friend bool operator!=(const TCellGrid& a, const TCellGrid& b) { return !(a == b); }

  private:
    friend class TPackedCells;
    int PixelWidth = 0, PixelHeight = 0;
    int ColumnCount = 0, RowCount = 0;
    std::vector<TCell> Cells;
    std::vector<TCellFont> FontList;
    bool IsExact = true;
};

// A grid's cells as a snapshot keeps them: runs of equal cells, each its key, its length
// and an index into the few distinct looks (part, font, colours) the grid holds. Blank
// and repeated cells, most of a pane, take almost nothing, a cell of its own a third of
// its bytes; read back in one pass. A grid of more looks than an index names is kept as
// it is.
class TPackedCells {
  public:
    TPackedCells() = default;
    // Takes the grid's cells, leaving it the shape and fonts alone.
    static TPackedCells Take(TCellGrid& grid);
    // Gives them back to the grid they were taken from.
    void Restore(TCellGrid& grid) const;
    std::size_t Bytes() const;

  private:
    struct TRun {
        std::uint16_t Key;
        std::uint8_t Look;
        // The run's length less one.
        std::uint8_t More;
    };
    std::size_t Count = 0;
    std::vector<TRun> Runs;
    // A look is a cell whose key is 0.
    std::vector<TCell> Palette;
    std::vector<TCell> Raw;
};

// Which rows of a grid its canvas changed, for readers that look now and then: each row
// holds the count of changes when it last changed, from a count that only grows, so a
// reader that kept the count when it looked last finds the rows changed since. Each has
// an identity of its own, so that a reader handed another's knows its counts mean
// nothing there.
class TRowStamps {
  public:
    explicit TRowStamps(int rows);
    TRowStamps(const TRowStamps&) = delete;
    TRowStamps& operator=(const TRowStamps&) = delete;

    // The rows [first, end) changed, or may have; those past the grid's are none.
    void Stamp(int first, int end);
    std::uint64_t Count() const { return Changes; }
    bool ChangedSince(int row, std::uint64_t count) const {
        return row < 0 || static_cast<std::size_t>(row) >= Rows.size() ||
               Rows[static_cast<std::size_t>(row)] > count;
    }
    std::uint64_t Identity() const { return Id; }

  private:
    std::uint64_t Id;
    std::uint64_t Changes = 0;
    std::vector<std::uint64_t> Rows;
};
