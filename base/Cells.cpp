#include "base/Cells.h"

#include "base/Canvas.h"
#include "base/Types.h"

#include <algorithm>
#include <atomic>

TCellGrid::TCellGrid(int width, int height)
    : PixelWidth(width > 0 ? width : 0), PixelHeight(height > 0 ? height : 0),
      ColumnCount(width > 0 ? (width + CellWidth - 1) / CellWidth : 0),
      RowCount(height > 0 ? (height + CellHeight - 1) / CellHeight : 0),
      Cells(static_cast<std::size_t>(ColumnCount) * static_cast<std::size_t>(RowCount)) {}

std::uint8_t TCellGrid::FontIndex(const std::string& name, int size) {
    for (std::size_t i = 0; i < FontList.size(); ++i)
        if (FontList[i].Size == size && FontList[i].Name == name)
            return static_cast<std::uint8_t>(i);
    // A pane draws in one font; a canvas handed hundreds is a fault of its caller.
    if (FontList.size() >= 256)
        throw Exception("フォントが多すぎます");
    FontList.push_back({name, size});
    return static_cast<std::uint8_t>(FontList.size() - 1);
}

std::size_t TCellGrid::Bytes() const {
    std::size_t bytes = sizeof *this + Cells.capacity() * sizeof(TCell);
    for (const TCellFont& font : FontList)
        bytes += sizeof font + font.Name.capacity();
    return bytes;
}

bool operator==(const TCellGrid& a, const TCellGrid& b) {
    return a.PixelWidth == b.PixelWidth && a.PixelHeight == b.PixelHeight &&
           a.ColumnCount == b.ColumnCount && a.RowCount == b.RowCount && a.Cells == b.Cells &&
           a.FontList == b.FontList && a.IsExact == b.IsExact;
}

TPackedCells TPackedCells::Take(TCellGrid& grid) {
    TPackedCells packed;
    std::vector<TCell>& cells = grid.Cells;
    packed.Count = cells.size();
    for (std::size_t i = 0; i < cells.size();) {
        TCell look = cells[i];
        look.Key = 0;
        // Looks repeat: the last run's is tried first.
        std::size_t index = packed.Runs.empty() ? 0 : packed.Runs.back().Look;
        if (index >= packed.Palette.size() || packed.Palette[index] != look)
            index = static_cast<std::size_t>(
                std::find(packed.Palette.begin(), packed.Palette.end(), look) -
                packed.Palette.begin());
        if (index == packed.Palette.size()) {
            if (index > 0xFF) {
                packed = TPackedCells();
                packed.Count = cells.size();
                packed.Raw = std::move(cells);
                cells = std::vector<TCell>();
                return packed;
            }
            packed.Palette.push_back(look);
        }
        std::size_t end = i + 1;
        while (end < cells.size() && end - i <= 0xFF && cells[end] == cells[i])
            ++end;
        packed.Runs.push_back({cells[i].Key, static_cast<std::uint8_t>(index),
                               static_cast<std::uint8_t>(end - i - 1)});
        i = end;
    }
    packed.Runs.shrink_to_fit();
    packed.Palette.shrink_to_fit();
    std::vector<TCell>().swap(cells);
    return packed;
}

void TPackedCells::Restore(TCellGrid& grid) const {
    if (!Raw.empty() || Count == 0) {
        grid.Cells = Raw;
        return;
    }
    grid.Cells.resize(Count);
    TCell* out = grid.Cells.data();
    for (const TRun& run : Runs) {
        TCell cell = Palette[run.Look];
        cell.Key = run.Key;
        out = std::fill_n(out, std::size_t(run.More) + 1, cell);
    }
}

std::size_t TPackedCells::Bytes() const {
    return sizeof *this + Runs.capacity() * sizeof(TRun) +
           (Palette.capacity() + Raw.capacity()) * sizeof(TCell);
}

TRowStamps::TRowStamps(int rows) : Rows(static_cast<std::size_t>(std::max(rows, 0)), 0) {
    static std::atomic<std::uint64_t> made{0};
    Id = ++made;
}

void TRowStamps::Stamp(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, static_cast<int>(Rows.size()));
    if (end <= first)
        return;
    ++Changes;
    std::fill(Rows.begin() + first, Rows.begin() + end, Changes);
}
