// An optional observer of what the GUI layer draws and shows, one text line per event:
// the snapshot tool's trace and the tests read it. Costs one test when nobody listens.
#pragma once

#include "gui/Types.h"

#include <functional>
#include <string>
#include <string_view>

using TTraceSink = std::function<void(const std::string& line)>;

// Installs (or, with an empty function, removes) the one sink.
void SetTraceSink(TTraceSink sink);
const TTraceSink& CurrentTraceSink();
bool Tracing();
void Trace(const std::string& line);

// Lower-case hex pairs with no separators.
std::string HexBytes(std::string_view bytes);

// The two drawing events, as every canvas that reports its calls writes them:
// "text PANE X Y #fore #back HEX" and "fill PANE LEFT TOP RIGHT BOTTOM #brush".
std::string TextEvent(const std::string& pane, int x, int y, TColor fore, TColor back,
                      std::string_view bytes);
std::string FillEvent(const std::string& pane, const TRect& rect, TColor brush);
