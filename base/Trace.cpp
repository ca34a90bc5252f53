#include "base/Trace.h"

#include <memory>

namespace {
TTraceStream& Stream() {
    static TTraceStream stream;
    return stream;
}
} // namespace

void SetTraceSink(TTraceSink sink) {
    if (!sink) {
        Stream() = {};
        return;
    }
    auto line = std::make_shared<std::string>();
    Stream() = {[line](std::string_view piece) { line->append(piece); },
                [line, sink = std::move(sink)] {
                    std::string whole;
                    whole.swap(*line);
                    sink(whole);
                }};
}

void SetTraceStream(TTraceStream stream) { Stream() = std::move(stream); }

const TTraceStream& CurrentTraceStream() { return Stream(); }

bool Tracing() { return static_cast<bool>(Stream()); }

void Trace(const std::string& line) {
    const TTraceStream& stream = Stream();
    if (!stream)
        return;
    // One event, one line: a line break inside a message (a path may hold one) is
    // written as the two characters \n or \r.
    std::string_view rest = line;
    for (std::size_t at; (at = rest.find_first_of("\r\n")) != std::string_view::npos;) {
        stream.Write(rest.substr(0, at));
        stream.Write(rest[at] == '\n' ? "\\n" : "\\r");
        rest.remove_prefix(at + 1);
    }
    stream.Write(rest);
    stream.End();
}

namespace {

const char HexDigits[] = "0123456789abcdef";

// The hex of bytes in pieces of a few kilobytes.
void WriteHex(std::string_view bytes, const std::function<void(std::string_view)>& write) {
    char piece[8192];
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), sizeof piece / 2);
        for (std::size_t i = 0; i < take; ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            piece[2 * i] = HexDigits[b >> 4];
            piece[2 * i + 1] = HexDigits[b & 15];
        }
        write(std::string_view(piece, 2 * take));
        bytes.remove_prefix(take);
    }
}

} // namespace

std::string HexBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    WriteHex(bytes, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void TTraceEvent::WriteTo(const std::function<void(std::string_view)>& write) const {
    write(Head);
    WriteHex(Bytes, write);
}

TTraceEvent::operator std::string() const {
    std::string line;
    line.reserve(Head.size() + 2 * Bytes.size());
    WriteTo([&line](std::string_view piece) { line.append(piece); });
    return line;
}

TTraceEvent TextEvent(const std::string& pane, int x, int y, TColor fore, TColor back,
                      std::string_view bytes) {
    TTraceEvent event;
    event.Head = "text " + pane + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                 ColorToHex(fore) + " " + ColorToHex(back) + " ";
    event.Bytes = bytes;
    return event;
}

TTraceEvent FillEvent(const std::string& pane, const TRect& rect, TColor brush) {
    TTraceEvent event;
    event.Head = "fill " + pane + " " + std::to_string(rect.Left) + " " + std::to_string(rect.Top) +
                 " " + std::to_string(rect.Right) + " " + std::to_string(rect.Bottom) + " " +
                 ColorToHex(brush);
    return event;
}

void Trace(const TTraceEvent& event) {
    const TTraceStream& stream = Stream();
    if (!stream)
        return;
    event.WriteTo(stream.Write);
    stream.End();
}
