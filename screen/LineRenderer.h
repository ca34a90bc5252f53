// Draws one replay line: cuts it at the escape bytes, drops the batch command in front,
// and puts each sequence's text on the map, side or message pane.
#pragma once

#include "base/Canvas.h"
#include "screen/Attribute.h"

#include <cstdint>
#include <string_view>

struct TPanes {
    TCanvas& Map;
    TCanvas& Side;
    TCanvas& Message;
};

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

class TLineRenderer {
  public:
    explicit TLineRenderer(TPanes panes) : Panes(panes) {}

    void RenderLine(std::string_view line);

    // The renderer's own state: a step's snapshot takes it whole and a jump puts it back.
    TRenderState State;
    // For a caller that plays lines from a state it does not know yet (the step worker):
    // while set, the cursor and SideColumn are unknown. A position sequence clears it;
    // each text drawn at the cursor meanwhile counts in UnplacedReads.
    bool Unplaced = false;
    std::uint64_t UnplacedReads = 0;

  private:
    void ClearSideRow();
    void DrawSide(std::string_view text);

    TPanes Panes;
};

// Screen column 44, where the side pane's rows start, as a map cell column.
constexpr std::int32_t SideCursorX = 42;
// The last map cell that positioned text may start on: screen column 40, row 21.
constexpr std::int32_t MapLastColumn = 38;
constexpr std::int32_t MapLastRow = 19;
// Screen row 23, the message pane's first row, as a map cell row.
constexpr std::int32_t MessageCursorY = 21;
// Full-width blanks that clear a side row: its first 36 cells.
constexpr int SideRowBlanks = 18;
