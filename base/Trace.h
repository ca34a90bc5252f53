// An optional observer of what the GUI layer draws and shows, one text line per event:
// the snapshot tool's trace and the tests read it. Costs one test when nobody listens.
#pragma once

#include "base/Types.h"

#include <functional>
#include <string>
#include <string_view>

// Takes each event as one whole line.
using TTraceSink = std::function<void(const std::string& line)>;

// Takes each event in pieces as it is formatted, so that a long one (the hex of a drawn
// line of a gigabyte) is never built whole: Write for every piece, then End. No piece
// holds a line break.
struct TTraceStream {
    std::function<void(std::string_view piece)> Write;
    std::function<void()> End;
    explicit operator bool() const { return Write && End; }
};

// Text for a terminal or a line of the trace: control bytes (C0, DEL, C1) and bytes that
// are not UTF-8 written as \xHH, so a name or a text can neither drive a terminal nor
// break a line; readable UTF-8 stays as it is.
std::string TerminalText(std::string_view text);

// Installs (or, with an empty one, removes) the one sink; a line sink is served whole
// lines from the stream.
void SetTraceSink(TTraceSink sink);
void SetTraceStream(TTraceStream stream);
const TTraceStream& CurrentTraceStream();
bool Tracing();
// One event of text (an action, a label's caption, an error, a note): written through
// TerminalText, so whatever names or texts it holds it stays one line.
void Trace(const std::string& line);

// Lower-case hex pairs with no separators.
std::string HexBytes(std::string_view bytes);

// One drawing event, formatted only when written: as every canvas that reports its
// calls writes it, "text PANE X Y #fore #back HEX" or "fill PANE LEFT TOP RIGHT BOTTOM
// #brush". It refers to the pane name and the bytes it was made from.
class TTraceEvent {
  public:
    // The line in pieces, in order.
    void WriteTo(const std::function<void(std::string_view piece)>& write) const;
    // The line whole.
    operator std::string() const;

  private:
    friend TTraceEvent TextEvent(const std::string&, int, int, TColor, TColor, std::string_view);
    friend TTraceEvent FillEvent(const std::string&, const TRect&, TColor);
    TTraceEvent() = default;
    std::string Head;       // all but the hex of the bytes
    std::string_view Bytes; // a text event's bytes
};

TTraceEvent TextEvent(const std::string& pane, int x, int y, TColor fore, TColor back,
                      std::string_view bytes);
TTraceEvent FillEvent(const std::string& pane, const TRect& rect, TColor brush);
void Trace(const TTraceEvent& event);
