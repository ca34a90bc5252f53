// Where each text of a replay line lands: the line renderer's rules, written once. A
// line's sequences move the cursor (CUP), change the colours (SGR) and place their text
// on the map, the side or the message pane; a performer is told each placement. The
// renderer draws them, find looks at them, and the screen's geometry (Geometry.h) turns
// their cells into rows and columns of the 80 x 25 screen.
#pragma once

#include "screen/Attribute.h"
#include "screen/Geometry.h"
#include "screen/Sequence.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

// What the renderer carries from one line to the next.
struct TRenderState {
    // Before the first position sequence the cursor stands on map cell (0, 0), screen
    // row 2, column 2.
    std::int32_t CursorX = 0;
    std::int32_t CursorY = 0;
    TColorPair Colors;
    // The next free cell of the current side row, in bytes.
    std::int32_t SideColumn = 0;
    // 1 once an attribute sequence was applied in the current step; the playback
    // commands clear it at every step and pause.
    int AttrSet = 0;

    friend bool operator==(const TRenderState& a, const TRenderState& b) {
        return a.CursorX == b.CursorX && a.CursorY == b.CursorY && a.Colors == b.Colors &&
               a.SideColumn == b.SideColumn && a.AttrSet == b.AttrSet;
    }
    friend bool operator!=(const TRenderState& a, const TRenderState& b) { return !(a == b); }
};

enum class TPane { Map, Side, Message };

constexpr const TPaneGeometry& GeometryOf(TPane pane) {
    return pane == TPane::Map ? MapPane : pane == TPane::Side ? SidePane : MessagePane;
}

// One text of a line where it lands: a byte a cell, from the pane cell (Column, Row),
// which may lie off the pane (what lies off is clipped).
struct TPlacedText {
    TPane Pane;
    std::int64_t Column, Row;
    std::string_view Text; // a view into the line
    // Its colours; null for the pane's own: the message pane's, which no SGR sets.
    const TColorPair* Colors;
    // False when it stands at a cursor neither the line nor the state played from placed
    // (a line played from the middle of a replay): Column and Row are then a guess.
    bool CursorKnown;

    // The screen row and the column of its byte `at`, from 1 as CUP counts them.
    long long ScreenRow() const { return GeometryOf(Pane).ScreenRow(Row); }
    long long ScreenColumn(std::size_t at = 0) const {
        return GeometryOf(Pane).ScreenColumn(Column + static_cast<long long>(at));
    }
};

// The bytes of a placed text that land on whole cells of its pane, [first, second) from
// the text's start; empty when none does.
inline std::pair<std::size_t, std::size_t> VisibleBytes(const TPlacedText& text) {
    const TPaneGeometry& pane = GeometryOf(text.Pane);
    if (text.Row < 0 || text.Row >= pane.Rows)
        return {0, 0};
    const long long from = std::max(0LL, -static_cast<long long>(text.Column));
    const long long to = std::min(static_cast<long long>(text.Text.size()),
                                  pane.Columns - static_cast<long long>(text.Column));
    if (from >= to)
        return {0, 0};
    return {static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
}

namespace placement_detail {

// Cursor arithmetic on 32-bit parameters without overflow.
inline std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The cursor, kept as a map cell, on screen column 44: the text after it goes to the side
// pane.
inline bool AtSideColumn(const TRenderState& state) {
    return state.CursorX == SidePane.Column - MapPane.Column;
}
inline std::int64_t SideRow(const TRenderState& state) {
    return std::int64_t(state.CursorY) + MapPane.Row - SidePane.Row;
}

} // namespace placement_detail

// Plays one line's sequences on the state and tells the performer where each text lands:
// performer.Text(const TPlacedText&) in the line's order, and performer.ClearSideRow(row)
// where a CUP to the side column blanks the start of that side row, between them in
// order. unplaced: the cursor and SideColumn are not known yet (a line played from the
// middle of a replay); a CUP makes them known.
template <class TPerformer>
void PlaceLine(std::string_view line, TRenderState& state, bool& unplaced, TPerformer& performer) {
    using namespace placement_detail;
    if (state.AttrSet != 1)
        state.Colors = TColorPair{clWhite, clBlack};
    TLineSequences sequences(line);
    TSequence sequence;
    while (sequences.Next(sequence)) {
        switch (sequence.Kind) {
        case skPosition:
        case skPositionText:
            unplaced = false;
            state.CursorX = Saturate(std::int64_t(sequence.Param2) - MapPane.Column);
            state.CursorY = Saturate(std::int64_t(sequence.Param1) - MapPane.Row);
            state.SideColumn = 0;
            // CUP's own text lands only inside the map's area; anywhere else it is dropped.
            if (sequence.Kind == skPositionText && state.CursorX >= 0 &&
                state.CursorX <= MapPlacedLastColumn - MapPane.Column && state.CursorY >= 0 &&
                state.CursorY < MapPane.Rows)
                performer.Text(TPlacedText{TPane::Map, state.CursorX, state.CursorY, sequence.Text,
                                           &state.Colors, true});
            if (AtSideColumn(state))
                performer.ClearSideRow(SideRow(state));
            break;
        case skEraseText:
            if (AtSideColumn(state)) {
                performer.Text(TPlacedText{TPane::Side, state.SideColumn, SideRow(state),
                                           sequence.Text, &state.Colors, !unplaced});
                // EL's text sets SideColumn to its own length rather than adding to it: it
                // lines up with the text after it only as the first of its row.
                state.SideColumn = Saturate(std::int64_t(sequence.Text.size()));
            } else {
                // Any other column: the message row of the cursor's row, from its start.
                performer.Text(TPlacedText{
                    TPane::Message, 0, std::int64_t(state.CursorY) + MapPane.Row - MessagePane.Row,
                    sequence.Text, nullptr, !unplaced});
            }
            break;
        case skAttribute:
        case skAttributeText:
            state.AttrSet = 1;
            ApplyAttribute(sequence.Param2, state.Colors);
            ApplyAttribute(sequence.Param3, state.Colors);
            ApplyAttribute(sequence.Param1, state.Colors);
            if (sequence.Kind != skAttributeText)
                break;
            if (AtSideColumn(state)) {
                performer.Text(TPlacedText{TPane::Side, state.SideColumn, SideRow(state),
                                           sequence.Text, &state.Colors, !unplaced});
                state.SideColumn =
                    Saturate(std::int64_t(state.SideColumn) + std::int64_t(sequence.Text.size()));
            } else {
                // SGR's text stands at the cursor without a range test (what lies off the
                // map is clipped) and never moves it.
                performer.Text(TPlacedText{TPane::Map, state.CursorX, state.CursorY, sequence.Text,
                                           &state.Colors, !unplaced});
            }
            break;
        case skErase:
        case skInvalid:
            break;
        }
    }
}
