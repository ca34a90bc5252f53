#include "gui/Trace.h"

namespace {
TTraceSink& Sink() {
    static TTraceSink sink;
    return sink;
}
} // namespace

void SetTraceSink(TTraceSink sink) { Sink() = std::move(sink); }

const TTraceSink& CurrentTraceSink() { return Sink(); }

bool Tracing() { return static_cast<bool>(Sink()); }

void Trace(const std::string& line) {
    if (!Sink())
        return;
    // One event, one line: a line break inside a message (a path may hold one) is
    // written as the two characters \n or \r.
    if (line.find_first_of("\r\n") == std::string::npos) {
        Sink()(line);
        return;
    }
    std::string flat;
    for (char c : line) {
        if (c == '\n')
            flat += "\\n";
        else if (c == '\r')
            flat += "\\r";
        else
            flat += c;
    }
    Sink()(flat);
}

std::string HexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string TextEvent(const std::string& pane, int x, int y, TColor fore, TColor back,
                      std::string_view bytes) {
    return "text " + pane + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           ColorToHex(fore) + " " + ColorToHex(back) + " " + HexBytes(bytes);
}

std::string FillEvent(const std::string& pane, const TRect& rect, TColor brush) {
    return "fill " + pane + " " + std::to_string(rect.Left) + " " + std::to_string(rect.Top) + " " +
           std::to_string(rect.Right) + " " + std::to_string(rect.Bottom) + " " + ColorToHex(brush);
}
