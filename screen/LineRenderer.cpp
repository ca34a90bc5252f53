#include "screen/LineRenderer.h"

#include "screen/Panes.h"

#include <algorithm>
#include <limits>

namespace {

// Pixel offsets from cell numbers of any size: saturated into int, so far-off text
// stays far off and is clipped instead of wrapping round into view.
int Pixels(std::int64_t cells, int cellSize) {
    // Multiplied in 64 bits, so a saturated 32-bit cursor cannot overflow before the clamp below.
    std::int64_t pixels = cells * cellSize;
    if (pixels > std::numeric_limits<int>::max() / 2)
        return std::numeric_limits<int>::max() / 2;
    if (pixels < std::numeric_limits<int>::min() / 2)
        return std::numeric_limits<int>::min() / 2;
    return static_cast<int>(pixels);
}

// Full-width blanks that clear a side row: its first 36 cells.
constexpr int SideRowBlanks = 18;

// Performs the placements on the panes: a TextOut each, in the text's colours.
struct TPaneDrawing {
    const TPanes& Panes;
    std::uint64_t& UnplacedReads;
    TLineRenderer::TDrawn (&Drawn)[3];

    void Drew(TPane pane, std::int64_t row, std::int64_t column, std::size_t cells) {
        TLineRenderer::TDrawn& drawn = Drawn[static_cast<int>(pane)];
        if (row >= 0 && row < 32)
            drawn.Rows |= std::uint32_t(1) << row;
        drawn.End = std::max(drawn.End, column + static_cast<std::int64_t>(cells));
    }

    TCanvas& Canvas(TPane pane) const {
        switch (pane) {
        case TPane::Map:
            return Panes.Map;
        case TPane::Side:
            return Panes.Side;
        case TPane::Message:
            break;
        }
        return Panes.Message;
    }

    void Text(const TPlacedText& text) {
        UnplacedReads += !text.CursorKnown;
        Drew(text.Pane, text.Row, text.Column, text.Text.size());
        TCanvas& canvas = Canvas(text.Pane);
        if (text.Colors) {
            canvas.Font.Color = text.Colors->ForeColor;
            canvas.Brush.Color = text.Colors->BackColor;
        }
        canvas.TextOut(Pixels(text.Column, CellWidth), Pixels(text.Row, CellHeight), text.Text);
    }

    void ClearSideRow(std::int64_t row) {
        static const std::string blanks = FullWidthBlanks(SideRowBlanks);
        Drew(TPane::Side, row, 0, SideRowBlanks * 2);
        Panes.Side.Font.Color = clWhite;
        Panes.Side.Brush.Color = clBlack;
        Panes.Side.TextOut(0, Pixels(row, CellHeight), blanks);
    }
};

} // namespace

void TLineRenderer::RenderLine(std::string_view line) {
    TPaneDrawing drawing{Panes, UnplacedReads, Drawn};
    PlaceLine(line, State, Unplaced, drawing);
}
