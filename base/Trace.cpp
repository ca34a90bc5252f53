/*
 * Formats events as single lines of text and hands them to one shared observer. Both Trace
 * overloads look that observer up, return at once when it is unset, and otherwise write pieces and
 * then call End. Free text passes through WriteEscaped, while a drawing event writes its head as
 * built and its bytes as hex. A line sink is served by the same path, through a buffer that
 * gathers the pieces until End.
 */
#include "base/Trace.h"

#include <memory>

namespace {
// Built on the first call and empty until a setter fills it, so code that traces during static
// initialisation finds it constructed.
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
    // Write and End are separate function objects, so they share the buffer by pointer; copies of
    // the stream append to the same line.
    auto line = std::make_shared<std::string>();
    Stream() = {[line](std::string_view piece) { line->append(piece); },
                [line, sink = std::move(sink)] {
                    // Emptied before the sink runs, so the next event starts on a clean line even
                    // if the sink throws.
                    std::string whole;
                    whole.swap(*line);
                    sink(whole);
                }};
}

void SetTraceStream(TTraceStream stream) { Stream() = std::move(stream); }

// Refers to the live stream: a caller that wants to restore it later must copy it before calling a
// setter.
const TTraceStream& CurrentTraceStream() { return Stream(); }

bool Tracing() { return static_cast<bool>(Stream()); }

namespace {

// The length of the UTF-8 sequence at text[at] when it is a readable character, or 0
// (overlong forms, surrogates, values past U+10FFFF and the C1 controls included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    unsigned min, value;
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
    // them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
        value = value << 6 | (next & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    // U+0080 to U+009F are the C1 controls.
    if (value <= 0x9F)
        return 0;
    return length;
}

// The text in pieces: runs of readable characters as they are, each other byte as \xHH.
template <class TWrite> void WriteEscaped(std::string_view text, TWrite&& write) {
    static const char digits[] = "0123456789abcdef";
    // The bytes from run up to at are readable and not yet written.
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = Utf8Length(text, at)) {
            at += length;
            continue;
        }
        if (at > run)
            write(text.substr(run, at - run));
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const char escaped[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
        write(std::string_view(escaped, 4));
        // Steps over one byte only, so a broken sequence cannot swallow what follows: E3 before
        // "A" gives \xe3, then A.
        run = ++at;
    }
    if (text.size() > run)
        write(text.substr(run));
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    WriteEscaped(text, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void Trace(const std::string& line) {
    const TTraceStream& stream = Stream();
    if (!stream)
        return;
    WriteEscaped(line, stream.Write);
    // Called even for an empty line, which writes no piece but is still an event.
    stream.End();
}

namespace {

const char HexDigits[] = "0123456789abcdef";

// The hex of bytes in pieces of a few kilobytes.
void WriteHex(std::string_view bytes, const std::function<void(std::string_view)>& write) {
    char piece[8192];
    while (!bytes.empty()) {
        // At most 4096 bytes a round, as each fills two of the 8192 characters.
        const std::size_t take = std::min(bytes.size(), sizeof piece / 2);
        for (std::size_t i = 0; i < take; ++i) {
            // Unsigned, since a negative char would index before the digits.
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
    // Stays a view, unlike the pane name copied into Head: the buffer must outlive the event.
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
