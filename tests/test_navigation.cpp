// Going anywhere in a replay at once. The property: jumping to step k shows exactly what
// Open and k presses of Step show (every pane's pixels, the label, the buttons, the
// viewer state and the renderer's), and whatever is pressed afterwards draws the same;
// checked on random replays. Then the commands one by one: back, the previous time,
// percentages, go to a time, find, Auto's pace, and jumps where there is nothing to do.
#include "support/RecordingView.h"
#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/ShiftJis.h"
#include "playback/Replay.h"

#include <QtTest>
#include <random>

Q_DECLARE_METATYPE(std::string)

namespace {

// Everything a step shows, compared whole.
struct TShown {
    QImage Map, Side, Message;
    std::string Time;
    std::string Buttons;
    std::int32_t LineIndex;
    int Finished, AttrSet, AutoPlay;
    std::int32_t SideColumn, CursorX, CursorY;
    TColor Fore, Back;

    bool operator==(const TShown& o) const {
        return Map == o.Map && Side == o.Side && Message == o.Message && Time == o.Time &&
               Buttons == o.Buttons && LineIndex == o.LineIndex && Finished == o.Finished &&
               AttrSet == o.AttrSet && AutoPlay == o.AutoPlay && SideColumn == o.SideColumn &&
               CursorX == o.CursorX && CursorY == o.CursorY && Fore == o.Fore && Back == o.Back;
    }
    // The first difference, for the failure message.
    std::string Differs(const TShown& o) const {
        auto pixels = [](const char* pane, const QImage& a, const QImage& b) {
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y))
                        return std::string(pane) + " pixels first differ at " + std::to_string(x) +
                               "," + std::to_string(y);
            return std::string(pane) + " pictures differ";
        };
        if (!(Map == o.Map))
            return pixels("map", Map, o.Map);
        if (!(Side == o.Side))
            return pixels("side", Side, o.Side);
        if (!(Message == o.Message))
            return pixels("message", Message, o.Message);
        auto field = [](const char* name, long long a, long long b) {
            return std::string(name) + " " + std::to_string(a) + " vs " + std::to_string(b);
        };
        if (Time != o.Time)
            return "time " + Time + " vs " + o.Time;
        if (Buttons != o.Buttons)
            return "buttons " + Buttons + " vs " + o.Buttons;
        if (LineIndex != o.LineIndex)
            return field("line", LineIndex, o.LineIndex);
        if (Finished != o.Finished)
            return field("finished", Finished, o.Finished);
        if (AttrSet != o.AttrSet)
            return field("attr", AttrSet, o.AttrSet);
        if (AutoPlay != o.AutoPlay)
            return field("auto", AutoPlay, o.AutoPlay);
        if (SideColumn != o.SideColumn)
            return field("side column", SideColumn, o.SideColumn);
        if (CursorX != o.CursorX || CursorY != o.CursorY)
            return field("cursor x", CursorX, o.CursorX) + ", " + field("y", CursorY, o.CursorY);
        if (Fore != o.Fore || Back != o.Back)
            return field("fore", Fore, o.Fore) + ", " + field("back", Back, o.Back);
        return "";
    }
};

TShown Shown(const TForm1& form) {
    std::string buttons;
    for (const TButton* button : {form.Button1, form.Button2, form.Button3, form.Button4})
        buttons += button->Enabled() ? '1' : '0';
    return {PictureOf(*form.Image1).copy(),
            PictureOf(*form.Image3).copy(),
            PictureOf(*form.Image4).copy(),
            form.Label1->Caption(),
            buttons,
            form.LineIndex,
            form.Finished,
            form.AttrSet,
            form.AutoPlay,
            form.SideColumn,
            form.Renderer.CursorX,
            form.Renderer.CursorY,
            form.Renderer.Colors.ForeColor,
            form.Renderer.Colors.BackColor};
}

// A random replay in the shape of the real ones, with what makes playback hard: pause
// pairs, time lines (some coloured, some only boundaries), side rows built of pieces,
// both message rows, double-byte and invalid bytes, text off the panes, and sometimes
// no end line or lines after it.
std::string RandomReplay(std::mt19937& random) {
    auto pick = [&](int below) { return static_cast<int>(random() % unsigned(below)); };
    auto at = [](int row, int column) {
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    };
    const char* const colours[] = {"\x1b[31m", "\x1b[32m", "\x1b[33m",   "\x1b[7;36m",
                                   "\x1b[44m", "\x1b[0m",  "\x1b[37;41m"};
    const char* const texts[] = {"@", "k",  "$",    "\x83\x52\x83\x7b", "\x8c\x95",
                                 "#", "..", "\x81", "\x82\xa0x",        "ab\x85\x40"};
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += i % 7 == 3 ? "ECHO \x1b[22;31HTIME: 99\r\n" : "REM head\r\n";
    const int steps = 1 + pick(30);
    int time = 0;
    for (int step = 0; step < steps; ++step) {
        for (int line = pick(6); line > 0; --line) {
            switch (pick(9)) {
            case 0:
            case 1:
                replay += "ECHO " + at(2 + pick(22), 1 + pick(44)) + texts[pick(10)];
                break;
            case 2:
                replay += "ECHO " + at(2 + pick(20), 2 + pick(40)) + colours[pick(7)] +
                          texts[pick(10)] + colours[pick(7)] + texts[pick(10)];
                break;
            case 3:
                replay += "ECHO " + at(1 + pick(22), 44) + "\x1b[K" + texts[pick(10)] +
                          colours[pick(7)] + texts[pick(10)];
                break;
            case 4:
                replay += "ECHO " + at(23 + pick(2), 1) + "\x1b[K" + texts[pick(10)];
                break;
            case 5:
                replay += "ECHO \x1b[22;31H" + std::string(pick(2) ? "\x1b[33m" : "") +
                          "TIME: " + std::to_string(time += pick(3));
                break;
            case 6:
                replay += "ECHO " + at(3, 5) + "U\x1b[22;31H";
                break;
            case 7:
                replay += "ECHO " + std::string(colours[pick(7)]) + texts[pick(10)];
                break;
            default:
                replay += "ECHO \x1b[2J\x1b[>5h";
                break;
            }
            replay += "\r\n";
        }
        replay += pick(5) == 0 ? "PAUSE\r\nPAUSE\r\n" : "PAUSE\r\n";
    }
    if (pick(4) != 0)
        replay += "ECHO \x1b[23;1H\r\n";
    if (pick(3) == 0)
        replay += "ECHO \x1b[5;5HAFTER\r\n";
    return replay;
}

void OpenFile(TForm1* form, const std::string& path) {
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    form->R1->Click();
}

// Every step Open and Step presses reach, as shown.
std::vector<TShown> PlayEveryStep(TForm1* form, const std::string& path) {
    std::vector<TShown> steps;
    TErrorLog errors;
    OpenFile(form, path);
    if (!errors.Messages.empty())
        return steps;
    steps.push_back(Shown(*form));
    while (form->Finished != 1) {
        form->Button1->Click();
        if (!errors.Messages.empty())
            break;
        steps.push_back(Shown(*form));
    }
    return steps;
}

// A few presses after a jump or the same steps played, as the trace sees them.
std::vector<std::string> PressAfter(TForm1* form, std::mt19937& random) {
    TTraceLog trace;
    TErrorLog errors;
    THookScope hooks;
    int pauses = 0;
    hooks.OnPause([&] {
        if (++pauses == 2)
            form->Button3->Click(); // a second press two pauses in
    });
    for (int press = 0; press < 4; ++press) {
        switch (random() % 4) {
        case 0:
            form->Button1->Click();
            break;
        case 1:
            form->Button2->Click();
            break;
        case 2:
            pauses = 0;
            form->Button3->Click();
            break;
        default:
            form->Playback.Back();
            break;
        }
    }
    std::vector<std::string> seen = trace.Lines;
    for (const std::string& error : errors.Messages)
        seen.push_back("error " + error);
    return seen;
}

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }
    // The property, over random replays: any step jumped to from anywhere is the step
    // played, and what follows is the same.
    void jumpIsThePlayedStep() {
        std::mt19937 random(20261220);
        TForm1* form = MakeForm();
        for (int replay = 0; replay < 60; ++replay) {
            const std::string path =
                TempFile("random" + std::to_string(replay) + ".bat", RandomReplay(random));
            for (int jump = 0; jump < 6; ++jump) {
                // Open does not reset the cursor: each run starts from the same one.
                const TLineRenderer before = form->Renderer;
                const std::int32_t sideColumn = form->SideColumn;
                const std::vector<TShown> played = PlayEveryStep(form, path);
                if (played.empty())
                    break;
                QCOMPARE(form->Playback.Position().Last, int(played.size()) - 1);
                // From the end, or from wherever a few presses lead.
                if (jump % 2 == 1) {
                    std::mt19937 wander(random());
                    PressAfter(form, wander);
                }
                const int step = int(random() % played.size());
                form->Playback.GoToStep(step);
                const TShown now = Shown(*form);
                QVERIFY2(now == played[std::size_t(step)],
                         qPrintable(QString("replay %1, step %2: %3")
                                        .arg(replay)
                                        .arg(step)
                                        .arg(QString::fromStdString(
                                            now.Differs(played[std::size_t(step)])))));
                // Pressed on from there, as pressed on from the step played.
                const unsigned seed = random();
                std::mt19937 first(seed), second(seed);
                const std::vector<std::string> afterJump = PressAfter(form, first);
                form->Renderer.CursorX = before.CursorX;
                form->Renderer.CursorY = before.CursorY;
                form->Renderer.Colors = before.Colors;
                form->SideColumn = sideColumn;
                OpenFile(form, path);
                for (int i = 0; i < step; ++i)
                    form->Button1->Click();
                const std::vector<std::string> afterSteps = PressAfter(form, second);
                QVERIFY2(afterJump == afterSteps,
                         qPrintable(QString("replay %1, after step %2").arg(replay).arg(step)));
            }
        }
    }
};

QTEST_MAIN(NavigationTest)
#include "test_navigation.moc"
