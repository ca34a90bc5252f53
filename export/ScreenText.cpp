#include "export/ScreenText.h"

#include "base/Canvas.h"
#include "base/ShiftJis.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// One column of the screen: a space, a character one column wide, or the first or
// second column of one two columns wide.
struct TColumn {
    enum TKind : unsigned char { Space, Single, First, Second };
    TKind Kind = Space;
    char32_t Code = 0;
};

class TScreen {
  public:
    // Puts a character of the given width at a column (both from 1); a character that
    // would reach past column 80 leaves a space. What it covers of a wider character
    // leaves the rest of that one a space.
    void Put(int row, int column, char32_t code, int width) {
        if (row < 1 || row > ScreenTextRows || column < 1 || column > ScreenTextColumns)
            return;
        if (width == 2 && column == ScreenTextColumns)
            width = 0;
        if (width == 0 || IsBlank(code)) {
            for (int i = 0; i < (width == 2 ? 2 : 1); ++i)
                Set(row, column + i, {TColumn::Space, 0});
            return;
        }
        if (width == 1) {
            Set(row, column, {TColumn::Single, code});
            return;
        }
        Set(row, column, {TColumn::First, code});
        Set(row, column + 1, {TColumn::Second, code});
    }

    std::string Text() const {
        std::string text;
        text.reserve(ScreenTextRows * (ScreenTextColumns + 1));
        for (int row = 0; row < ScreenTextRows; ++row) {
            if (row > 0)
                text += '\n';
            const std::size_t start = text.size();
            std::size_t end = start; // past the last column that is not a space
            for (const TColumn& column : Columns[static_cast<std::size_t>(row)]) {
                if (column.Kind == TColumn::Second)
                    continue;
                if (column.Kind == TColumn::Space) {
                    text += ' ';
                    continue;
                }
                AppendUtf8(text, column.Code);
                end = text.size();
            }
            text.resize(end);
        }
        return text;
    }

  private:
    static bool IsBlank(char32_t code) {
        // Blanks of either width, and the control characters C0, DEL and C1.
        return code <= 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x3000;
    }

    void Set(int row, int column, TColumn value) {
        auto& line = Columns[static_cast<std::size_t>(row - 1)];
        const std::size_t at = static_cast<std::size_t>(column - 1);
        // The other half of a wide character drawn over becomes a space.
        if (line[at].Kind == TColumn::First && value.Kind != TColumn::First && at + 1 < line.size())
            line[at + 1] = TColumn{};
        if (line[at].Kind == TColumn::Second && value.Kind != TColumn::Second && at > 0)
            line[at - 1] = TColumn{};
        line[at] = value;
    }

    static void AppendUtf8(std::string& out, char32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::array<std::array<TColumn, ScreenTextColumns>, ScreenTextRows> Columns{};
};

// The cells of a pane whose cell (0, 0) stands at the screen's row and column given;
// columns past `columns` of the pane are left out.
void PutPane(TScreen& screen, const TCellGrid& grid, int row, int column, int columns, int rows) {
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns;) {
            const TCell& cell = grid.At(x, y);
            if (cell.Part == TCell::Whole) {
                const TShiftJisChar character = ShiftJisCharOfKey(cell.Key, 1);
                screen.Put(row + y, column + x, character.Code, character.Valid ? 1 : 0);
                ++x;
                continue;
            }
            // A double-byte character shows only while both its halves are there.
            if (cell.Part == TCell::Left && x + 1 < columns) {
                const TCell& right = grid.At(x + 1, y);
                if (right.Part == TCell::Right && right.Key == cell.Key) {
                    const TShiftJisChar character = ShiftJisCharOfKey(cell.Key, 2);
                    screen.Put(row + y, column + x, character.Code, character.Valid ? 2 : 0);
                    x += 2;
                    continue;
                }
            }
            screen.Put(row + y, column + x, U' ', 1);
            ++x;
        }
    }
}

// The next character of UTF-8 text, or nothing for bytes that form none (one is taken).
std::optional<char32_t> NextUtf8(const std::string& text, std::size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    int length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 1, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 2, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 3, code = lead & 0x07;
    else
        return std::nullopt;
    if (text.size() - at < static_cast<std::size_t>(length))
        return std::nullopt;
    for (int i = 0; i < length; ++i) {
        const unsigned char next =
            static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return code;
}

// The caption's characters as the replay wrote them: one column a byte of Shift-JIS.
void PutCaption(TScreen& screen, const std::string& caption) {
    constexpr int Row = 22, FirstColumn = 31;
    int column = FirstColumn;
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
        screen.Put(Row, column, shown ? *code : U' ', shown ? width : 0);
        column += width;
    }
}

// Full cells only: the spare pixels past the last whole cell hold none.
int WholeCells(int pixels, int cellSize, int cells) { return std::min(cells, pixels / cellSize); }

} // namespace

std::string ScreenText(const TScreenState& screen, const std::string& timeCaption) {
    TScreen text;
    const TCellGrid& map = screen.Map.Cells;
    PutPane(text, map, 2, 2, WholeCells(map.Width(), CellWidth, map.Columns()),
            WholeCells(map.Height(), CellHeight, map.Rows()));
    const TCellGrid& side = screen.Side.Cells;
    PutPane(text, side, 1, 44, std::min(side.Columns(), ScreenTextColumns - 43), side.Rows());
    const TCellGrid& message = screen.Message.Cells;
    PutPane(text, message, 23, 1, std::min(message.Columns(), ScreenTextColumns), message.Rows());
    PutCaption(text, timeCaption);
    return text.Text();
}
