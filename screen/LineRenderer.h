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

  private:
    TPanes Panes;
};
