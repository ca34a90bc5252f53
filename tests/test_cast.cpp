// The terminal recording (asciicast v2): every frame played through a terminal emulator
// (libvterm, ambiguous characters narrow and once more wide) stands as the viewer shows
// that step: each character at the column copy-as-text puts it, each cell in the colours
// of the pane cell there. Over small screens, random replays, the demo as the window's
// command writes it and the snapshot tool's run; then the JSON and its header, the size,
// and the command's dialogs, cancel and errors.
#include "support/ExportRun.h"
#include "support/SnapRun.h"
#include "support/StrictJson.h"
#include "support/TestSupport.h"

#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "export/Asciicast.h"
#include "export/ExportDialog.h"
#include "export/ScreenText.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"
#include "tools/snap/SnapDriver.h"

#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <dirent.h>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

Q_DECLARE_METATYPE(std::string)

namespace {

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

std::string S(const char* utf8) { return ToShiftJis(utf8); }

// ---- what the viewer shows -----------------------------------------------------------

// A frame as the viewer shows it: the screen's text as copy-as-text gives it, the panes'
// cells and the time caption.
struct TShown {
    std::string Text;
    TCellGrid Map, Side, Message;
    std::string Caption;
};

TShown ShownOf(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
               const std::string& caption) {
    TScreenState screen;
    screen.Map.Cells = map;
    screen.Side.Cells = side;
    screen.Message.Cells = message;
    return {ScreenText(screen, caption), map, side, message, caption};
}

TShown ShownOf(const TForm1& form) {
    return {form.Sharing.ScreenText(), form.Image1->Cells(), form.Image3->Cells(),
            form.Image4->Cells(), form.Label1->Caption()};
}

// The ANSI number of each of the eight text colours.
int Ansi(TColor color) {
    const TColor colors[] = {clBlack, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};
    for (int i = 0; i < 8; ++i)
        if (colors[i] == color)
            return i;
    return -1;
}

// The colours at a screen column (from 1), as the README maps the panes: the map cell,
// the side cell, the message cell, the caption in white on black over the side, and
// black on black where nothing is.
// The columns the caption takes: a column a byte of Shift-JIS, one for a byte that formed
// no character.
std::size_t CaptionColumns(const std::string& caption) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < caption.size();) {
        const std::size_t start = at;
        NextUtf8(caption, at);
        columns += ToShiftJisExactly(caption.substr(start, at - start)).value_or(" ").size();
    }
    return columns;
}

std::pair<int, int> ColorsAt(const TShown& shown, std::size_t captionColumns, int row, int column) {
    auto pair = [](const TCell& cell) { return std::make_pair(Ansi(cell.Fore), Ansi(cell.Back)); };
    if (row == 22 && column >= 31 && std::size_t(column - 31) < captionColumns)
        return {7, 0};
    if (row >= 2 && row <= 21 && column >= 2 && column <= 41)
        return pair(shown.Map.At(column - 2, row - 2));
    if (column >= 44 && row - 1 < shown.Side.Rows())
        return pair(shown.Side.At(column - 44, row - 1));
    if (row >= 23 && row - 23 < shown.Message.Rows() && column - 1 < shown.Message.Columns())
        return pair(shown.Message.At(column - 1, row - 23));
    return {0, 0};
}

// What copy-as-text puts at each column of a row (from 1): a character and its width,
// 0 for a space, width -1 for the second column of a character two wide.
std::vector<std::pair<char32_t, int>> TextColumns(const std::string& line) {
    std::vector<std::pair<char32_t, int>> columns(ScreenTextColumns + 2, {0, 1});
    int column = 1;
    for (std::size_t at = 0; at < line.size() && column <= ScreenTextColumns;) {
        const std::size_t start = at;
        const char32_t code = NextUtf8(line, at).value_or(0xFFFD);
        const int width =
            code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F)
                ? 1
                : int(ToShiftJisExactly(line.substr(start, at - start)).value_or("").size());
        if (code != U' ')
            columns[std::size_t(column)] = {code, width};
        if (width == 2)
            columns[std::size_t(column) + 1] = {code, -1};
        column += width;
    }
    return columns;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// ---- the terminal ------------------------------------------------------------------

// An 80 x 25 libvterm screen fed the recording's output. With wide set, every character
// libvterm would give one column but the plainly narrow ones (ASCII, halfwidth kana) is
// fed as a stand-in it gives two (an ideograph of a block Shift-JIS lacks), as a terminal
// that treats the ambiguous characters as wide does.
class TEmulator {
  public:
    explicit TEmulator(bool wide) : Wide(wide), Term(vterm_new(ScreenTextRows, ScreenTextColumns)) {
        vterm_set_utf8(Term, 1);
        Screen = vterm_obtain_screen(Term);
        static VTermScreenCallbacks callbacks{};
        callbacks.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<TEmulator*>(user)->Scrolled;
            return 0;
        };
        vterm_screen_set_callbacks(Screen, &callbacks, this);
        vterm_screen_reset(Screen, 1);
    }
    ~TEmulator() { vterm_free(Term); }
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    void Feed(const std::string& output) {
        std::string bytes;
        for (std::size_t at = 0; at < output.size();) {
            char32_t code = NextUtf8(output, at).value_or(0xFFFD);
            if (Wide && code >= 0x80 && !(code >= 0xFF61 && code <= 0xFF9F)) {
                auto found = StandIn.find(code);
                if (found == StandIn.end()) {
                    const char32_t standIn = 0x3400 + char32_t(StandIn.size());
                    found = StandIn.emplace(code, standIn).first;
                    Original[standIn] = code;
                }
                code = found->second;
            }
            AppendUtf8(bytes, code);
        }
        vterm_input_write(Term, bytes.data(), bytes.size());
    }

    struct TView {
        char32_t Code = 0; // 0: empty
        int Width = 1;
        bool Continuation = false;
        int Fore = -1, Back = -1; // ANSI numbers; -1: the terminal's default or RGB
    };
    TView At(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(Screen, VTermPos{row - 1, column - 1}, &cell);
        TView view;
        view.Continuation = cell.chars[0] == std::uint32_t(-1);
        view.Code = view.Continuation ? 0 : cell.chars[0];
        if (const auto found = Original.find(view.Code); found != Original.end())
            view.Code = found->second;
        view.Width = cell.width;
        auto ansi = [](const VTermColor& color) {
            return VTERM_COLOR_IS_INDEXED(&color) && !VTERM_COLOR_IS_DEFAULT_FG(&color) &&
                           !VTERM_COLOR_IS_DEFAULT_BG(&color)
                       ? int(color.indexed.idx)
                       : -1;
        };
        view.Fore = ansi(cell.fg);
        view.Back = ansi(cell.bg);
        return view;
    }

    int Scrolled = 0;
    // Columns where a character two columns wide on the PC-98 stood one column wide.
    int NarrowPairs = 0;

  private:
    bool Wide;
    VTerm* Term;
    VTermScreen* Screen;
    std::map<char32_t, char32_t> StandIn, Original;
};

QString Where(int row, int column) { return QString("row %1 column %2: ").arg(row).arg(column); }

// Where the terminal differs from what the viewer shows, or an empty string. Row 25
// column 80 is never written, so a character two wide at columns 79-80 of row 25 shows
// as a space there.
QString Difference(TEmulator& terminal, const TShown& shown) {
    const std::vector<std::string> lines = Lines(shown.Text);
    const std::size_t captionColumns = CaptionColumns(shown.Caption);
    if (lines.size() != std::size_t(ScreenTextRows))
        return QString("the text has %1 lines").arg(lines.size());
    for (int row = 1; row <= ScreenTextRows; ++row) {
        std::vector<std::pair<char32_t, int>> expected = TextColumns(lines[std::size_t(row) - 1]);
        if (row == ScreenTextRows) {
            if (expected[ScreenTextColumns - 1].second == 2)
                expected[ScreenTextColumns - 1] = {0, 1};
            expected[ScreenTextColumns] = {0, 1};
        }
        bool narrowBefore = false; // the column before held a pair's first half, narrow
        for (int column = 1; column <= ScreenTextColumns; ++column) {
            const auto [code, width] = expected[std::size_t(column)];
            const TEmulator::TView got = terminal.At(row, column);
            const bool blank = !got.Continuation && (got.Code == 0 || got.Code == U' ');
            if (width == -1) {
                if (narrowBefore ? !blank : !got.Continuation)
                    return Where(row, column) + "not the second half of the character before";
            } else if (code == 0) {
                if (!blank)
                    return Where(row, column) +
                           QString("U+%1 where a space is").arg(got.Code, 4, 16);
            } else if (got.Code != code) {
                return Where(row, column) +
                       QString("U+%1 where U+%2 is").arg(got.Code, 4, 16).arg(code, 4, 16);
            } else if (width == 1 && got.Width != 1) {
                return Where(row, column) + "a narrow character shown wide";
            }
            narrowBefore = width == 2 && got.Width == 1;
            terminal.NarrowPairs += narrowBefore;

            if (row == ScreenTextRows && column == ScreenTextColumns)
                continue;
            // The second column of a wide character has the colours of its first.
            const TEmulator::TView colored = got.Continuation ? terminal.At(row, column - 1) : got;
            const auto [fore, back] = ColorsAt(shown, captionColumns, row, column);
            if (colored.Fore != fore || colored.Back != back)
                return Where(row, column) + QString("colours %1/%2, the panes' %3/%4")
                                                .arg(colored.Fore)
                                                .arg(colored.Back)
                                                .arg(fore)
                                                .arg(back);
        }
    }
    return QString();
}

// ---- the recording -----------------------------------------------------------------

struct TEvent {
    long long Ms = 0;
    std::string Code, Data;
};

struct TRecording {
    QJsonObject Header;
    std::vector<TEvent> Events;
    QString Error; // the first line that is not as asciicast v2 has it
};

// A time as asciicast files write it: seconds with a fraction, as JSON has numbers ("1."
// is none).
bool SecondsText(const TJson* value) {
    static const std::regex seconds("^(0|[1-9][0-9]*)\\.[0-9]+$");
    return value && value->Kind == TJson::Number && std::regex_match(value->Text, seconds);
}

// Every line strict JSON, each time and the duration seconds as written above, then read
// by Qt's JSON parser: the header an object, each event an array of a time, a code and a
// string.
TRecording Parse(const std::string& text) {
    TRecording recording;
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 2 || !lines.back().empty()) {
        recording.Error = "not lines ending in a line feed";
        return recording;
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::optional<TJson> strict = ParseStrictJson(lines[i]);
        const TJson* time = !strict                 ? nullptr
                            : i == 0                ? strict->Member("duration")
                            : strict->Items.empty() ? nullptr
                                                    : &strict->Items[0];
        if (!strict || (i > 0 && !SecondsText(time)) ||
            (i == 0 && strict->Member("duration") && !SecondsText(time))) {
            recording.Error = QString("line %1 is no strict JSON of asciicast v2").arg(i + 1);
            return recording;
        }
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i]), &error);
        if (error.error != QJsonParseError::NoError) {
            recording.Error = QString("line %1: %2").arg(i + 1).arg(error.errorString());
            return recording;
        }
        if (i == 0) {
            if (!document.isObject())
                recording.Error = "the header is no object";
            recording.Header = document.object();
            continue;
        }
        const QJsonArray event = document.array();
        if (!document.isArray() || event.size() != 3 || !event[0].isDouble() ||
            !event[1].isString() || !event[2].isString()) {
            recording.Error = QString("line %1 is no event").arg(i + 1);
            return recording;
        }
        recording.Events.push_back({std::llround(event[0].toDouble() * 1000),
                                    event[1].toString().toStdString(),
                                    event[2].toString().toStdString()});
    }
    return recording;
}

// Plays the recording, frames frameMs apart, and compares the terminal with each frame
// shown; the first difference, or an empty string.
QString Play(const TRecording& recording, const std::vector<TShown>& frames, int frameMs, bool wide,
             int* narrowPairs = nullptr) {
    if (!recording.Error.isEmpty())
        return recording.Error;
    TEmulator terminal(wide);
    std::size_t next = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const long long at = static_cast<long long>(i) * frameMs;
        for (; next < recording.Events.size() && recording.Events[next].Ms <= at; ++next) {
            const TEvent& event = recording.Events[next];
            if (event.Code != "o")
                continue;
            if (event.Data.find_first_of("\n\r\v\f") != std::string::npos)
                return QString("frame %1: a line feed").arg(i);
            terminal.Feed(event.Data);
        }
        const QString difference = Difference(terminal, frames[i]);
        if (!difference.isEmpty())
            return QString("frame %1, %2: %3").arg(i).arg(wide ? "wide" : "narrow").arg(difference);
    }
    // What is left is the end, at the last frame's time: the terminal given back as it
    // was found, its colours reset and its cursor shown.
    if (next + 1 != recording.Events.size() || recording.Events[next].Code != "o" ||
        recording.Events[next].Data != "\x1b[0m\x1b[?25h")
        return QString("no end that restores the terminal after the last frame");
    if (recording.Events[next].Ms != static_cast<long long>(frames.size()) * frameMs)
        return QString("an event past the last frame: %1").arg(recording.Events[next].Ms);
    if (terminal.Scrolled)
        return QString("the terminal scrolled %1 lines").arg(terminal.Scrolled);
    if (narrowPairs)
        *narrowPairs = terminal.NarrowPairs;
    return QString();
}

// ---- replays drawn on panes of their own ---------------------------------------------

// Panes of the window's sizes, reset as Open resets them, drawn by the renderer.
struct TScreens {
    TCellCanvas Map{321, 320}, Side{305, 337}, Message{633, 33};
    TLineRenderer Renderer{TPanes{Map, Side, Message}};
    TScreens() { ResetPanes(Map, Side, Message); }
    TShown Shown(const std::string& caption) const {
        return ShownOf(Map.Cells(), Side.Cells(), Message.Cells(), caption);
    }
    TTextScreen Text(const std::string& caption) const {
        return BuildTextScreen(Map.Cells(), Side.Cells(), Message.Cells(), caption);
    }
};

struct TStep {
    std::vector<std::string> Lines;
    std::string Caption = "TIME: 0";
};

// The steps drawn one after another, each recorded as a frame of 100 ms; the recording
// and what each frame shows.
std::pair<std::string, std::vector<TShown>> Record(const std::vector<TStep>& steps) {
    TScreens screens;
    TCastRecorder recorder(100);
    std::string events;
    std::vector<TShown> frames;
    for (const TStep& step : steps) {
        for (const std::string& line : step.Lines)
            screens.Renderer.RenderLine(line);
        recorder.Add(screens.Text(step.Caption), step.Caption, events);
        frames.push_back(screens.Shown(step.Caption));
    }
    recorder.Finish(events);
    return {CastHeader("test", recorder.DurationMs()) + events, frames};
}

// Text for random replays: letters, halfwidth kana, characters every terminal gives two
// columns, ambiguous ones, blanks of both widths, controls and invalid bytes.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = {
        "a",     "Z",     "@",     ".",     " ",    "\xB1",     "\xDF", S("漢"), S("あ"),
        S("ア"), S("〓"), S("Ｈ"), S("■"),  S("□"), S("▲"),     S("①"), S("─"),  S("α"),
        S("Я"),  S("…"),  S("※"),  S("　"), "\x01", "\x85\x40", "\x81", "\xFD"};
    return pieces;
}

std::string RandomText(std::mt19937& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += Pieces()[random() % Pieces().size()];
    return text;
}

std::vector<TStep> RandomSteps(std::mt19937& random, int count) {
    auto pick = [&](int below) { return int(random() % unsigned(below)); };
    std::vector<TStep> steps;
    for (int s = 0; s < count; ++s) {
        TStep step;
        for (int n = pick(8); n > 0; --n) {
            const std::string color =
                pick(3) == 0 ? ""
                             : "\x1b[" + std::to_string(pick(4) == 0 ? 7 : 30 + pick(8)) +
                                   (pick(2) ? ";4" + std::to_string(pick(8)) : "") + "m";
            switch (pick(4)) {
            case 0: // the map, anywhere near it
                step.Lines.push_back("ECHO \x1b[" + std::to_string(1 + pick(23)) + ";" +
                                     std::to_string(1 + pick(44)) + "H" + color +
                                     RandomText(random, 1 + pick(20)));
                break;
            case 1: // a side row, built in pieces
                step.Lines.push_back("ECHO \x1b[" + std::to_string(1 + pick(22)) + ";44H\x1b[K" +
                                     RandomText(random, pick(30)) + color +
                                     RandomText(random, pick(12)));
                break;
            case 2: // a message row, row 25 too
                step.Lines.push_back("ECHO \x1b[" + std::to_string(23 + pick(3)) + ";1H\x1b[K" +
                                     RandomText(random, pick(60)));
                break;
            default: // text at the cursor
                step.Lines.push_back("ECHO " + color + RandomText(random, 1 + pick(6)));
                break;
            }
        }
        // The caption is UTF-8, as the time line's bytes read; some run over the side.
        if (pick(5) == 0)
            step.Caption = FromShiftJis("TIME: " + std::to_string(pick(100000)) + S("秒■") +
                                        (pick(2) ? "\x85\x40" : "") + "x" +
                                        std::string(std::size_t(pick(50)), '9'));
        else if (!steps.empty())
            step.Caption = steps.back().Caption;
        steps.push_back(step);
    }
    return steps;
}

// ---- the window's command and the snapshot tool ------------------------------------

// The markers of a recording: time and label.
using TMarkers = std::vector<std::pair<long long, std::string>>;
TMarkers MarkersOf(const TRecording& recording) {
    TMarkers markers;
    for (const TEvent& event : recording.Events)
        if (event.Code == "m")
            markers.emplace_back(event.Ms, event.Data);
    return markers;
}

// The chapters whose steps are among those shown, at the time of the frame showing them:
// each labelled with its text, control bytes as spaces and no blanks either side.
using TChapters = std::vector<std::pair<int, std::string>>;
TMarkers ChapterMarkers(const TChapters& chapters, const std::vector<int>& shownSteps,
                        int frameMs) {
    TMarkers markers;
    for (std::size_t frame = 0; frame < shownSteps.size(); ++frame)
        for (const auto& [step, chapter] : chapters)
            if (step == shownSteps[frame] &&
                (frame == 0 || shownSteps[frame - 1] != shownSteps[frame])) {
                std::string text = chapter;
                for (char& c : text)
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                        c = ' ';
                text.erase(0, text.find_first_not_of(' '));
                text.erase(text.find_last_not_of(' ') + 1);
                markers.emplace_back(static_cast<long long>(frame) * frameMs, text);
            }
    return markers;
}

std::vector<int> StepsFrom(int first, int last) {
    std::vector<int> steps;
    for (int step = first; step <= last; ++step)
        steps.push_back(step);
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<TStep>)

class CastTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }

    // Small screens, each a few steps, played in both kinds of terminal.
    void smallScreens_data() {
        QTest::addColumn<std::vector<TStep>>("steps");
        const std::string row23 = "ECHO \x1b[23;1H\x1b[K";
        QTest::newRow("nothing drawn") << std::vector<TStep>{{}};
        QTest::newRow("double-byte at columns 79-80 of the message rows and row 25")
            << std::vector<TStep>{{{row23 + std::string(78, 'm') + S("■"),
                                    "ECHO \x1b[24;1H\x1b[K" + std::string(78, 'n') + S("漢"),
                                    "ECHO \x1b[25;1H\x1b[K" + std::string(78, 'o') + S("■")}},
                                  {{row23 + std::string(78, 'm') + S("漢"),
                                    "ECHO \x1b[25;1H\x1b[K" + std::string(79, 'o') + "p"}},
                                  {{row23 + std::string(77, 'm') + S("①") + "x"}}};
        QTest::newRow("double-byte at columns 79-80 of a side row")
            << std::vector<TStep>{{{"ECHO \x1b[5;44H\x1b[K" + std::string(35, 's') + S("□"),
                                    "ECHO \x1b[6;44H\x1b[K" + std::string(35, 's') + S("あ")}},
                                  {{"ECHO \x1b[5;44H\x1b[K" + std::string(34, 's') + S("□■")}}};
        QTest::newRow("a half overwritten") << std::vector<TStep>{
            {{"ECHO \x1b[6;3H" + S("■漢▲α"), "ECHO \x1b[7;3H\x1b[33m" + S("──")}},
            {{"ECHO \x1b[6;4Hx", "ECHO \x1b[6;7H\x1b[31my", "ECHO \x1b[7;4H" + S("Я")}},
            {{"ECHO \x1b[6;3H" + S("■■■■"), "ECHO \x1b[7;3H\x1b[7m" + S("…")}}};
        QTest::newRow("an ambiguous character over a wide one and back")
            << std::vector<TStep>{{{"ECHO \x1b[8;3H" + S("漢字")}},
                                  {{"ECHO \x1b[8;4H" + S("■")}},
                                  {{"ECHO \x1b[8;3H" + S("漢字")}},
                                  {{"ECHO \x1b[8;3H\x1b[32m" + S("■■")}},
                                  {{"ECHO \x1b[8;3H\x1b[36m" + S("□□")}}};
        QTest::newRow("invalid bytes and controls")
            << std::vector<TStep>{{{"ECHO \x1b[9;3Ha\x85\x40"
                                    "b\x01"
                                    "c\x81\x40"
                                    "d\xFD",
                                    "ECHO \x1b[10;3H\x81", row23 + "\x1b\x85"}},
                                  {{"ECHO \x1b[9;3H\x81\x81\x81"}}};
        QTest::newRow("the time label over side text on row 22")
            << std::vector<TStep>{{{"ECHO \x1b[22;44H\x1b[K" + S("サイド") + "side"}, "TIME: 7"},
                                  {{}, FromShiftJis(S("TIME: ") + std::string(10, '9') + S("■時"))},
                                  {{}, "TIME: " + std::string(60, '1')},
                                  {{}, "TIME: 8"}};
        QTest::newRow("colours of every kind") << std::vector<TStep>{
            {{"ECHO \x1b[3;3H\x1b[31;44mab\x1b[3;6H\x1b[7;33m" + S("■"),
              "ECHO \x1b[3;44H\x1b[K\x1b[35;46m" + S("α") + "\x1b[32m" + S("漢")}},
            {{"ECHO \x1b[3;3H\x1b[36;41mab\x1b[3;6H\x1b[7;36m" + S("■")}}};
    }
    void smallScreens() {
        QFETCH(std::vector<TStep>, steps);
        const auto [recording, frames] = Record(steps);
        const TRecording parsed = Parse(recording);
        for (bool wide : {false, true}) {
            const QString difference = Play(parsed, frames, 100, wide);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // A marker is labelled with the time caption as copying the screen as text shows
    // it: control bytes spaces, no blanks either side. One that shows as the last did,
    // or shows nothing, marks nothing.
    void markerLabels() {
        const std::vector<TStep> steps = {
            {{}, "TIME: 0"},
            {{},
             "TIME:\x01"
             "1  "},
            {{}, "TIME: 1"},
            {{},
             " \x1b"
             "TIME: 2\t \x7f"},
            {{}, "\x01\x02 "},
            {{}, "TIME: 2"},
            {{}, "　TIME: 3\r\n　"},
        };
        const TRecording parsed = Parse(Record(steps).first);
        QVERIFY2(parsed.Error.isEmpty(), qPrintable(parsed.Error));
        std::vector<std::pair<long long, std::string>> markers;
        for (const TEvent& event : parsed.Events)
            if (event.Code == "m")
                markers.emplace_back(event.Ms, event.Data);
        const std::vector<std::pair<long long, std::string>> expected = {
            {100, "TIME: 1"}, {300, "TIME: 2"}, {500, "TIME: 2"}, {600, "TIME: 3"}};
        QCOMPARE(markers, expected);
        // Each as the copied text has it, row 22 from column 31.
        const TScreens screens;
        for (const auto& [ms, label] : markers) {
            const std::string& caption = steps[static_cast<std::size_t>(ms / 100)].Caption;
            const QString row =
                QString::fromStdString(ScreenText(screens.Text(caption))).split('\n').at(21);
            QCOMPARE(QString::fromStdString(label), row.mid(30).trimmed());
        }
    }

    void randomReplays() {
        int narrowPairs = 0;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(seed);
            const auto [recording, frames] = Record(RandomSteps(random, 25));
            const TRecording parsed = Parse(recording);
            for (bool wide : {false, true}) {
                int narrow = 0;
                const QString difference = Play(parsed, frames, 100, wide, &narrow);
                QVERIFY2(difference.isEmpty(),
                         qPrintable(QString("seed %1, %2").arg(seed).arg(difference)));
                narrowPairs += wide ? 0 : narrow;
            }
        }
        // The narrow terminal did show ambiguous characters one column wide.
        QVERIFY(narrowPairs > 0);
    }

    // Frame after frame, the builder that keeps the frame before makes each screen just
    // as a whole build does, whatever the steps change; no column outside what it says it
    // made again differs from the frame before, and a recording told that is the same,
    // byte for byte, as one that compares every column.
    void screensFrameByFrame() {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(seed);
            TScreens screens;
            TTextScreenBuilder builder;
            TCastRecorder told(100), comparing(100);
            std::string toldEvents, comparingEvents;
            std::optional<TTextScreen> before;
            for (const TStep& step : RandomSteps(random, 25)) {
                for (const std::string& line : step.Lines)
                    screens.Renderer.RenderLine(line);
                const TTextScreen& built = builder.Build(screens.Map.Cells(), screens.Side.Cells(),
                                                         screens.Message.Cells(), step.Caption);
                const TTextScreen whole = screens.Text(step.Caption);
                for (int row = 1; row <= ScreenTextRows; ++row) {
                    const QString where = QString("seed %1, row %2").arg(seed).arg(row);
                    QVERIFY2(TTextScreen::SameRow(built, whole, row), qPrintable(where));
                    const TRowDamage& damage = builder.Damage()[static_cast<std::size_t>(row)];
                    for (int column = 1; before && column <= ScreenTextColumns; ++column)
                        QVERIFY2((column >= damage.First && column <= damage.Last) ||
                                     before->At(row, column) == whole.At(row, column),
                                 qPrintable(where + QString(", column %1").arg(column)));
                }
                told.Add(built, step.Caption, toldEvents, &builder.Damage());
                comparing.Add(whole, step.Caption, comparingEvents);
                before = whole;
            }
            QCOMPARE(toldEvents, comparingEvents);
        }
    }

    // The window's panes say which rows each draw changed: a builder told so makes every
    // screen as a whole build does, however the window got there (steps, jumps back and
    // on, Restart, another replay).
    void windowScreensFrameByFrame() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        TTextScreenBuilder builder;
        const auto same = [&](const QString& after) {
            const TTextScreen& built = form->Sharing.TextScreen(builder);
            const TTextScreen whole = form->Sharing.TextScreen();
            for (int row = 1; row <= ScreenTextRows; ++row)
                QVERIFY2(TTextScreen::SameRow(built, whole, row),
                         qPrintable(after + QString(", row %1").arg(row)));
        };
        same("open");
        for (int step = 1; step <= 12; ++step) {
            form->Button1->Click();
            same(QString("step %1").arg(step));
        }
        for (const int step : {3, 30, 0, 43, 7}) {
            form->Playback.GoToStep(step);
            QTRY_COMPARE(form->Playback.Position().Step, step);
            same(QString("a jump to %1").arg(step));
        }
        form->Button4->Click();
        same("restart");
        OpenFile(form, FixturePath("playback/other.bat"));
        same("another replay");
        form->Button1->Click();
        same("a step of another replay");
    }

    // The demo as the window's command writes it: each frame the window at that step.
    void demoFromTheWindow() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        for (int i = 0; i < 5; ++i)
            form->Button1->Click();
        const std::string path = FreshFolder("demo") + "/demo.cast";
        const TExportRun run = RunExport(form, "ExportCast1", path, TExportChoice{0, 43, 500});
        QCOMPARE(run.Errors, std::vector<std::string>{});
        // The window stayed where it was.
        QCOMPARE(form->Playback.Position().Step, 5);
        const std::string text = ReadFile(path);
        const TRecording recording = Parse(text);
        QVERIFY2(recording.Error.isEmpty(), qPrintable(recording.Error));
        const std::vector<TShown> frames = WindowAtSteps(form, 0, 43, ShownOf);
        int narrowPairs = 0;
        for (bool wide : {false, true}) {
            const QString difference =
                Play(recording, frames, 500, wide, wide ? nullptr : &narrowPairs);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        QVERIFY(narrowPairs > 0);

        // The header.
        const QJsonObject header = recording.Header;
        QCOMPARE(header["version"].toInt(), 2);
        QCOMPARE(header["width"].toInt(), 80);
        QCOMPARE(header["height"].toInt(), 25);
        QCOMPARE(header["title"].toString(), QString("demo.bat"));
        QCOMPARE(header["duration"].toDouble(), 22.0);
        const QJsonObject theme = header["theme"].toObject();
        QCOMPARE(theme["fg"].toString(), QString("#ffffff"));
        QCOMPARE(theme["bg"].toString(), QString("#000000"));
        QCOMPARE(theme["palette"].toString(),
                 QString("#000000:#ff0000:#00ff00:#ffff00:#0000ff:#ff00ff:#00ffff:#ffffff"));
        // Times never go back; the last event ends the last frame.
        for (std::size_t i = 1; i < recording.Events.size(); ++i)
            QVERIFY(recording.Events[i - 1].Ms <= recording.Events[i].Ms);
        QCOMPARE(recording.Events.back().Ms, 22000LL);
        // A marker at each step whose time changes, labelled with the time.
        std::vector<std::pair<long long, std::string>> markers, expected;
        for (const TEvent& event : recording.Events) {
            QVERIFY(event.Code == "o" || event.Code == "m");
            if (event.Code == "m")
                markers.emplace_back(event.Ms, event.Data);
        }
        for (std::size_t step = 1; step < frames.size(); ++step)
            if (frames[step].Caption != frames[step - 1].Caption)
                expected.emplace_back(static_cast<long long>(step) * 500, frames[step].Caption);
        QCOMPARE(markers, expected);
        QVERIFY(markers.size() >= 5);
        QVERIFY(markers.front().second.rfind("TIME: ", 0) == 0);

        // At most twice the replay's size.
        const std::string replay = ReadFile(Demo);
        QVERIFY2(
            text.size() <= 2 * replay.size(),
            qPrintable(QString("%1 bytes for a replay of %2").arg(text.size()).arg(replay.size())));
    }

    // The command: its entry and key, the dialogs' defaults and captions, a range from
    // the middle, cancel and a folder that cannot take the file.
    // An export larger than the writer's 64 KiB pieces, through the window's command:
    // every line whole and strict, the times never going back.
    void anExportOverItsPieces() {
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM\r\n";
        for (int step = 0; step < 1200; ++step)
            replay += "ECHO \x1b[" + std::to_string(2 + step % 18) + ";44H\x1b[Kstep " +
                      std::to_string(step) + " " + std::string(std::size_t(step % 30), '#') +
                      "\r\nPAUSE\r\n";
        const std::string folder = FreshFolder("over its pieces");
        const std::string path = TempFile("long.bat", replay), cast = folder + "/long.cast";
        TForm1* form = MakeForm();
        OpenFile(form, path);
        const int last = form->Playback.Position().Last;
        QVERIFY(last >= 1199);
        QCOMPARE(RunExport(form, "ExportCast1", cast, TExportChoice{0, last, 40}).Errors,
                 std::vector<std::string>{});
        const std::string bytes = ReadFile(cast);
        QVERIFY(bytes.size() > (64u << 10));
        const TRecording recording = Parse(bytes);
        QVERIFY2(recording.Error.isEmpty(), qPrintable(recording.Error));
        QVERIFY(recording.Events.size() > 1200);
        for (std::size_t i = 1; i < recording.Events.size(); ++i)
            QVERIFY(recording.Events[i - 1].Ms <= recording.Events[i].Ms);
        QCOMPARE(recording.Events.back().Ms, (last + 1) * 40LL);
        QCOMPARE(recording.Header["duration"].toDouble(), (last + 1) * 0.04);
    }

    void command() {
        TForm1* form = MakeForm();
        const TMenuItem* item = MenuItemOf(*form, "ExportCast1");
        QVERIFY(item);
        QVERIFY(QString::fromStdString(item->Caption()).startsWith("asciicast で書き出す…"));
        QCOMPARE(item->ShortCutTexts(), std::vector<std::string>{"Ctrl+Shift+E"});
        QVERIFY(form->KeyList().find("Ctrl+Shift+E") != std::string::npos);
        // Without a replay there is nothing to export, and nothing is asked.
        const std::string folder = FreshFolder("command");
        QVERIFY(!RunExport(form, "ExportCast1", folder + "/none.cast", std::nullopt).Offered);
        QCOMPARE(Names(folder), std::vector<std::string>{});

        OpenFile(form, Demo);
        for (int i = 0; i < 7; ++i)
            form->Button1->Click();
        MenuItemOf(*form, "Slower1")->Click(); // 60 steps a second: 20 ms frames
        const std::string path = folder + "/range.cast";
        TExportRun run = RunExport(form, "ExportCast1", path, TExportChoice{3, 9, 250});
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QVERIFY(run.Offered);
        QCOMPARE(run.Offered->First, 7);
        QCOMPARE(run.Offered->Last, form->Playback.Position().Last);
        QCOMPARE(run.Offered->FrameMs, 20);
        QCOMPARE(run.Caption, std::string("asciicast で書き出す"));
        QCOMPARE(run.FileName, std::string("demo-3-9.cast"));
        QVERIFY(run.Filter.find("*.cast") != std::string::npos);
        const TRecording recording = Parse(ReadFile(path));
        QCOMPARE(recording.Header["duration"].toDouble(), 7 * 0.25);
        QVERIFY2(Play(recording, WindowAtSteps(form, 3, 9, ShownOf), 250, false).isEmpty(),
                 qPrintable(Play(recording, WindowAtSteps(form, 3, 9, ShownOf), 250, false)));
        QCOMPARE(Names(folder), std::vector<std::string>{"range.cast"});

        // Cancelled part way: no file, not even a temporary one; one there stays.
        WriteFile(path, "old");
        run = RunExport(form, "ExportCast1", path, TExportChoice{0, 43, 100},
                        [](int done, int total) { return !(done == 10 && total == 44); });
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QCOMPARE(ReadFile(path), std::string("old"));
        QCOMPARE(Names(folder), std::vector<std::string>{"range.cast"});

        // A folder that cannot take the file: the error box, nothing else changes.
        const int step = form->Playback.Position().Step;
        run =
            RunExport(form, "ExportCast1", "/nonexistent-folder/x.cast", TExportChoice{0, 3, 100});
        QCOMPARE(run.Errors.size(), std::size_t(1));
        QVERIFY2(run.Errors[0].find("/nonexistent-folder/x.cast") != std::string::npos,
                 run.Errors[0].c_str());
        QCOMPARE(form->Playback.Position().Step, step);
    }

    // Markers at the chapters of the watched row: from the window's dialog (offered
    // only once a row is watched) and from the snapshot tool; the time's stay the
    // default, byte for byte.
    void chapterMarkers() {
        const std::string folder = FreshFolder("chapter markers");
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const int last = form->Playback.Position().Last;
        // Today's recording, as the dialog offers it.
        const TExportRun today =
            RunExport(form, "ExportCast1", folder + "/before.cast", std::nullopt);
        QCOMPARE(today.Errors, std::vector<std::string>{});
        QVERIFY(today.Offered && !today.Offered->ChapterMarkers);
        const int frameMs = today.Offered->FrameMs;
        // The dialog as the user sees it: chapters greyed while no row is watched.
        THookScope hooks;
        std::string answer;
        hooks.AnswerSaveDialog(
            [&](const TSaveDialog&) { return std::optional<std::string>(answer); });
        auto dialogRun = [&](const std::string& path, bool chooseChapters, bool& enabled) {
            answer = path;
            return WithModal<QDialog>(
                [&] { MenuItemOf(*form, "ExportCast1")->Click(); },
                [&](QDialog* dialog) {
                    QRadioButton *time = nullptr, *chapters = nullptr;
                    for (QRadioButton* choice : dialog->findChildren<QRadioButton*>())
                        (choice->text().startsWith("時間") ? time : chapters) = choice;
                    QVERIFY(time && chapters);
                    QVERIFY(time->isChecked());
                    enabled = chapters->isEnabled();
                    if (chooseChapters)
                        QTest::mouseClick(chapters, Qt::LeftButton);
                    QCOMPARE(chapters->isChecked(), chooseChapters && enabled);
                    auto* first = dialog->findChild<QSpinBox*>("FirstStep");
                    first->setFocus();
                    first->selectAll();
                    QTest::keyClicks(first, "0");
                    QTest::keyClick(first, Qt::Key_Return);
                });
        };
        bool enabled = true;
        QVERIFY(dialogRun(folder + "/unwatched.cast", true, enabled));
        QVERIFY(!enabled);
        form->Story.Watch(3);
        QVERIFY(dialogRun(folder + "/chapters.cast", true, enabled));
        QVERIFY(enabled);
        form->Story.Settle();
        // Kept: the tool's runs make a window of their own.
        TChapters chapters;
        for (std::size_t i = 0; i < form->Story.Chapters().Size(); ++i)
            chapters.emplace_back(form->Story.Chapters().Step(i),
                                  std::string(form->Story.Chapters().Text(i)));
        QVERIFY(chapters.size() >= 2);
        // A range from the middle: only its chapters, at the frames showing them.
        const int from = chapters[1].first;
        QCOMPARE(RunExport(form, "ExportCast1", folder + "/middle.cast",
                           TExportChoice{from, last, 100, 2, 80, true})
                     .Errors,
                 std::vector<std::string>{});
        // The time's markers after all, once chosen again, and the default.
        QCOMPARE(
            RunExport(form, "ExportCast1", folder + "/time.cast", TExportChoice{0, last, frameMs})
                .Errors,
            std::vector<std::string>{});
        hooks.AnswerSaveDialog([](const TSaveDialog&) { return std::nullopt; });

        const std::string before = ReadFile(folder + "/before.cast");
        QCOMPARE(ReadFile(folder + "/unwatched.cast"), before);
        QCOMPARE(ReadFile(folder + "/time.cast"), before);
        const TRecording whole = Parse(ReadFile(folder + "/chapters.cast"));
        QVERIFY2(whole.Error.isEmpty(), qPrintable(whole.Error));
        const TMarkers expected = ChapterMarkers(chapters, StepsFrom(0, last), frameMs);
        QCOMPARE(MarkersOf(whole), expected);
        QCOMPARE(expected.front(), (std::pair<long long, std::string>{0, expected.front().second}));
        QVERIFY(expected.front().second.rfind("レベル", 0) == 0);
        const TRecording middle = Parse(ReadFile(folder + "/middle.cast"));
        QVERIFY2(middle.Error.isEmpty(), qPrintable(middle.Error));
        QCOMPARE(MarkersOf(middle), ChapterMarkers(chapters, StepsFrom(from, last), 100));
        QCOMPARE(MarkersOf(middle).size(), expected.size() - 1);
        // The screens are the same whatever the markers say.
        QVERIFY2(Play(middle, WindowAtSteps(form, from, last, ShownOf), 100, false).isEmpty(),
                 qPrintable(Play(middle, WindowAtSteps(form, from, last, ShownOf), 100, false)));

        // The tool: a frame at each action, a marker where one shows a chapter's step
        // the frame before did not; the steps as --chapters lists them.
        std::vector<std::string> run = {"open=" + Demo, "watch=3"};
        for (int i = 0; i < 16; ++i)
            run.push_back("step");
        run.push_back("goto=" + std::to_string(last));
        run.push_back("zoom2");
        auto snap = [&](const std::string& name, std::vector<std::string> options) {
            options.insert(options.end(), run.begin(), run.end());
            return Snap(options) == 0 ? ReadFile(folder + "/" + name) : std::string();
        };
        const std::string plain = snap("plain.cast", {"--cast", folder + "/plain.cast"});
        QVERIFY(!plain.empty());
        QCOMPARE(snap("time.cast", {"--cast", folder + "/time.cast", "--cast-markers", "time"}),
                 plain);
        const TRecording tool =
            Parse(snap("tool.cast", {"--cast", folder + "/tool.cast", "--cast-markers", "chapters",
                                     "--chapters", folder + "/tool.tsv"}));
        QVERIFY2(tool.Error.isEmpty(), qPrintable(tool.Error));
        // The frames: start-up (no replay), the open (no row watched yet), the watch at
        // step 0, the steps, the jump and the zoom at the last.
        std::vector<int> shown = {-1, -1, 0};
        for (int i = 1; i <= 16; ++i)
            shown.push_back(i);
        shown.insert(shown.end(), {last, last});
        const TMarkers fromTool = ChapterMarkers(chapters, shown, 500);
        QCOMPARE(MarkersOf(tool), fromTool);
        QVERIFY(fromTool.size() >= 3);
        // Its chapters are the window's.
        std::string listed;
        std::istringstream lines(ReadFile(folder + "/tool.tsv"));
        for (std::string line; std::getline(lines, line);)
            listed += line.substr(0, line.find('\t')) + " ";
        std::string steps;
        for (const auto& chapter : chapters)
            steps += std::to_string(chapter.first) + " ";
        QCOMPARE(listed, steps);

        // Chapters need the row: refused, as a bad command line is; and markers need a cast.
        QCOMPARE(Snap({"--cast", folder + "/no.cast", "--cast-markers", "chapters", "open=" + Demo,
                       "step"}),
                 2);
        std::string error;
        QVERIFY(
            !ParseSnapArguments({"--cast", "a.cast", "--cast-markers", "chapters", "step"}, error));
        QCOMPARE(error, std::string("--cast-markers chapters needs the row to watch: watch=ROW"));
        // A marks file holds the row, as for --chapters.
        QVERIFY2(
            ParseSnapArguments(
                {"--cast", "a.cast", "--cast-markers", "chapters", "marks=w.marks", "step"}, error),
            error.c_str());
        QVERIFY(!ParseSnapArguments({"--cast-markers", "time", "step"}, error));
        QVERIFY(
            !ParseSnapArguments({"--cast", "a.cast", "--cast-markers", "steps", "step"}, error));
        QVERIFY(!ParseSnapArguments(
            {"--cast", "a.cast", "--cast-markers", "time", "--cast-markers", "time", "step"},
            error));
        const std::vector<std::string> names = Names(folder);
        QVERIFY(std::find(names.begin(), names.end(), "no.cast") == names.end());
    }

    // After an Open that fails, what is shared still names the replay whose steps are
    // shown, not the file that Open asked for: the names the save dialogs offer, the
    // recording's title, and the snapshot tool's.
    void namesAfterAFailedOpen_data() {
        QTest::addColumn<QString>("failed");
        QTest::newRow("missing") << QString::fromStdString(TempDir() + "/no such replay.bat");
        QTest::newRow("a folder") << QString::fromStdString(FreshFolder("a folder.bat"));
    }
    void namesAfterAFailedOpen() {
        QFETCH(QString, failed);
        const std::string path = failed.toStdString();
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Button1->Click();
        {
            TErrorLog errors;
            OpenFile(form, path);
            QCOMPARE(errors.Messages,
                     std::vector<std::string>{"ファイル " + path + " は開けません"});
        }
        QCOMPARE(form->BatchFileName, path);
        const std::string last = std::to_string(form->Playback.Position().Last);
        std::vector<std::string> offered;
        {
            THookScope hooks;
            hooks.Answer<TExportDialog>([](TExportDialog&) { return true; });
            hooks.AnswerSaveDialog([&](const TSaveDialog& dialog) {
                offered.push_back(dialog.FileName);
                return std::nullopt;
            });
            for (const char* command : {"SavePicture1", "ExportGif1", "ExportCast1"})
                MenuItemOf(*form, command)->Click();
        }
        QCOMPARE(offered, (std::vector<std::string>{"demo-1.png", "demo-1-" + last + ".gif",
                                                    "demo-1-" + last + ".cast"}));
        const std::string folder = FreshFolder("after a failed open");
        const TExportRun run =
            RunExport(form, "ExportCast1", folder + "/window.cast", TExportChoice{0, 2, 100});
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QCOMPARE(Parse(ReadFile(folder + "/window.cast")).Header["title"].toString(),
                 QString("demo.bat"));
        // The tool tells the error in its status, and records what it showed.
        QCOMPARE(Snap({"--cast", folder + "/snap.cast", "open=" + Demo, "step", "open=" + path}),
                 3);
        QCOMPARE(Parse(ReadFile(folder + "/snap.cast")).Header["title"].toString(),
                 QString("demo.bat"));
    }

    // The snapshot tool: a frame after start-up, each action and each pause auto-play
    // passes, as --gif has them.
    void snapshotTool() {
        const std::string folder = FreshFolder("snap");
        const std::string autoReplay = FixturePath("playback/auto.bat");
        QCOMPARE(Snap({"--cast", folder + "/run.cast", "--frame-ms", "120", "--text",
                       folder + "/last.txt", "open=" + autoReplay, "step", "auto"}),
                 0);
        std::vector<TShown> expected;
        TakeOpenStepAuto(autoReplay, [&](TForm1& form) { expected.push_back(ShownOf(form)); });
        QCOMPARE(expected.size(), std::size_t(8));
        const TRecording recording = Parse(ReadFile(folder + "/run.cast"));
        QVERIFY2(recording.Error.isEmpty(), qPrintable(recording.Error));
        QCOMPARE(recording.Header["title"].toString(), QString("auto.bat"));
        QCOMPARE(recording.Header["duration"].toDouble(), 8 * 0.12);
        for (bool wide : {false, true}) {
            const QString difference = Play(recording, expected, 120, wide);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        QCOMPARE(ReadFile(folder + "/last.txt"), expected.back().Text);
        QCOMPARE(Names(folder), (std::vector<std::string>{"last.txt", "run.cast"}));

        // The frame time is for the recording too; the name must end in .cast.
        std::string error;
        QVERIFY(ParseSnapArguments({"--cast", "a.cast", "--frame-ms", "40", "step"}, error));
        QVERIFY(!ParseSnapArguments({"--cast", "a.gif", "step"}, error));
        QVERIFY(!ParseSnapArguments({"--cast", "a.cast", "--cast", "b.cast", "step"}, error));
        // A replay named in Shift-JIS bytes is titled as it reads in Shift-JIS.
        const std::string shiftJis = folder + "/\x83\x65\x83\x58\x83\x67.bat";
        WriteFile(shiftJis, ReadFile(autoReplay));
        QCOMPARE(Snap({"--cast", folder + "/named.cast", "open=" + shiftJis, "step"}), 0);
        QCOMPARE(Parse(ReadFile(folder + "/named.cast")).Header["title"].toString(),
                 QString("テスト.bat"));
        // Without a replay, the title is the program's.
        QCOMPARE(Snap({"--cast", folder + "/empty.cast", "step"}), 0);
        QCOMPARE(Parse(ReadFile(folder + "/empty.cast")).Header["title"].toString(),
                 QString("Tallowmere"));
    }

    // Out of memory for the steps, the tool says so and ends in status 1, writing no
    // file (what it would hold may be short) and leaving no temporary; short only once,
    // the work is done again with less and the run is as any other.
    void snapshotToolOutOfMemory() {
        const std::string folder = FreshFolder("snap out of memory");
        const auto run = [&](const std::string& name) {
            return Snap({"--cast", folder + "/" + name + ".cast", "--text",
                         folder + "/" + name + ".txt", "open=" + Demo, "last"});
        };
        QCOMPARE(run("whole"), 0);
        {
            TShortage shortage(TShortagePoint::StepPlay);
            QCOMPARE(run("short"), 1);
        }
        QCOMPARE(Names(folder), (std::vector<std::string>{"whole.cast", "whole.txt"}));
        {
            TShortage once(TShortagePoint::StepPlay, 1);
            QCOMPARE(run("again"), 0);
        }
        QCOMPARE(ReadFile(folder + "/again.txt"), ReadFile(folder + "/whole.txt"));
        QCOMPARE(ReadFile(folder + "/again.cast"), ReadFile(folder + "/whole.cast"));
    }

    // JSON strings of any bytes: quotes, controls and bytes that are no UTF-8.
    void jsonStrings() {
        const std::string bytes = std::string("a\"b\\c\x1b\x01\x7F\n") + "\xE6\xBC\xA2" +
                                  "\xFF\xC3" + "\xED\xA0\x80" + "\xF0\x9F\x98\x80";
        std::string json;
        AppendJsonString(json, bytes);
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.array()[0].toString(),
                 QString::fromUtf8("a\"b\\c\x1b\x01\x7F\n漢\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD😀"));
        // And as strict JSON reads it, which Qt's parser is not.
        const std::optional<TJson> strict = ParseStrictJson("[" + json + "]");
        QVERIFY(strict && strict->Kind == TJson::Array && strict->Items.size() == 1);
        QCOMPARE(strict->Items[0].Text,
                 QString::fromUtf8("a\"b\\c\x1b\x01\x7F\n漢\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD😀")
                     .toStdString());
        QCOMPARE(CastTitle("/some/where/run 1.bat"), std::string("run 1.bat"));
        QCOMPARE(CastTitle("/x/\xE6\xBC\xA2.bat"), std::string("漢.bat"));
        QCOMPARE(CastTitle("\x83\x65\x83\x58\x83\x67.bat"), std::string("テスト.bat"));
        const std::string header = CastHeader("\xFF\"", 1234);
        QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(header)).isObject());
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(header))["duration"].toDouble(),
                 1.234);
        const std::optional<TJson> strictHeader = ParseStrictJson(header);
        QVERIFY(strictHeader && strictHeader->Kind == TJson::Object);
        QVERIFY(strictHeader->Member("duration"));
        QCOMPARE(strictHeader->Member("duration")->Text, std::string("1.234"));
    }
};

QTEST_MAIN(CastTest)
#include "test_cast.moc"
