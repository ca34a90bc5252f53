#include "playback/History.h"

#include "base/ShiftJis.h"
#include "base/Utf8.h"
#include "screen/Geometry.h"
#include "screen/LineRenderer.h"

#include <algorithm>

TTextLog::TTextLog(int rows, bool keepOverBlank)
    : KeepOverBlank(keepOverBlank), Last(static_cast<std::size_t>(std::max(rows, 1)), None) {}

void TTextLog::Clear() {
    std::fill(Last.begin(), Last.end(), None);
    Entries.clear();
    Index.clear();
    Texts.clear();
    TextBytes = 0;
}

void TTextLog::Add(int step, int row, std::string_view text) {
    std::uint32_t& last = Last.at(static_cast<std::size_t>(row));
    if (text.empty()) {
        if (!KeepOverBlank)
            last = None;
        return;
    }
    if (last != None && Texts[last] == text)
        return;
    auto found = Index.find(text);
    if (found == Index.end()) {
        Texts.emplace_back(text);
        TextBytes += text.size();
        found = Index.emplace(Texts.back(), static_cast<std::uint32_t>(Texts.size() - 1)).first;
    }
    last = found->second;
    Entries.push_back({step, last});
}

std::vector<std::uint32_t> TTextLog::Filter(std::string_view needle) const {
    std::vector<std::uint32_t> rows;
    if (needle.empty()) {
        rows.resize(Entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<std::uint32_t>(i);
        return rows;
    }
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<bool> holds(Texts.size());
    for (std::size_t t = 0; t < Texts.size(); ++t) {
        const std::string& text = Texts[t];
        holds[t] = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                               [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
    }
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (holds[Entries[i].Text])
            rows.push_back(static_cast<std::uint32_t>(i));
    return rows;
}

std::vector<int> TTextLog::Steps() const {
    std::vector<int> steps;
    for (const TEntry& entry : Entries)
        if (steps.empty() || steps.back() != entry.Step)
            steps.push_back(entry.Step);
    return steps;
}

std::size_t TTextLog::Bytes() const {
    return Entries.capacity() * sizeof(TEntry) + Texts.size() * sizeof(std::string) + TextBytes +
           Index.size() * (sizeof(std::string_view) + sizeof(std::uint32_t) + 16) +
           Last.capacity() * sizeof(std::uint32_t);
}

namespace {

// The characters of a pane row's cells [0, columns) put at their screen columns of a
// row of 80: a double-byte character only while both its halves are there; blanks,
// invalid bytes and halves are spaces.
void PutRow(std::vector<char32_t>& row, const TCellGrid& grid, int y, int firstColumn,
            int columns) {
    if (y < 0 || y >= grid.Rows())
        return;
    columns = std::min({columns, grid.Columns(), ScreenColumns + 1 - firstColumn});
    for (int x = 0; x < columns;) {
        const TCell& cell = grid.At(x, y);
        const std::size_t at = static_cast<std::size_t>(firstColumn + x - 1);
        if (cell.Part == TCell::Whole) {
            const TShiftJisChar character = ShiftJisCharOfKey(cell.Key, 1);
            row[at] = character.Valid && character.Code > U' ' ? character.Code : U' ';
            ++x;
            continue;
        }
        if (cell.Part == TCell::Left && x + 1 < columns) {
            const TCell& right = grid.At(x + 1, y);
            if (right.Part == TCell::Right && right.Key == cell.Key) {
                const TShiftJisChar character = ShiftJisCharOfKey(cell.Key, 2);
                row[at] = character.Valid && character.Code != U'\u3000' ? character.Code : U' ';
                row[at + 1] = character.Valid && character.Code != U'\u3000' ? 0 : U' ';
                x += 2;
                continue;
            }
        }
        row[at] = U' ';
        ++x;
    }
}

} // namespace

std::string ScreenRowText(const TScreenState& screen, int row) {
    std::vector<char32_t> columns(ScreenColumns, U' ');
    // Each pane's cells where the geometry puts them; the map's whole cells only.
    if (row >= MapPane.Row && row < MapPane.Row + MapPane.Rows)
        PutRow(columns, screen.Map.Cells, row - MapPane.Row, MapPane.Column,
               screen.Map.Cells.Width() / CellWidth);
    PutRow(columns, screen.Side.Cells, row - SidePane.Row, SidePane.Column,
           screen.Side.Cells.Columns());
    if (row >= MessagePane.Row)
        PutRow(columns, screen.Message.Cells, row - MessagePane.Row, MessagePane.Column,
               screen.Message.Cells.Columns());
    std::string text;
    for (const char32_t code : columns)
        if (code != 0)
            AppendUtf8(text, code);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

int NeighbourStep(const std::vector<int>& a, const std::vector<int>& b, int step, bool backwards) {
    int best = -1;
    for (const std::vector<int>* list : {&a, &b}) {
        if (backwards) {
            const auto at = std::lower_bound(list->begin(), list->end(), step);
            if (at != list->begin())
                best = std::max(best, *std::prev(at));
        } else {
            const auto at = std::upper_bound(list->begin(), list->end(), step);
            if (at != list->end() && (best < 0 || *at < best))
                best = *at;
        }
    }
    return best;
}
