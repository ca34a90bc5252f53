// The asciicast writer on any screens, captions, titles and frame times: every line the
// recording holds is strict JSON, its times never go back, and its output never takes the
// cursor off the 80 x 25 screen (nor to row 25 column 80, nor across a line), whichever
// width a terminal gives the ambiguous characters. Any bytes as a JSON string read back
// as themselves where they are UTF-8.
#include "FuzzSupport.h"
#include "export/Asciicast.h"
#include "support/StrictJson.h"

#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// Characters of every kind the writer tells apart, as the screen's builder makes them:
// one column, ASCII and halfwidth katakana; two, the ambiguous symbols, Greek, Cyrillic,
// box drawing, and the certainly wide kana, ideographs and fullwidth forms.
const char32_t Narrow[] = {U'A', U'~', U'!', U'ｱ', U'ﾟ'};
const char32_t Wide[] = {U'■', U'□',  U'▲',  U'①',  U'─',  U'α',
                         U'Ж', U'あ', U'漢', U'〜', U'＄', U'※'};

const TColor Colors[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow, clAqua, clFuchsia};

// The time of an event or the duration, written "S.fff" as JSON numbers go.
long long Milliseconds(const TJson* value) {
    FUZZ_CHECK(value && value->Kind == TJson::Number);
    const std::string& text = value->Text;
    const std::size_t dot = text.find('.');
    FUZZ_CHECK(dot != std::string::npos && dot > 0 && dot + 1 < text.size() &&
               text.size() - dot - 1 <= 3);
    FUZZ_CHECK(text[0] != '0' || dot == 1);
    FUZZ_CHECK(text.find_first_not_of("0123456789.") == std::string::npos);
    std::string fraction = text.substr(dot + 1);
    fraction.resize(3, '0');
    return std::stoll(text.substr(0, dot)) * 1000 + std::stoll(fraction);
}

// A terminal's cursor through the output, one model of the ambiguous width each.
class TCursor {
  public:
    explicit TCursor(bool ambiguousWide) : Wide(ambiguousWide) {}
    void Feed(const std::string& out) {
        for (std::size_t at = 0; at < out.size();) {
            if (out[at] == '\x1b') {
                at = Sequence(out, at);
                continue;
            }
            const std::optional<char32_t> code = NextUtf8(out, at);
            FUZZ_CHECK(code && *code >= 0x20 && *code != 0x7F && (*code < 0x80 || *code >= 0xA0));
            const bool narrow =
                (*code >= 0x20 && *code < 0x7F) || (*code >= 0xFF61 && *code <= 0xFF9F);
            const int width = CertainlyWide(*code) || (Wide && !narrow) ? 2 : 1;
            // Written where it fits: never past column 80, never into row 25 column 80.
            FUZZ_CHECK(Column + width - 1 <= ScreenTextColumns);
            FUZZ_CHECK(Row < ScreenTextRows || Column + width - 1 < ScreenTextColumns);
            Column += width;
        }
    }

  private:
    // Only CUP, SGR, ED, and the cursor's showing: the writer needs no other.
    std::size_t Sequence(const std::string& out, std::size_t at) {
        FUZZ_CHECK(at + 2 < out.size() && out[at + 1] == '[');
        std::size_t end = at + 2;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) ||
                                    out[end] == ';' || out[end] == '?'))
            ++end;
        FUZZ_CHECK(end < out.size());
        const std::string parameters = out.substr(at + 2, end - at - 2);
        switch (out[end]) {
        case 'H': {
            const std::size_t semicolon = parameters.find(';');
            FUZZ_CHECK(semicolon != std::string::npos);
            Row = std::stoi(parameters.substr(0, semicolon));
            Column = std::stoi(parameters.substr(semicolon + 1));
            FUZZ_CHECK(Row >= 1 && Row <= ScreenTextRows);
            FUZZ_CHECK(Column >= 1 && Column <= ScreenTextColumns);
            break;
        }
        case 'm':
        case 'J':
            FUZZ_CHECK(parameters.find('?') == std::string::npos);
            break;
        case 'l':
        case 'h':
            FUZZ_CHECK(parameters == "?25");
            break;
        default:
            FUZZ_CHECK(!"a sequence the writer never writes");
        }
        return end + 1;
    }
    bool Wide;
    int Row = 1, Column = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const int frameMs = 20 + static_cast<int>(input.Word() % 60000);
    const std::string title(input.Take(input.Byte()));
    TCastRecorder recorder(frameMs);
    std::string events;
    TTextScreen screen;
    int frames = 0;
    while (!input.Empty() && frames < 64) {
        for (int puts = input.Byte() % 40; puts > 0 && !input.Empty(); --puts) {
            const int row = 1 + input.Byte() % ScreenTextRows;
            const int column = 1 + input.Byte() % ScreenTextColumns;
            const int width = input.Byte() % 3;
            const std::uint8_t pick = input.Byte();
            char32_t code = 0;
            if (width == 1)
                code = Narrow[pick % std::size(Narrow)];
            else if (width == 2 && pick < 200)
                code = Wide[pick % std::size(Wide)];
            else if (width == 2) // any character of the basic plane past the controls
                code = 0xA0 + input.Word() % (0xD800 - 0xA0);
            const std::uint8_t colors = input.Byte();
            screen.Put(row, column, code, width, Colors[colors & 7], Colors[(colors >> 3) & 7]);
        }
        const std::string caption(input.Take(input.Byte() % 24));
        recorder.Add(screen, caption, events);
        ++frames;
    }
    recorder.Finish(events);
    const std::string recording = CastHeader(title, recorder.DurationMs()) + events;

    // Line by line: the header first, then events whose times never go back.
    std::size_t start = 0;
    long long last = 0;
    TCursor narrow(false), wide(true);
    for (int line = 0; start < recording.size(); ++line) {
        const std::size_t end = recording.find('\n', start);
        FUZZ_CHECK(end != std::string::npos);
        const std::optional<TJson> value = ParseStrictJson(recording.substr(start, end - start));
        FUZZ_CHECK(value);
        start = end + 1;
        if (line == 0) {
            FUZZ_CHECK(value->Kind == TJson::Object);
            FUZZ_CHECK(Milliseconds(value->Member("duration")) ==
                       static_cast<long long>(frames) * frameMs);
            continue;
        }
        FUZZ_CHECK(value->Kind == TJson::Array && value->Items.size() == 3);
        const long long at = Milliseconds(&value->Items[0]);
        FUZZ_CHECK(at >= last && at <= static_cast<long long>(frames) * frameMs);
        last = at;
        FUZZ_CHECK(value->Items[1].Kind == TJson::String && value->Items[2].Kind == TJson::String);
        if (value->Items[1].Text == "o") {
            narrow.Feed(value->Items[2].Text);
            wide.Feed(value->Items[2].Text);
        } else {
            FUZZ_CHECK(value->Items[1].Text == "m");
        }
    }
    // The terminal given back: the last output shows the cursor again.
    const std::string_view ending = "\\u001b[0m\\u001b[?25h\"]\n";
    FUZZ_CHECK(recording.size() >= ending.size() &&
               recording.compare(recording.size() - ending.size(), ending.size(), ending) == 0);

    // Any bytes as a string: strict JSON, read back as themselves where they are UTF-8.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string json;
    AppendJsonString(json, bytes);
    const std::optional<TJson> string = ParseStrictJson(json);
    FUZZ_CHECK(string && string->Kind == TJson::String);
    std::size_t at = 0;
    bool whole = true;
    while (at < bytes.size() && whole)
        whole = NextUtf8(bytes, at).has_value();
    if (whole)
        FUZZ_CHECK(string->Text == bytes);
    return 0;
}
