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
