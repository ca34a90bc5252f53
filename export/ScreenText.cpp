#include "export/ScreenText.h"

#include "base/Canvas.h"
#include "base/ShiftJis.h"
#include "screen/Geometry.h"
#include "screen/RowCharacters.h"

#include <algorithm>
#include <array>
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
    if (width == 2 && column == ScreenTextColumns)
        width = 0;
    // Blanks of either width, and the control characters C0, DEL and C1.
    const bool blank = code <= 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x3000;
    if (width == 0 || blank) {
        for (int i = 0; i < (width == 2 ? 2 : 1); ++i)
            Set(row, column + i, {TScreenColumn::Space, 0, fore, back});
        return;
    }
    if (width == 1) {
        Set(row, column, {TScreenColumn::Single, code, fore, back});
        return;
    }
    Set(row, column, {TScreenColumn::First, code, fore, back});
    Set(row, column + 1, {TScreenColumn::Second, code, fore, back});
}

void TTextScreen::ClearRow(int row) {
    const auto line = Columns.begin() + (row - 1) * ScreenTextColumns;
    std::fill(line, line + ScreenTextColumns, TScreenColumn());
}

namespace {

// A row of a pane's cells where its geometry puts them; columns past `columns` of the
// pane are left out.
void PutPaneRow(TTextScreen& screen, const TCellGrid& grid, const TPaneGeometry& pane, int columns,
                int y) {
    const int row = pane.Row, column = pane.Column;
    ForEachShownCharacter(
        grid, y, columns,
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

// Cells have no padding: a row compares whole.
bool SameRow(const TCellGrid& a, const TCellGrid& b, int y) {
    return std::memcmp(&a.At(0, y), &b.At(0, y),
                       sizeof(TCell) * static_cast<std::size_t>(a.Columns())) == 0;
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
            PutPaneRow(screen, place.Grid, place.Pane, place.Columns, y);
    PutCaption(screen, timeCaption);
    return screen;
}

const TTextScreen& TTextScreenBuilder::Build(const TCellGrid& map, const TCellGrid& side,
                                             const TCellGrid& message,
                                             const std::string& timeCaption) {
    if (!Built || !SameShape(map, Map) || !SameShape(side, Side) || !SameShape(message, Message)) {
        Screen = BuildTextScreen(map, side, message, timeCaption);
        Map = map, Side = side, Message = message, Caption = timeCaption;
        Built = true;
        Changed.fill(true);
        return Screen;
    }
    // The screen rows a changed row of a pane, or the caption, reaches.
    TScreenRows& changed = Changed;
    changed.fill(false);
    const std::array<TCellGrid*, 3> kept = {&Map, &Side, &Message};
    const std::array<TPanePlace, 3> places = PanePlaces(map, side, message);
    for (std::size_t i = 0; i < places.size(); ++i)
        for (int y = 0; y < places[i].Rows; ++y)
            if (!SameRow(places[i].Grid, *kept[i], y)) {
                const int row = places[i].Pane.Row + y;
                if (row >= 1 && row <= ScreenTextRows)
                    changed[static_cast<std::size_t>(row)] = true;
                std::copy(&places[i].Grid.At(0, y), &places[i].Grid.At(0, y) + kept[i]->Columns(),
                          kept[i]->Row(y));
            }
    if (timeCaption != Caption) {
        changed[TimeRow] = true;
        Caption = timeCaption;
    }
    // Each such row built again whole, in the order a whole build puts its parts.
    for (int row = 1; row <= ScreenTextRows; ++row) {
        if (!changed[static_cast<std::size_t>(row)])
            continue;
        Screen.ClearRow(row);
        for (const TPanePlace& place : places) {
            const int y = row - place.Pane.Row;
            if (y >= 0 && y < place.Rows)
                PutPaneRow(Screen, place.Grid, place.Pane, place.Columns, y);
        }
        if (row == TimeRow)
            PutCaption(Screen, timeCaption);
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
