// An optional observer of what the GUI layer draws and shows, one text line per event:
// the snapshot tool's trace and the tests read it. Costs one test when nobody listens.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using TTraceSink = std::function<void(const std::string& line)>;

// Installs (or, with an empty function, removes) the one sink.
void SetTraceSink(TTraceSink sink);
bool Tracing();
void Trace(const std::string& line);

// Lower-case hex pairs with no separators.
std::string HexBytes(std::string_view bytes);
