#include "export/ScreenText.h"

#include "base/Canvas.h"
#include "base/ShiftJis.h"
#include "screen/Geometry.h"
#include "screen/RowCharacters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

inline void TTextScreen::Set(int row, int column, const TScreenColumn& value) {
    TScreenColumn* line = &Columns[static_cast<std::size_t>((row - 1) * ScreenTextColumns)];
    const int at = column - 1;
    // The other half of a wide character drawn over becomes a space.
    if (line[at].Kind == TScreenColumn::First && value.Kind != TScreenColumn::First &&
        at + 1 < ScreenTextColumns)
        line[at + 1].Kind = TScreenColumn::Space, line[at + 1].Code = 0;
    if (line[at].Kind == TScreenColumn::Second && value.Kind != TScreenColumn::Second && at > 0)
        line[at - 1].Kind = TScreenColumn::Space, line[at - 1].Code = 0;
    line[at] = value;
}

void TTextScreen::Put(int row, int column, char32_t code, int width, TColor fore, TColor back) {
    if (row < 1 || row > ScreenTextRows || column < 1 || column > ScreenTextColumns)
        return;
    // Width 0 takes the space branch below, so column + 1 never passes column 80.
    if (width == 2 && column == ScreenTextColumns)
        width = 0;
    // Blanks of either width, and the control characters C0, DEL and C1.
    const bool blank = code <= 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x3000;
    // A wide blank clears both its columns: U+3000 at column 10 makes 10 and 11 spaces. Width 0
    // clears one column whatever the code.
    if (width == 0 || blank) {
        for (int i = 0; i < (width == 2 ? 2 : 1); ++i)
            Set(row, column + i, {TScreenColumn::Space, 0, fore, back});
        return;
    }
    if (width == 1) {
        Set(row, column, {TScreenColumn::Single, code, fore, back});
        return;
    }
    // Both halves carry the same code. Set treats each on its own: a wide character put at column
    // 10 over one at 9 and 10 turns column 9 into a space.
    Set(row, column, {TScreenColumn::First, code, fore, back});
    Set(row, column + 1, {TScreenColumn::Second, code, fore, back});
}

void TTextScreen::ClearColumns(int row, int first, int last) {
    const auto line = Columns.begin() + (row - 1) * ScreenTextColumns;
    std::fill(line + first - 1, line + last, TScreenColumn());
}

namespace {

// A row of a pane's cells where its geometry puts them, its cells [first, end): columns
// past the end are left out.
void PutPaneRow(TTextScreen& screen, const TCellGrid& grid, const TPaneGeometry& pane, int first,
                int end, int y) {
    const int row = pane.Row, column = pane.Column;
    ForEachShownCharacter(
        grid, y, first, end,
        [&](int x, int width, const std::optional<TShiftJisChar>& character, const TCell& cell) {
            if (!character)
                screen.Put(row + y, column + x, U' ', 1, cell.Fore, cell.Back);
            else
                screen.Put(row + y, column + x, character->Code, character->Valid ? width : 0,
                           cell.Fore, cell.Back);
        });
}

// The caption's characters as the replay wrote them: one column a byte of Shift-JIS.
void PutCaption(TTextScreen& screen, const std::string& caption) {
    int column = TimeColumn;
    for (std::size_t at = 0; at < caption.size() && column <= ScreenTextColumns;) {
        const std::size_t start = at;
        const std::optional<char32_t> code = NextUtf8(caption, at);
        int width = 1;
        bool shown = code.has_value() && *code != 0xFFFD;
        if (shown && *code >= 0x80 && !(*code >= 0xFF61 && *code <= 0xFF9F)) {
            const std::optional<std::string> bytes =
                ToShiftJisExactly(caption.substr(start, at - start));
            shown = bytes.has_value() && !bytes->empty();
            if (shown)
                width = bytes->size() == 2 ? 2 : 1;
        }
        screen.Put(TimeRow, column, shown ? *code : U' ', shown ? width : 0, clWhite, clBlack);
        column += width;
    }
}

// Full cells only: the spare pixels past the last whole cell hold none.
int WholeCells(int pixels, int cellSize, int cells) { return std::min(cells, pixels / cellSize); }

} // namespace

namespace {

// Each pane's cells that the screen shows, in the order they are put there.
struct TPanePlace {
    const TCellGrid& Grid;
    const TPaneGeometry& Pane;
    int Columns, Rows;
};

std::array<TPanePlace, 3> PanePlaces(const TCellGrid& map, const TCellGrid& side,
                                     const TCellGrid& message) {
    // The side pane's cells run past the screen's last column: those are dropped.
    return {{{map, MapPane, WholeCells(map.Width(), CellWidth, map.Columns()),
              WholeCells(map.Height(), CellHeight, map.Rows())},
             {side, SidePane, std::min(side.Columns(), ScreenTextColumns - SidePane.Column + 1),
              side.Rows()},
             {message, MessagePane,
              std::min(message.Columns(), ScreenTextColumns - MessagePane.Column + 1),
              message.Rows()}}};
}

// The first and last cells [0, columns) in which a row of two grids of one shape differ;
// false when none does. Cells have no padding: they compare byte for byte, as the words
// they are (a call to compare twelve bytes costs more).
bool DifferingCells(const TCellGrid& a, const TCellGrid& b, int y, int columns, int& first,
                    int& last) {
    const TCell* const left = &a.At(0, y);
    const TCell* const right = &b.At(0, y);
    const auto same = [&](int x) {
        std::uint64_t leftHead = 0, rightHead = 0;
        std::uint32_t leftTail = 0, rightTail = 0;
        const char* const one = reinterpret_cast<const char*>(&left[x]);
        const char* const other = reinterpret_cast<const char*>(&right[x]);
        std::memcpy(&leftHead, one, sizeof leftHead);
        std::memcpy(&rightHead, other, sizeof rightHead);
        std::memcpy(&leftTail, one + sizeof leftHead, sizeof leftTail);
        std::memcpy(&rightTail, other + sizeof rightHead, sizeof rightTail);
        return leftHead == rightHead && leftTail == rightTail;
    };
    static_assert(sizeof(TCell) == sizeof(std::uint64_t) + sizeof(std::uint32_t));
    first = 0, last = columns - 1;
    while (first < columns && same(first))
        ++first;
    if (first == columns)
        return false;
    while (same(last))
        --last;
    return true;
}

bool SameShape(const TCellGrid& a, const TCellGrid& b) {
    return a.Columns() == b.Columns() && a.Rows() == b.Rows() && a.Width() == b.Width() &&
           a.Height() == b.Height();
}

} // namespace

TTextScreen BuildTextScreen(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
                            const std::string& timeCaption) {
    TTextScreen screen;
    for (const TPanePlace& place : PanePlaces(map, side, message))
        for (int y = 0; y < place.Rows; ++y)
            PutPaneRow(screen, place.Grid, place.Pane, 0, place.Columns, y);
    PutCaption(screen, timeCaption);
    return screen;
}

const TTextScreen& TTextScreenBuilder::Build(const TCellGrid& map, const TCellGrid& side,
                                             const TCellGrid& message,
                                             const std::string& timeCaption,
                                             const TPaneStamps& stamps) {
    const std::array<TPanePlace, 3> places = PanePlaces(map, side, message);
    // What the stamps say from here on is known since this Build.
    std::array<bool, 3> stamped{};
    std::array<std::uint64_t, 3> since = CountSeen;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        stamped[i] = stamps[i] && stamps[i]->Identity() == StampsSeen[i];
        StampsSeen[i] = stamps[i] ? stamps[i]->Identity() : 0;
        CountSeen[i] = stamps[i] ? stamps[i]->Count() : 0;
    }
    if (!Built || !SameShape(map, Map) || !SameShape(side, Side) || !SameShape(message, Message)) {
        Screen = BuildTextScreen(map, side, message, timeCaption);
        Map = map, Side = side, Message = message, Caption = timeCaption;
        Built = true;
        Changed.fill({1, ScreenTextColumns});
        // A row where two panes' columns meet, or a pane's and the caption's, is built
        // again whole, as what one puts there may cover what the other does.
        Apart.fill(true);
        Apart[TimeRow] = false;
        for (int row = 1; row <= ScreenTextRows; ++row)
            for (std::size_t i = 0; i < places.size(); ++i)
                for (std::size_t j = i + 1; j < places.size(); ++j) {
                    const TPanePlace &a = places[i], &b = places[j];
                    if (row >= a.Pane.Row && row < a.Pane.Row + a.Rows && row >= b.Pane.Row &&
                        row < b.Pane.Row + b.Rows && a.Pane.Column < b.Pane.Column + b.Columns &&
                        b.Pane.Column < a.Pane.Column + a.Columns)
                        Apart[static_cast<std::size_t>(row)] = false;
                }
        return Screen;
    }
    Changed.fill({});
    // Rows built again whole.
    std::array<bool, ScreenTextRows + 1> whole{};
    const std::array<TCellGrid*, 3> kept = {&Map, &Side, &Message};
    for (std::size_t i = 0; i < places.size(); ++i) {
        const TPanePlace& place = places[i];
        for (int y = 0; y < place.Rows; ++y) {
            int first = 0, last = 0;
            if ((stamped[i] && !stamps[i]->ChangedSince(y, since[i])) ||
                !DifferingCells(place.Grid, *kept[i], y, kept[i]->Columns(), first, last))
                continue;
            std::copy(&place.Grid.At(0, y), &place.Grid.At(0, y) + kept[i]->Columns(),
                      kept[i]->Row(y));
            const int row = place.Pane.Row + y;
            if (row < 1 || row > ScreenTextRows)
                continue;
            if (!Apart[static_cast<std::size_t>(row)]) {
                whole[static_cast<std::size_t>(row)] = true;
                continue;
            }
            // The characters the changed cells are part of, of the cells the screen shows.
            last = std::min(last, place.Columns - 1);
            if (first > last)
                continue;
            if (first > 0 && place.Grid.At(first - 1, y).Part == TCell::Left)
                --first;
            if (last + 1 < place.Columns && place.Grid.At(last + 1, y).Part == TCell::Right)
                ++last;
            const int from = std::max(1, place.Pane.Column + first);
            const int to = std::min(ScreenTextColumns, place.Pane.Column + last);
            if (from > to)
                continue;
            Screen.ClearColumns(row, from, to);
            PutPaneRow(Screen, place.Grid, place.Pane, first, last + 1, y);
            Changed[static_cast<std::size_t>(row)].Add(from, to);
        }
    }
    if (timeCaption != Caption) {
        whole[TimeRow] = true;
        Caption = timeCaption;
    }
    // Each such row built again whole, in the order a whole build puts its parts.
    for (int row = 1; row <= ScreenTextRows; ++row) {
        if (!whole[static_cast<std::size_t>(row)])
            continue;
        Screen.ClearRow(row);
        for (const TPanePlace& place : places) {
            const int y = row - place.Pane.Row;
            if (y >= 0 && y < place.Rows)
                PutPaneRow(Screen, place.Grid, place.Pane, 0, place.Columns, y);
        }
        if (row == TimeRow)
            PutCaption(Screen, timeCaption);
        Changed[static_cast<std::size_t>(row)] = {1, ScreenTextColumns};
    }
    return Screen;
}

namespace {

// The row's columns from the one given, without the blanks after the last character.
void AppendRow(std::string& text, const TTextScreen& screen, int row, int firstColumn,
               int lastColumn = ScreenTextColumns) {
    std::size_t end = text.size(); // past the last column that is not a space
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const TScreenColumn& at = screen.At(row, column);
        if (at.Kind == TScreenColumn::Second)
            continue;
        if (at.Kind == TScreenColumn::Space) {
            text += ' ';
            continue;
        }
        AppendUtf8(text, at.Code);
        end = text.size();
    }
    text.resize(end);
}

} // namespace

std::string ScreenText(const TTextScreen& screen) {
    std::string text;
    // One byte a column and a line feed a row, 2025 in all; the string grows past that when
    // characters take more bytes.
    text.reserve(ScreenTextRows * (ScreenTextColumns + 1));
    for (int row = 1; row <= ScreenTextRows; ++row) {
        if (row > 1)
            text += '\n';
        AppendRow(text, screen, row, 1);
    }
    return text;
}

std::string PaneText(const TTextScreen& screen, const TPaneGeometry& pane) {
    std::string text;
    const int last = std::min(ScreenTextColumns, pane.Column + pane.Columns - 1);
    for (int row = pane.Row; row < pane.Row + pane.Rows && row <= ScreenTextRows; ++row) {
        if (row > pane.Row)
            text += '\n';
        AppendRow(text, screen, row, pane.Column, last);
    }
    return text;
}

std::string CaptionText(const std::string& timeCaption) {
    TTextScreen screen;
    return CaptionText(timeCaption, screen);
}

std::string CaptionText(const std::string& timeCaption, TTextScreen& screen) {
    screen.ClearRow(TimeRow);
    PutCaption(screen, timeCaption);
    std::string text;
    AppendRow(text, screen, TimeRow, TimeColumn);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

std::string ScreenText(const TScreenState& screen, const std::string& timeCaption) {
    return ScreenText(
        BuildTextScreen(screen.Map.Cells, screen.Side.Cells, screen.Message.Cells, timeCaption));
}
