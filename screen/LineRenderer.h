// Draws one replay line: each text where the placement rules (Placement.h) put it, on
// the map, side or message pane.
#pragma once

#include "base/Canvas.h"
#include "screen/Placement.h"

#include <cstdint>
#include <string_view>

struct TPanes {
    TCanvas& Map;
    TCanvas& Side;
    TCanvas& Message;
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
    // What texts were drawn on each pane (TPane's order) since the caller last cleared it:
    // the rows (a bit each) and the column after the furthest cell. A player that reads
    // rows back reads only those, and only so far.
    struct TDrawn {
        std::uint32_t Rows = 0;
        std::int64_t End = 0;
    };
    TDrawn Drawn[3];

  private:
    TPanes Panes;
};
