/*
 * Draws a replay line by splitting it at the escape bytes, parsing each piece into a sequence and
 * acting on its kind. Position sequences move the cursor kept in State; text that follows is
 * placed from that cursor, whose column decides whether it goes to the side pane. Cursor and
 * colours outlive the call, so lines have to be rendered in replay order.
 */
#include "screen/LineRenderer.h"

#include "screen/Panes.h"
#include "screen/Sequence.h"

#include <cstring>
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

// Cursor arithmetic on 32-bit parameters without overflow.
std::int32_t Saturate(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

void SetColors(TCanvas& canvas, const TColorPair& pair) {
    canvas.Font.Color = pair.ForeColor;
    canvas.Brush.Color = pair.BackColor;
}

} // namespace

// Sets its own colours so that the blanks paint black whatever was drawn last. The side pane
// starts one row above the map: screen row 1 gives CursorY -1 and so pane row 0.
void TLineRenderer::ClearSideRow() {
    static const std::string blanks = FullWidthBlanks(SideRowBlanks);
    Panes.Side.Font.Color = clWhite;
    Panes.Side.Brush.Color = clBlack;
    Panes.Side.TextOut(0, Pixels(std::int64_t(State.CursorY) + 1, CellHeight), blanks);
}

void TLineRenderer::DrawSide(std::string_view text) {
    SetColors(Panes.Side, State.Colors);
    Panes.Side.TextOut(Pixels(State.SideColumn, CellWidth),
                       Pixels(std::int64_t(State.CursorY) + 1, CellHeight), text);
}

void TLineRenderer::RenderLine(std::string_view line) {
    TRenderState& state = State;
    // Colours carry over from the previous line only while AttrSet is 1; it is not cleared here,
    // so that is left to the caller.
    if (state.AttrSet != 1)
        state.Colors = TColorPair{clWhite, clBlack};
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::size_t at = 0;
    bool first = true;
    while (at < size) {
        // A piece is a maximal run of bytes other than the escape byte.
        if (data[at] == '\x1b') {
            ++at;
            continue;
        }
        const void* next = std::memchr(data + at, '\x1b', size - at);
        const std::size_t end =
            next ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
        const std::string_view piece(data + at, end - at);
        at = end;
        // A line without an escape byte is one single piece, so it ends here and draws nothing.
        if (first) { // the batch command in front of the first escape byte
            first = false;
            continue;
        }
        const TSequence sequence = ParseSequence(piece);
        switch (sequence.Kind) {
        case skPosition:
        case skPositionText:
            Unplaced = false;
            // Parameters count from 1 and the map begins at screen cell 2, 2: column 44 becomes
            // 42, which is SideCursorX.
            state.CursorX = Saturate(std::int64_t(sequence.Param2) - 2);
            state.CursorY = Saturate(std::int64_t(sequence.Param1) - 2);
            state.SideColumn = 0;
            // Text outside the map range is not drawn, but the cursor has already moved and later
            // sequences use it.
            if (sequence.Kind == skPositionText && state.CursorX >= 0 &&
                state.CursorX <= MapLastColumn && state.CursorY >= 0 &&
                state.CursorY <= MapLastRow) {
                SetColors(Panes.Map, state.Colors);
                Panes.Map.TextOut(state.CursorX * CellWidth, state.CursorY * CellHeight,
                                  sequence.Text);
            }
            // Moving to the side column blanks that row at once, so shorter new text leaves no
            // remains of the old.
            if (state.CursorX == SideCursorX)
                ClearSideRow();
            break;
        case skEraseText:
            UnplacedReads += Unplaced;
            if (state.CursorX == SideCursorX) {
                DrawSide(sequence.Text);
                state.SideColumn = Saturate(std::int64_t(sequence.Text.size()));
            } else {
                // Drawn in the colours the message pane already has, not State.Colors; CursorY 21
                // lands on pane row 0.
                Panes.Message.TextOut(
                    0, Pixels(std::int64_t(state.CursorY) - MessageCursorY, CellHeight),
                    sequence.Text);
            }
            break;
        case skAttribute:
        case skAttributeText:
            state.AttrSet = 1;
            // Param1 goes last so that a leading 7 swaps the final colours: 7, 33, 40 gives black
            // on yellow. Applied first, its background would be reset to black by 33.
            ApplyAttribute(sequence.Param2, state.Colors);
            ApplyAttribute(sequence.Param3, state.Colors);
            ApplyAttribute(sequence.Param1, state.Colors);
            if (sequence.Kind != skAttributeText)
                break;
            UnplacedReads += Unplaced;
            if (state.CursorX == SideCursorX) {
                DrawSide(sequence.Text);
                // Adds to the column, so coloured runs join up: 6 bytes and then 4 leave the next
                // free cell at 10.
                state.SideColumn =
                    Saturate(std::int64_t(state.SideColumn) + std::int64_t(sequence.Text.size()));
            } else {
                SetColors(Panes.Map, state.Colors);
                Panes.Map.TextOut(Pixels(state.CursorX, CellWidth),
                                  Pixels(state.CursorY, CellHeight), sequence.Text);
            }
            break;
        case skErase:
        case skInvalid:
            break;
        }
    }
}
