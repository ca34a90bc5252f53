#include "screen/LineRenderer.h"

#include "screen/Panes.h"

#include <limits>

namespace {

// Pixel offsets from cell numbers of any size: saturated into int, so far-off text
// stays far off and is clipped instead of wrapping round into view.
int Pixels(std::int64_t cells, int cellSize) {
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
        TCanvas& canvas = Canvas(text.Pane);
        if (text.Colors) {
            canvas.Font.Color = text.Colors->ForeColor;
            canvas.Brush.Color = text.Colors->BackColor;
        }
        canvas.TextOut(Pixels(text.Column, CellWidth), Pixels(text.Row, CellHeight), text.Text);
    }

    void ClearSideRow(std::int64_t row) {
        static const std::string blanks = FullWidthBlanks(SideRowBlanks);
        Panes.Side.Font.Color = clWhite;
        Panes.Side.Brush.Color = clBlack;
        Panes.Side.TextOut(0, Pixels(row, CellHeight), blanks);
    }
};

} // namespace

void TLineRenderer::RenderLine(std::string_view line) {
    TPaneDrawing drawing{Panes, UnplacedReads};
    PlaceLine(line, State, Unplaced, drawing);
}
