// The screen as the PC-98 showed it: what each pane's cells hold put back where the
// replay wrote it, column by column with its colours. One builder, read as text for
// pasting into a post or a bug report, and as cells by the terminal recording.
#pragma once

#include "base/Cells.h"
#include "base/Utf8.h"
#include "playback/View.h"
#include "screen/Geometry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

constexpr int ScreenTextRows = ScreenRows;
constexpr int ScreenTextColumns = ScreenColumns;

// One column of the screen: a space, a character one column wide, or the first or
// second column of one two columns wide, in the colours of the cell it came from.
struct TScreenColumn {
    // Four bytes like the rest, so that a column has no padding and rows compare whole.
    enum TKind : std::uint32_t { Space, Single, First, Second };
    TKind Kind = Space;
    char32_t Code = 0; // the character of Single, First and Second; 0 for a space
    TColor Fore = clBlack, Back = clBlack;
    friend bool operator==(const TScreenColumn& a, const TScreenColumn& b) {
        return a.Kind == b.Kind && a.Code == b.Code && a.Fore == b.Fore && a.Back == b.Back;
    }
    friend bool operator!=(const TScreenColumn& a, const TScreenColumn& b) { return !(a == b); }
};
static_assert(std::has_unique_object_representations_v<TScreenColumn>,
              "columns compare byte for byte");

// The 80 x 25 screen; rows and columns count from 1. Columns no pane or label covers
// are spaces in black on black, as the panes are after a reset; the time caption is
// white on black.
class TTextScreen {
  public:
    const TScreenColumn& At(int row, int column) const {
        return Columns[static_cast<std::size_t>((row - 1) * ScreenTextColumns + column - 1)];
    }
    // True when a row holds the same columns in both screens.
    static bool SameRow(const TTextScreen& a, const TTextScreen& b, int row) {
        return SameColumns(a, b, row, 1, ScreenTextColumns);
    }
    // Puts a character of the given width (0: a space where no character is) at a
    // column; one that would reach past column 80 leaves a space. What it covers of a
    // wider character leaves the rest of that one a space in its own colours.
    void Put(int row, int column, char32_t code, int width, TColor fore, TColor back);
    // The columns first to last of the row as no pane covers them: spaces in black on black.
    void ClearColumns(int row, int first, int last);
    void ClearRow(int row) { ClearColumns(row, 1, ScreenTextColumns); }
    // The columns first to last of the row as another screen has them.
    void CopyColumns(const TTextScreen& from, int row, int first, int last) {
        std::memcpy(&Columns[static_cast<std::size_t>((row - 1) * ScreenTextColumns + first - 1)],
                    &from.At(row, first), sizeof(TScreenColumn) * std::size_t(last - first + 1));
    }
    void CopyRow(const TTextScreen& from, int row) { CopyColumns(from, row, 1, ScreenTextColumns); }
    // True when the columns first to last of a row are the same in both screens.
    static bool SameColumns(const TTextScreen& a, const TTextScreen& b, int row, int first,
                            int last) {
        return std::memcmp(&a.At(row, first), &b.At(row, first),
                           sizeof(TScreenColumn) * std::size_t(last - first + 1)) == 0;
    }

  private:
    void Set(int row, int column, const TScreenColumn& value);
    std::array<TScreenColumn, ScreenTextRows * ScreenTextColumns> Columns{};
};

// Map cell (x, y) is row y + 2, column x + 2; side cell (x, y) is row y + 1, column
// x + 44 (cells past column 80 are dropped); message cell (x, y) is row y + 23, column
// x + 1; the time caption (UTF-8) stands on row 22 from column 31, a column a byte of
// its Shift-JIS. A double-byte character takes two columns while both its halves are
// there; the half of one whose other half was drawn over, blanks of either width, cells
// never drawn, control and invalid bytes are spaces, one a column. The map pane's spare
// pixel column and row hold no cell.
TTextScreen BuildTextScreen(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
                            const std::string& timeCaption);

// The columns of a screen row that may have changed, First to Last; none while Last is
// before First.
struct TRowDamage {
    int First = 1, Last = 0;
    bool Any() const { return First <= Last; }
    void Add(int first, int last) {
        First = Any() ? std::min(First, first) : first;
        Last = Any() ? std::max(Last, last) : last;
    }
};
// Each screen row's damage, by row number from 1.
using TScreenDamage = std::array<TRowDamage, ScreenTextRows + 1>;

// BuildTextScreen frame after frame, as a recording takes them: only the columns that a
// changed cell of a pane reaches (its whole row where panes or the caption share it, or
// the caption changed) are built again, the rest kept from the frame before. The screen
// is always what BuildTextScreen makes of the same.
class TTextScreenBuilder {
  public:
    // stamps, when given, are those of the canvases the panes' cells are, in that order:
    // only the rows they say changed since the Build before are compared.
    using TPaneStamps = std::array<const TRowStamps*, 3>;
    const TTextScreen& Build(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
                             const std::string& timeCaption, const TPaneStamps& stamps = {});
    // The columns the last Build made again (all of them the first time): no other column
    // can differ from the screen the Build before gave.
    const TScreenDamage& Damage() const { return Changed; }

  private:
    bool Built = false;
    TScreenDamage Changed{};
    // The rows whose panes' columns stand apart, without the caption: a part of one pane's
    // row can be built again by itself.
    std::array<bool, ScreenTextRows + 1> Apart{};
    TCellGrid Map, Side, Message; // the cells the screen was built of
    // Each pane's stamps seen by the Build before: whose, and their count then.
    std::array<std::uint64_t, 3> StampsSeen{}, CountSeen{};
    std::string Caption;
    TTextScreen Screen;
};

// 25 lines of at most 80 columns, UTF-8, joined by line feeds, each without trailing
// blanks; a character two columns wide is written once.
std::string ScreenText(const TTextScreen& screen);
std::string ScreenText(const TScreenState& screen, const std::string& timeCaption);
// The rows of the screen a pane covers, each from the pane's first column to its last
// on the screen, as copy-as-text gives them: what a screen reader reads of the pane.
std::string PaneText(const TTextScreen& screen, const TPaneGeometry& pane);
// The time caption as that text shows it (from column 31 to 80 at most, control and
// invalid bytes spaces), without the blanks either side.
std::string CaptionText(const std::string& timeCaption);
// The same on a screen of the caller's, whose time row it uses: for a caller that tells
// many, without a screen made each time.
std::string CaptionText(const std::string& timeCaption, TTextScreen& screen);
