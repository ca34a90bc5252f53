#include "export/Asciicast.h"

#include "base/Paths.h"
#include "base/ShiftJis.h"
#include "base/Utf8.h"
#include "export/StepWalk.h"
#include "screen/Attribute.h"

#include <charconv>

int AnsiColor(TColor color) {
    // The panes draw in these colours: found at once.
    for (int i = 0; i < 8; ++i)
        if (color == AttributePalette[i])
            return i;
    int best = 0;
    long long bestDistance = -1;
    for (int i = 0; i < 8; ++i) {
        const TColor ansi = AttributePalette[i];
        const long long r = static_cast<long long>(RedOf(color)) - RedOf(ansi);
        const long long g = static_cast<long long>(GreenOf(color)) - GreenOf(ansi);
        const long long b = static_cast<long long>(BlueOf(color)) - BlueOf(ansi);
        const long long distance = r * r + g * g + b * b;
        if (bestDistance < 0 || distance < bestDistance)
            best = i, bestDistance = distance;
    }
    return best;
}

bool CertainlyWide(char32_t c) {
    // East Asian Wide and Fullwidth in every terminal's table, old and new: CJK symbols
    // and punctuation, kana, the enclosed and compatibility blocks (but for the circled
    // numbers on black squares, which are ambiguous), ideographs, Hangul, fullwidth forms.
    // The combining marks among them take no column.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0x3030 && c <= 0x303E) || (c >= 0x3041 && c <= 0x3096) ||
           (c >= 0x309B && c <= 0x30FF) || (c >= 0x3105 && c <= 0x312F) ||
           (c >= 0x3131 && c <= 0x318E) || (c >= 0x3190 && c <= 0x31E3) ||
           (c >= 0x31F0 && c <= 0x321E) || (c >= 0x3220 && c <= 0x3247) ||
           (c >= 0x3250 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xA000 && c <= 0xA48C) || (c >= 0xA490 && c <= 0xA4C6) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x2FFFD) ||
           (c >= 0x30000 && c <= 0x3FFFD);
}

namespace {

// Characters one column wide in every terminal: ASCII and the halfwidth katakana, the
// only ones Shift-JIS has in one byte.
bool PlainlyNarrow(char32_t c) { return (c >= 0x21 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F); }

void AppendNumber(std::string& out, long long value) {
    char digits[24];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Seconds as JSON's number, to the millisecond: "0.5", "12.025", "3.0".
void AppendSeconds(std::string& out, long long ms) {
    AppendNumber(out, ms / 1000);
    out += '.';
    const int fraction = static_cast<int>(ms % 1000);
    char digits[3] = {static_cast<char>('0' + fraction / 100),
                      static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10)};
    int length = 3;
    while (length > 1 && digits[length - 1] == '0')
        --length;
    out.append(digits, static_cast<std::size_t>(length));
}

// The bytes a terminal is sent, with the colours last set; as the text of a JSON string
// where json is set, so that an event's output is written in place, not escaped after.
class TTerminalOutput {
  public:
    TTerminalOutput(std::string& out, bool json) : Out(out), Json(json) {}

    // The escape byte that starts a sequence.
    void Escape() { Out += Json ? "\\u001b" : "\x1b"; }
    // A character of the screen: a blank, or one that is not a control.
    void Character(char32_t code) {
        if (!Json) {
            AppendUtf8(Out, code);
        } else if (code == '"' || code == '\\') {
            Out += '\\';
            Out += static_cast<char>(code);
        } else if (code >= 0x20 && code < 0x7F) {
            Out += static_cast<char>(code);
        } else {
            std::string bytes;
            AppendUtf8(bytes, code);
            AppendJsonText(Out, bytes);
        }
    }
    void MoveTo(int row, int column) {
        Escape();
        Out += '[';
        AppendNumber(Out, row);
        Out += ';';
        AppendNumber(Out, column);
        Out += 'H';
    }
    // The cell's colours, set in full unless they are set already.
    void Pen(const TScreenColumn& cell) {
        if (Known && cell.Fore == Fore && cell.Back == Back)
            return;
        const int fore = AnsiColor(cell.Fore), back = AnsiColor(cell.Back);
        if (!Known || fore != AnsiFore || back != AnsiBack) {
            Escape();
            Out += "[0;3";
            Out += static_cast<char>('0' + fore);
            Out += ";4";
            Out += static_cast<char>('0' + back);
            Out += 'm';
        }
        Known = true;
        Fore = cell.Fore, Back = cell.Back;
        AnsiFore = fore, AnsiBack = back;
    }
    bool HasPen(const TScreenColumn& cell) const {
        return Known && cell.Fore == Fore && cell.Back == Back;
    }
    std::string& Out;

  private:
    bool Json;
    bool Known = false;
    TColor Fore = 0, Back = 0;
    int AnsiFore = 0, AnsiBack = 0;
};

// The columns a unit of the screen takes from a column: 2 where a character two columns
// wide starts, else 1.
int UnitWidth(const TTextScreen& screen, int row, int column) {
    return column < ScreenTextColumns && screen.At(row, column).Kind == TScreenColumn::First &&
                   screen.At(row, column + 1).Kind == TScreenColumn::Second
               ? 2
               : 1;
}

bool Changed(const TTextScreen& before, const TTextScreen& after, int row, int column, int width) {
    for (int i = 0; i < width; ++i)
        if (before.At(row, column + i) != after.At(row, column + i))
            return true;
    return false;
}

// A column written again for less than a new cursor position costs: a space or a
// character of one byte, in the colours already set.
bool Plain(const TScreenColumn& cell) {
    return cell.Kind == TScreenColumn::Space ||
           (cell.Kind == TScreenColumn::Single && cell.Code < 0x80 && PlainlyNarrow(cell.Code));
}

// Writes the unit at the cursor; true when the cursor is then certainly at the column
// after it.
bool WriteUnit(TTerminalOutput& terminal, const TTextScreen& before, const TTextScreen& after,
               int row, int column, int width) {
    const TScreenColumn& cell = after.At(row, column);
    terminal.Pen(cell);
    if (width == 1) {
        if (cell.Kind == TScreenColumn::Single && PlainlyNarrow(cell.Code))
            terminal.Character(cell.Code);
        else
            terminal.Character(U' ');
        return true;
    }
    // Its second column would be row 25, column 80.
    if (row == ScreenTextRows && column + 1 == ScreenTextColumns) {
        terminal.Character(U' ');
        return true;
    }
    if (CertainlyWide(cell.Code)) {
        terminal.Character(cell.Code);
        return true;
    }
    // A terminal that gives the character one column leaves the next one as it was: a
    // blank in these colours unless it is one already (a space, or the blank after such a
    // character drawn there before in the same colours).
    const TScreenColumn& old = before.At(row, column);
    const TScreenColumn& oldNext = before.At(row, column + 1);
    const bool blank = (oldNext.Kind == TScreenColumn::Space && oldNext.Fore == cell.Fore &&
                        oldNext.Back == cell.Back) ||
                       (UnitWidth(before, row, column) == 2 && !CertainlyWide(old.Code) &&
                        old.Fore == cell.Fore && old.Back == cell.Back);
    if (!blank) {
        terminal.Character(U' ');
        terminal.Character(U' ');
        terminal.MoveTo(row, column);
    }
    terminal.Character(cell.Code);
    return false;
}

// Unchanged columns written again rather than a new cursor position, at most.
constexpr int MaxGap = 8;

// Appends the terminal output that brings an 80 x 25 terminal showing `before` to `after`: for
// each run of changed columns the cursor placed and the colours set in full, then the
// run's text in UTF-8. After a double-byte character not certainly wide the cursor is
// placed again at the next PC-98 column, and the column after the character is made a
// blank first, so the grid holds whether the terminal gives it one column or two. Row 25
// column 80 is never written (a double-byte character at columns 79-80 of row 25 shows
// as a space), and no line feed is ever printed, so no terminal scrolls.
// Only the columns `damage` marks are looked at, where it is given. json: written as the
// text of a JSON string.
void AppendOutput(std::string& out, const TTextScreen& before, const TTextScreen& after,
                  const TScreenDamage* damage = nullptr, bool json = false) {
    TTerminalOutput terminal(out, json);
    for (int row = 1; row <= ScreenTextRows; ++row) {
        const TRowDamage span =
            damage ? (*damage)[static_cast<std::size_t>(row)] : TRowDamage{1, ScreenTextColumns};
        if (!span.Any() || TTextScreen::SameColumns(before, after, row, span.First, span.Last))
            continue;
        // Row 25 column 80 is never written: a terminal may scroll after it.
        const int last = row == ScreenTextRows ? ScreenTextColumns - 1 : ScreenTextColumns;
        // Nothing changed before the span, nor after it: the walk starts at the character
        // the span's first column is part of and ends with its last.
        int column = span.First;
        if (column > 1 && after.At(row, column - 1).Kind == TScreenColumn::First &&
            after.At(row, column).Kind == TScreenColumn::Second)
            --column;
        const int end = std::min(last, span.Last);
        bool atCursor = false; // the cursor stands at `column`
        while (column <= end) {
            const int width = UnitWidth(after, row, column);
            if (Changed(before, after, row, column, width)) {
                if (!atCursor)
                    terminal.MoveTo(row, column);
                atCursor = WriteUnit(terminal, before, after, row, column, width);
                column += width;
                continue;
            }
            if (atCursor) {
                // A few plain columns before the next change: written again.
                int next = column;
                while (next - column < MaxGap && next <= last && Plain(after.At(row, next)) &&
                       terminal.HasPen(after.At(row, next)) &&
                       !Changed(before, after, row, next, 1))
                    ++next;
                if (next > column && next <= last &&
                    Changed(before, after, row, next, UnitWidth(after, row, next))) {
                    for (; column < next; ++column)
                        WriteUnit(terminal, before, after, row, column, 1);
                    continue;
                }
                atCursor = false;
            }
            column += width;
        }
    }
}

// A line of the recording: [time, code, data].
void AppendEvent(std::string& out, long long ms, const char* code, std::string_view data) {
    out += '[';
    AppendSeconds(out, ms);
    out += ", \"";
    out += code;
    out += "\", ";
    AppendJsonString(out, data);
    out += "]\n";
}

} // namespace

std::string CastFirstOutput(const TTextScreen& screen) {
    // Cleared in the blank's colours, as the blank screen holds them.
    const TScreenColumn blank;
    std::string out = "\x1b[?25l\x1b[0;3";
    out += static_cast<char>('0' + AnsiColor(blank.Fore));
    out += ";4";
    out += static_cast<char>('0' + AnsiColor(blank.Back));
    out += "m\x1b[2J";
    AppendOutput(out, TTextScreen(), screen);
    return out;
}

void AppendJsonText(std::string& out, std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    for (std::size_t at = 0; at < utf8.size();) {
        // A run that stands as it is, appended at once: printable ASCII but for the two
        // that are escaped.
        std::size_t end = at;
        while (end < utf8.size()) {
            const unsigned char byte = static_cast<unsigned char>(utf8[end]);
            if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\')
                break;
            ++end;
        }
        out.append(utf8.data() + at, end - at);
        at = end;
        if (at == utf8.size())
            break;
        const unsigned char byte = static_cast<unsigned char>(utf8[at]);
        if (byte >= 0x80) {
            const std::size_t start = at;
            if (NextUtf8(utf8, at))
                out.append(utf8.data() + start, at - start);
            else
                out += "\xEF\xBF\xBD";
            continue;
        }
        ++at;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    AppendJsonText(out, utf8);
    out += '"';
}

std::string CastHeader(const std::string& title, std::optional<long long> durationMs) {
    std::string header = "{\"version\": 2, \"width\": ";
    AppendNumber(header, ScreenTextColumns);
    header += ", \"height\": ";
    AppendNumber(header, ScreenTextRows);
    if (durationMs) {
        header += ", \"duration\": ";
        AppendSeconds(header, *durationMs);
    }
    header += ", \"title\": ";
    AppendJsonString(header, title);
    header += ", \"theme\": {\"fg\": \"" + ColorToHex(clWhite) + "\", \"bg\": \"" +
              ColorToHex(clBlack) + "\", \"palette\": \"";
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            header += ':';
        header += ColorToHex(AttributePalette[i]);
    }
    header += "\"}}\n";
    return header;
}

namespace {

bool WholeUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (!NextUtf8(text, at))
            return false;
    return true;
}

} // namespace

std::string CastTitle(const std::string& replayPath) {
    const std::string name = BaseOf(replayPath);
    if (name.empty())
        return "Tallowmere";
    // Read as the desktop reads file names, in UTF-8; a name that is none was most likely
    // made where the replays were, in Shift-JIS.
    return WholeUtf8(name) ? name : FromShiftJis(name);
}

std::string ChapterLabel(std::string_view text) {
    const std::string label = FieldText(std::string(text));
    const std::size_t first = label.find_first_not_of(' ');
    return first == std::string::npos
               ? std::string()
               : label.substr(first, label.find_last_not_of(' ') + 1 - first);
}

void TCastRecorder::Add(const TTextScreen& screen, const std::string& caption, std::string& out,
                        const TScreenDamage* damage, const std::string* chapter) {
    const long long at = DurationMs();
    // Labelled as the screen's text shows the caption; one that shows nothing marks
    // nothing. Most frames keep the caption of the one before.
    const bool newLabel = FrameCount == 0 || caption != Caption;
    std::string label = newLabel ? CaptionText(caption, CaptionScreen) : std::string();
    if (FrameCount == 0) {
        AppendEvent(out, at, "o", CastFirstOutput(screen));
    } else {
        // The output event written in place, and taken back when the frame changes
        // nothing.
        const std::size_t event = out.size();
        out += '[';
        AppendSeconds(out, at);
        out += ", \"o\", \"";
        const std::size_t output = out.size();
        AppendOutput(out, Previous, screen, damage, true);
        if (out.size() == output)
            out.resize(event);
        else
            out += "\"]\n";
        if (Markers == TCastMarkers::Time && newLabel && label != Label && !label.empty())
            AppendEvent(out, at, "m", label);
    }
    // A chapter is marked where it starts, the first frame too.
    if (Markers == TCastMarkers::Chapters && chapter) {
        const std::string text = ChapterLabel(*chapter);
        if (!text.empty())
            AppendEvent(out, at, "m", text);
    }
    // Only the columns that changed are copied: most frames change a few.
    for (int row = 1; row <= ScreenTextRows; ++row) {
        const TRowDamage span =
            damage ? (*damage)[static_cast<std::size_t>(row)] : TRowDamage{1, ScreenTextColumns};
        if (span.Any())
            Previous.CopyColumns(screen, row, span.First, span.Last);
    }
    if (newLabel) {
        Label = std::move(label);
        Caption = caption;
    }
    ++FrameCount;
}

void TCastRecorder::Finish(std::string& out) const {
    AppendEvent(out, DurationMs(), "o", "\x1b[0m\x1b[?25h");
}

bool WriteCastOfSteps(TOutputFile& file, const std::string& title, TSteps& steps, int first,
                      int last, int frameMs, const std::function<bool(int done)>& progress,
                      const TTextLog* chapters) {
    std::string out = CastHeader(title, static_cast<long long>(last - first + 1) *
                                            static_cast<long long>(frameMs));
    TCastRecorder recorder(frameMs, chapters ? TCastMarkers::Chapters : TCastMarkers::Time);
    // The chapters in step order: the next one at or after the step exported.
    std::size_t nextChapter = 0;
    std::string chapter;
    const bool whole = WalkSteps(
        steps, first, last,
        [&](int step, const TStepState& shown) {
            bool starts = false;
            if (chapters) {
                while (nextChapter < chapters->Size() && chapters->Step(nextChapter) < step)
                    ++nextChapter;
                starts = nextChapter < chapters->Size() && chapters->Step(nextChapter) == step;
                if (starts)
                    chapter = chapters->Text(nextChapter);
            }
            recorder.Add(BuildTextScreen(shown.Screen.Map.Cells, shown.Screen.Side.Cells,
                                         shown.Screen.Message.Cells, shown.Play.TimeCaption),
                         shown.Play.TimeCaption, out, nullptr, starts ? &chapter : nullptr);
            // Written on in pieces, so that memory stays small however many steps there are.
            if (out.size() >= (1u << 16)) {
                file.Write(out.data(), out.size());
                out.clear();
            }
        },
        progress);
    if (!whole)
        return false;
    recorder.Finish(out);
    file.Write(out.data(), out.size());
    file.Commit();
    return true;
}
