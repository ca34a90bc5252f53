// Draws one replay line: cuts it at the escape bytes, drops the batch command in front,
// and puts each sequence's text on the map, side or message pane.
#pragma once

#include "gui/Canvas.h"
#include "screen/Attribute.h"

#include <cstdint>
#include <string_view>

struct TPanes {
    TCanvas& Map;
    TCanvas& Side;
    TCanvas& Message;
};

class TLineRenderer {
  public:
    // sideColumn and attrSet are the form's: the playback commands clear attrSet.
    TLineRenderer(TPanes panes, std::int32_t& sideColumn, int& attrSet);

    void RenderLine(std::string_view line);

    // Before the first position sequence the cursor stands on map cell (0, 0), screen
    // row 2, column 2.
    std::int32_t CursorX = 0;
    std::int32_t CursorY = 0;
    TColorPair Colors;

  private:
    void ClearSideRow();
    void DrawSide(std::string_view text);

    TPanes Panes;
    std::int32_t& SideColumn;
    int& AttrSet;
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
