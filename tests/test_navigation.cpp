// Going anywhere in a replay at once. The property: jumping to step k shows exactly what
// Open and k presses of Step show (every pane's pixels, the label, the buttons, the
// viewer state and the renderer's), and whatever is pressed afterwards draws the same;
// checked on random replays. Then the commands one by one: back, the previous time,
// percentages, go to a time, find, Auto's pace, and jumps where there is nothing to do.
#include "support/RandomReplay.h"
#include "support/Recording.h"
#include "support/StepsProbe.h"
#include "support/TestSupport.h"

#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "gui/Application.h"
#include "playback/Replay.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <map>
#include <random>
#include <set>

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
            form.Renderer.State.CursorX,
            form.Renderer.State.CursorY,
            form.Renderer.State.Colors.ForeColor,
            form.Renderer.State.Colors.BackColor};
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

// A replay of the given steps after its 25 header lines: the opening's lines, then each
// step's lines, a pause after each but the last, which ends with the end line unless
// asked not to. "\\e" stands for the escape byte; lines end as given.
std::string StepsReplay(const std::vector<std::vector<std::string>>& steps, bool end = true,
                        const std::string& lineEnd = "\r\n") {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM" + lineEnd;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        for (const std::string& line : steps[step])
            text += line + lineEnd;
        if (step + 1 < steps.size())
            text += "PAUSE" + lineEnd;
    }
    if (end)
        text += "ECHO \\e[23;1H" + lineEnd;
    std::size_t at;
    while ((at = text.find("\\e")) != std::string::npos)
        text.replace(at, 2, "\x1b");
    return text;
}

// Step k of a replay made by StepsReplay shows the time of the list's entry k.
std::vector<std::vector<std::string>> TimedSteps(const std::vector<int>& times) {
    std::vector<std::vector<std::string>> steps;
    int shown = 0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        std::vector<std::string> lines{"ECHO \\e[2;" + std::to_string(2 + k) + "H*"};
        if (times[k] != shown)
            lines.push_back("ECHO \\e[22;31HTIME: " + std::to_string(shown = times[k]));
        steps.push_back(lines);
    }
    return steps;
}

// "step 3" or "after 3" (between 3 and 4), as the position reads.
std::string Where(TForm1* form) {
    const TPlayback::TPosition position = form->Playback.Position();
    return std::string(position.Exact ? "step " : "after ") + std::to_string(position.Step);
}

// Runs a script of window commands: step, skip, auto, restart, back, fwd10, back10,
// first, last, prevtime, pct=P, goto=K, time=T.
void Script(TForm1* form, const QString& script) {
    for (const QString& word : script.split(' ', Qt::SkipEmptyParts)) {
        const QString value = word.section('=', 1);
        if (word == "step")
            form->Button1->Click();
        else if (word == "skip")
            form->Button2->Click();
        else if (word == "auto")
            form->Button3->Click();
        else if (word == "restart")
            form->Button4->Click();
        else if (word == "back")
            form->Playback.Back();
        else if (word == "fwd10")
            form->Playback.Forward(10);
        else if (word == "back10")
            form->Playback.Backward(10);
        else if (word == "first")
            form->Playback.GoToStep(0);
        else if (word == "last")
            form->Playback.GoToLast();
        else if (word == "prevtime")
            form->Playback.PreviousTime();
        else if (word.startsWith("pct="))
            form->Playback.GoToPercent(value.toInt());
        else if (word.startsWith("goto="))
            form->Playback.GoToStep(value.toInt());
        else if (word.startsWith("time="))
            form->Playback.GoToTime(value.toLongLong());
        else
            qFatal("unknown command %s", qPrintable(word));
    }
}

} // namespace

namespace {

// Large enough to be cut into pieces: 40,000 steps of a few lines, about 3 MB.
std::string WaitReplay() {
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM\r\n";
    replay += "ECHO \x1b[2;2Hstart\r\nPAUSE\r\n";
    for (int step = 1; step <= 40000; ++step) {
        replay += "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" +
                  std::to_string(2 + step % 37) + "H\x1b[3" + std::to_string(step % 8) +
                  "m@\r\nECHO \x1b[3;44H\x1b[K" + std::to_string(step) + "\r\n";
        if (step % 10 == 0)
            replay += "ECHO \x1b[22;31HTIME: " + std::to_string(step / 10) + "\r\n";
        replay += "PAUSE\r\n";
    }
    replay += "ECHO \x1b[23;1H\r\n";
    return replay;
}

// The window shown and active, opening a WaitReplay with the steps' work held (their
// playing too, when asked): a jump to the end has to wait, however fast the machine,
// until the test lets the steps go. Nothing when the window did not become active.
TForm1* WaitingWindow(const std::string& name, bool holdPlay = false) {
    TForm1* form = MakeForm();
    if (!ShowActive(form))
        return nullptr;
    TSteps& steps = form->Playback.Steps();
    TStepsProbe::Hold(steps, true);
    if (holdPlay)
        TStepsProbe::HoldPlay(steps, true);
    OpenFile(form, TempFile(name, WaitReplay()));
    return form;
}

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }

    // Each command from a position: where it lands, and the time the label shows.
    void commands_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("time");
        auto row = [](const char* script, const char* where, const char* time) {
            QTest::newRow(script) << QString(script) << QString(where) << QString(time);
        };
        // Times at steps 0 to 25: 0 0 3 3 3 7 7 9, then twice the step (16 ... 50).
        row("back", "step 0", "TIME: 0");
        row("step step back", "step 1", "TIME: 0");
        row("last back", "step 24", "TIME: 48");
        row("last step back", "step 25", "TIME: 50"); // the press that turned Step off
        row("step step step skip back", "step 4", "TIME: 3");
        row("fwd10", "step 10", "TIME: 20");
        row("fwd10 fwd10 fwd10", "step 25", "TIME: 50");
        row("goto=5 back10", "step 0", "TIME: 0");
        row("goto=14 skip back10", "step 5", "TIME: 7"); // the first step back is 14
        row("auto back", "step 24", "TIME: 48");         // Auto stopped on step 25
        row("goto=15 back10", "step 5", "TIME: 7");
        row("last first", "step 0", "TIME: 0");
        row("goto=999", "step 25", "TIME: 50");
        row("pct=0", "step 0", "TIME: 0");
        row("pct=50", "step 12", "TIME: 24");
        row("pct=90", "step 22", "TIME: 44");
        row("time=3", "step 2", "TIME: 3");
        row("time=4", "step 5", "TIME: 7");
        row("time=0", "step 0", "TIME: 0");
        row("time=17", "step 9", "TIME: 18");
        row("time=1000", "step 25", "TIME: 50");
        row("goto=6 prevtime", "step 2", "TIME: 3");
        row("goto=4 prevtime", "step 0", "TIME: 0");
        row("goto=1 prevtime", "step 1", "TIME: 0"); // no time before the first
        // Skip stops on the time line of 7, before step 5: the time before it is 3.
        row("goto=3 skip prevtime", "step 2", "TIME: 3");
    }
    void commands() {
        QFETCH(QString, script);
        std::vector<int> times{0, 0, 3, 3, 3, 7, 7, 9};
        while (times.size() < 26)
            times.push_back(int(times.size()) * 2);
        const std::string path = TempFile("commands.bat", StepsReplay(TimedSteps(times)));
        TForm1* form = MakeForm();
        OpenFile(form, path);
        TErrorLog errors;
        Script(form, script);
        QVERIFY(errors.Messages.empty());
        QTEST(QString::fromStdString(Where(form)), "where");
        QTEST(QString::fromStdString(form->Label1->Caption()), "time");
    }

    // Where there is nothing to go to, nothing moves and nothing is drawn; jumps after
    // an error, or to a step past the last, land on a step.
    void jumpsWithNothingToGoTo_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("moves");
        QTest::newRow("no replay opened") << "none" << false;
        QTest::newRow("an empty replay") << "empty" << false;
        QTest::newRow("no pause after line 25") << "nopause" << false;
        QTest::newRow("Restart failed: the file is gone") << "gone" << false;
        QTest::newRow("after the index error") << "error" << true;
    }
    void jumpsWithNothingToGoTo() {
        QFETCH(QString, setUp);
        QFETCH(bool, moves);
        TForm1* form = MakeForm();
        const std::string good = StepsReplay({{"ECHO \\e[2;2HA"}, {"ECHO \\e[3;2HB"}}, false);
        {
            TErrorLog errors;
            if (setUp == "empty")
                OpenFile(form, TempFile("empty.bat", ""));
            else if (setUp == "nopause")
                OpenFile(form, TempFile("nopause.bat", StepsReplay({{"ECHO \\e[2;2HA"}}, false)));
            else if (setUp == "gone" || setUp == "error") {
                const std::string path = TempFile("gone.bat", good);
                OpenFile(form, path);
                if (setUp == "gone") {
                    QFile::remove(QString::fromStdString(path));
                    form->Button4->Click();
                } else {
                    form->Button1->Click();
                    form->Button1->Click(); // past the end: the index error
                }
            }
            QCOMPARE(errors.Messages.empty(), setUp == "none");
        }
        const TShown before = Shown(*form);
        TTraceLog trace;
        for (const char* script :
             {"back", "fwd10", "last", "first", "goto=7", "pct=90", "time=5", "prevtime", "back10"})
            Script(form, script);
        QVERIFY(!form->Playback.Find("A"));
        if (!moves) {
            QVERIFY(trace.Lines.empty());
            QVERIFY(Shown(*form) == before);
        } else {
            QCOMPARE(Where(form), std::string("step 0")); // back10 came last
            QCOMPARE(form->LineIndex, 26);
        }
    }

    // While Auto plays, a jump lands on its step, exactly as played there, and Auto goes
    // on from it; a jump to the last step ends Auto there, as the end line does. The pace
    // changes meanwhile.
    void jumpsDuringAutoPlay() {
        const std::string path =
            TempFile("auto.bat", StepsReplay(TimedSteps({0, 1, 2, 3, 4, 5, 6, 7})));
        TForm1* form = MakeForm();
        const std::vector<TShown> played = PlayEveryStep(form, path);
        const int last = int(played.size()) - 1;
        auto panes = [](const TShown& a, const TShown& b) {
            return a.Map == b.Map && a.Side == b.Side && a.Message == b.Message &&
                   a.Time == b.Time && a.LineIndex == b.LineIndex && a.Finished == b.Finished;
        };
        for (const char* jump : {"goto=1", "last", "back", "time=6"}) {
            OpenFile(form, path);
            form->Playback.GoToStep(2);
            THookScope hooks;
            std::vector<std::string> seen;
            bool jumped = false;
            hooks.OnPause([&] {
                seen.push_back(Where(form));
                if (jumped)
                    return;
                jumped = true;
                Script(form, jump);
                seen.push_back(Where(form));
                const int step = form->Playback.Position().Step;
                QVERIFY(panes(Shown(*form), played[std::size_t(step)]));
                QCOMPARE(Shown(*form).Buttons, std::string("0010")); // as Auto has them
                QCOMPARE(form->AutoPlay, 1);
            });
            form->Button3->Click();
            // From the step landed on, pause after pause to the end.
            const int landed = std::stoi(seen.at(1).substr(5));
            std::vector<std::string> expected{"step 3", seen.at(1)};
            for (int step = landed + 1; step < last; ++step)
                expected.push_back("step " + std::to_string(step));
            QCOMPARE(seen, expected);
            QCOMPARE(Where(form), "step " + std::to_string(last));
            QVERIFY(panes(Shown(*form), played.back()));
            QCOMPARE(form->AutoPlay, 1); // ended at the end line, as Auto does
            QCOMPARE(Shown(*form).Buttons, std::string("0010"));
        }
    }

    // Seeking while Auto waits out its pace: the step landed on shows for a whole step's
    // time, then Auto plays on from it.
    void jumpDuringAutoKeepsThePace() {
        const std::string path = TempFile("seekpace.bat", StepsReplay(TimedSteps({0, 1, 2, 3})));
        TRecordedPlayback playback;
        for (int i = 0; i < 4; ++i)
            playback.Playback.Slower(); // 5 steps a second
        playback.Run("open=" + path);
        int waits = 0;
        playback.View.DuringWait = [&] {
            if (++waits == 1)
                playback.Playback.GoToStep(0);
        };
        playback.View.Events.clear();
        playback.Playback.Auto();
        QStringList events;
        for (const std::string& event : playback.View.Events)
            if (event.rfind("wait", 0) == 0 || event == "show" || event == "pause" ||
                event.rfind("render", 0) == 0)
                events << QString::fromStdString(event);
        // Step 1 played, its wait cut by the jump to the opening; the opening's whole
        // wait; then steps 1, 2 and 3 again, from there.
        const int show = int(events.indexOf("show"));
        QVERIFY(show > 0);
        QCOMPARE(events.mid(show - 1, 3), (QStringList{"wait 200", "show", "wait 200"}));
        QCOMPARE(events.mid(show + 2, 1),
                 (QStringList{QString::fromStdString("render ECHO \\e[2;3H*")}));
        QCOMPARE(playback.State.Play.Finished, 1);
    }

    // Auto's pace: the wait after each pause, counted from the step's start, ended at
    // once by a second press during it; a change of pace applies to the wait under way.
    void autoPace() {
        const std::string path = TempFile("pace.bat", StepsReplay(TimedSteps({0, 1, 2, 3})));
        TRecordedPlayback playback;
        for (int i = 0; i < 4; ++i)
            playback.Playback.Slower(); // 5 steps a second
        QCOMPARE(playback.Playback.PaceRate(), 5);
        playback.Run("open=" + path + " auto");
        QStringList waits;
        for (const std::string& event : playback.View.Events)
            if (event.rfind("wait", 0) == 0)
                waits << QString::fromStdString(event);
        QCOMPARE(waits, (QStringList{"wait 200", "wait 200"})); // at the pauses of steps 1, 2

        // A second press during the first wait: one more step, then both stop.
        TRecordedPlayback stopped;
        for (int i = 0; i < 4; ++i)
            stopped.Playback.Slower();
        stopped.Run("open=" + path);
        int presses = 0;
        stopped.View.DuringWait = [&] {
            if (++presses == 1)
                stopped.Playback.Auto();
        };
        stopped.View.Events.clear();
        stopped.Playback.Auto();
        QCOMPARE(stopped.State.AutoPlay, 0);
        QCOMPARE(stopped.State.Play.LineIndex, 32); // the pause after step 2

        // Faster during a wait: the wait is cut to the new pace, from the step's start.
        TRecordedPlayback sped;
        for (int i = 0; i < 4; ++i)
            sped.Playback.Slower();
        sped.Run("open=" + path);
        int waitsSeen = 0;
        sped.View.DuringWait = [&] {
            if (++waitsSeen == 1)
                sped.Playback.Faster(); // 10 a second
        };
        sped.View.Events.clear();
        sped.Playback.Auto();
        waits.clear();
        for (const std::string& event : sped.View.Events)
            if (event.rfind("wait", 0) == 0)
                waits << QString::fromStdString(event);
        QCOMPARE(waits, (QStringList{"wait 200", "wait 100", "wait 100"}));
        for (int i = 0; i < 20; ++i)
            sped.Playback.Faster();
        QCOMPARE(sped.Playback.PaceRate(), 0);
        for (int i = 0; i < 20; ++i)
            sped.Playback.Slower();
        QCOMPARE(sped.Playback.PaceRate(), 1);
    }

    // Find counts only the text a line draws: not the batch command in front, not the
    // inside of a sequence, not a time line (the label's), not text positioned off the
    // map, not a match across a line end, not half of a double-byte character; forward
    // and back over the steps, whatever ends the lines.
    void find_data() {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR") << "\r";
    }
    void find() {
        QFETCH(QString, lineEnd);
        const std::vector<std::vector<std::string>> steps = {
            {"ECHO \\e[2;2HOPENING FOO"},
            {"FOO \\e[3;2Hbar", "ECHO \\e[3;FOOH"},
            {"ECHO \\e[22;31HTIME: FOO"},
            {"ECHO \\e[5;41HFOO"},
            {"ECHO \\e[5;3HxFOOy"},
            {"ECHO \\e[3;44H\\e[KFOO"},
            {"ECHO \\e[23;1H\\e[KFOO"},
            {"ECHO \\e[33mFOO"},
            {"ECHO \\e[5;3HxF", "OO\\e[6;3Hz"},
            {"ECHO \\e[5;3H\x83\x41"},
            // Text that lands off its pane: below the map, a message row off the message
            // pane, past the map's right edge.
            {"ECHO  \\e[22;31H\\e[33mFOO", "ECHO \\e[5;3H\\e[KFOO", "ECHO \\e[5;40HABCDEFOO"},
            {"ECHO \\e[5;3HLAST FOO"},
        };
        const std::string path =
            TempFile("find.bat", StepsReplay(steps, true, lineEnd.toStdString()));
        TForm1* form = MakeForm();
        OpenFile(form, path);
        THookScope hooks;
        std::vector<std::string> notes;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        QStringList forward, backward;
        for (int i = 0; i < 7; ++i) {
            form->Navigation.FindText("FOO");
            forward << QString::fromStdString(Where(form));
        }
        QCOMPARE(forward, (QStringList{"step 4", "step 5", "step 6", "step 7", "step 11", "step 11",
                                       "step 11"}));
        // Past the last match: no further one, and an offer to go on from the first step,
        // declined here (a driver that catches notes answers no).
        QCOMPARE(notes,
                 (std::vector<std::string>(
                     2, "「FOO」はこの先には見つかりません。最初のステップから探しますか?")));
        for (int i = 0; i < 6; ++i) {
            MenuItemOf(*form, "FindPrevious1")->Click();
            backward << QString::fromStdString(Where(form));
        }
        QCOMPARE(backward,
                 (QStringList{"step 7", "step 6", "step 5", "step 4", "step 0", "step 0"}));
        // A byte that is the second half of a character is no match for it; the "A" of
        // "ABCDEFOO" lands on the map's last cells, its "FOO" past them.
        form->Playback.GoToStep(8);
        form->Navigation.FindText("A");
        QCOMPARE(Where(form), std::string("step 10"));
        form->Playback.GoToStep(8);
        form->Navigation.FindText("ア");
        QCOMPARE(Where(form), std::string("step 9"));
    }

    // Backwards from between two steps, the step before the position is searched too: a
    // match only it draws is found.
    void findBackwardsFromBetweenSteps() {
        const std::string path =
            TempFile("between.bat",
                     StepsReplay({{"ECHO \\e[2;2HA"},
                                  {"ECHO \\e[3;2Hbar"},
                                  {"ECHO \\e[4;2HFOO"},
                                  {"ECHO \\e[5;2Hx", "ECHO \\e[22;31HTIME: 5", "ECHO \\e[6;2Hy"},
                                  {"ECHO \\e[7;2Hz"}}));
        TForm1* form = MakeForm();
        OpenFile(form, path);
        form->Button2->Click(); // Skip stops on the time line inside step 3
        QCOMPARE(Where(form), std::string("after 2"));
        QVERIFY(form->Playback.Find("FOO", true));
        QCOMPARE(Where(form), std::string("step 2"));
    }

    // Backwards the lines are searched in blocks of 4,096 from the position: a match on the
    // first line of the first block is found.
    void findBackwardsAtTheBlockEdge() {
        std::vector<std::string> filler(4094, "ECHO \\e[4;2Hx");
        const std::string path = TempFile(
            "edge.bat",
            StepsReplay({{"ECHO \\e[2;2HA"}, {"ECHO \\e[3;2HFOO"}, filler, {"ECHO \\e[5;2Hz"}}));
        TForm1* form = MakeForm();
        OpenFile(form, path);
        form->Playback.GoToStep(3);
        // From step 3 the search starts at step 2's pause line; FOO lies 4,096 lines before.
        QCOMPARE(form->Playback.Steps().LineOf(2).Line - 4096, 27);
        QVERIFY(form->Playback.Find("FOO", true));
        QCOMPARE(Where(form), std::string("step 1"));
    }

    // The previous time is the first step of the runs before that read the same: three
    // time lines in a row with one text are one time.
    void previousTimeOverThreeRuns() {
        const std::string path =
            TempFile("runs.bat", StepsReplay({{"ECHO \\e[2;2HA"},
                                              {"ECHO \\e[22;31HTIME: 5"},
                                              {"ECHO \\e[3;2HB"},
                                              {"ECHO \\e[22;31H\\e[33mTIME: 5"},
                                              {"ECHO \\e[22;31HTIME: 5"},
                                              {"ECHO \\e[22;31HTIME: 6"}}));
        TForm1* form = MakeForm();
        OpenFile(form, path);
        form->Playback.GoToStep(5);
        QVERIFY(ShowActive(form));
        QTest::keyClick(WindowOf(*form), Qt::Key_Up);
        QCOMPARE(Where(form), std::string("step 1"));
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 5"));
    }

    // A jump to a step the background work has not reached waits with the window alive:
    // what comes meanwhile is handled before the jump lands. A key that moves nothing lets
    // the jump land; a command that moves the viewer, a second jump or Exit replaces it.
    void windowAnswersWhileAJumpWaits_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("where");
        QTest::newRow("a key for the pace") << "slower"
                                            << "last";
        QTest::newRow("a second jump") << "home"
                                       << "step 0";
        QTest::newRow("Step") << "step"
                              << "step 1";
        QTest::newRow("Exit") << "exit"
                              << "step 0";
    }
    // While a jump waits for the steps, the pointer is busy; once it lands, as before.
    void waitingJumpShowsBusy() {
        TForm1* form = WaitingWindow("busy.bat");
        QVERIFY(form);
        TSteps& steps = form->Playback.Steps();
        std::optional<Qt::CursorShape> during;
        QTimer::singleShot(0, [&] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                during = cursor->shape();
            TStepsProbe::Hold(steps, false);
        });
        QTest::keyClick(WindowOf(*form), Qt::Key_End); // waits, handling the timer's event
        QCOMPARE(during, std::optional<Qt::CursorShape>(Qt::BusyCursor));
        QCOMPARE(form->Playback.Position().Step, steps.Last());
        QVERIFY(!QGuiApplication::overrideCursor());
        TStepsProbe::Hold(steps, false);
    }

    void windowAnswersWhileAJumpWaits() {
        QFETCH(QString, during);
        QFETCH(QString, where);
        // Held until the event came.
        TForm1* form = WaitingWindow("wait.bat");
        QVERIFY(form);
        TSteps& steps = form->Playback.Steps();
        const std::int32_t opening = form->LineIndex;
        bool handled = false;
        std::int32_t lineThen = -1;
        QTimer::singleShot(0, [&] {
            lineThen = form->LineIndex;
            if (during == "slower")
                QTest::keyClick(WindowOf(*form), Qt::Key_Minus);
            else if (during == "home")
                QTest::keyClick(WindowOf(*form), Qt::Key_Home);
            else if (during == "step")
                form->Button1->Click();
            else
                form->Exit1->Click();
            handled = true;
            TStepsProbe::Hold(steps, false);
        });
        QTest::keyClick(WindowOf(*form), Qt::Key_End); // waits, handling the timer's event
        QVERIFY(handled);
        QCOMPARE(lineThen, opening); // the jump had not landed when the event was handled
        if (during == "slower")
            QCOMPARE(form->Playback.PaceRate(), 60);
        QCOMPARE(WindowOf(*form)->isVisible(), during != "exit");
        QCOMPARE(QString::fromStdString(Where(form)),
                 where == "last" ? QString("step %1").arg(steps.Last()) : where);
        TStepsProbe::Hold(steps, false);
    }

    // Closing the window by its frame (the window manager's close, not File > Exit) ends a
    // jump that waits for steps still held, and the window then goes with the steps' work
    // still under way: it is asked to stop, and the form is gone once it has.
    void closingTheWindowEndsAWaitingJump() {
        TForm1* form = WaitingWindow("closing.bat", true);
        QVERIFY(form);
        TSteps& steps = form->Playback.Steps();
        const std::int32_t opening = form->LineIndex;
        bool closed = false;
        QTimer::singleShot(0, [&] { closed = WindowOf(*form)->close(); });
        // Returns only because the window closed: the steps stay held.
        QTest::keyClick(WindowOf(*form), Qt::Key_End);
        QVERIFY(closed);
        QVERIFY(!WindowOf(*form)->isVisible());
        QCOMPARE(form->LineIndex, opening); // the jump never landed
        QVERIFY(!steps.IndexReady() && !TStepsProbe::Complete(steps));
        // Held work wakes when told to stop: destroying the form returns.
        Application->DestroyForms();
        Form1 = nullptr;
    }

    // With no thread to be had, the window counts the steps a slice at a time while it is
    // idle: Open returns once the opening is shown, keys are handled as the count goes on,
    // and jumps land where they land with threads.
    void stepsCountedInSlicesWithoutAThread() {
        const std::string path = TempFile("slices.bat", WaitReplay());
        TForm1* form = MakeForm();
        OpenFile(form, path);
        const int last = form->Playback.Steps().Last();
        const std::vector<int> jumps{12345, last};
        std::vector<TShown> threaded;
        for (int step : jumps) {
            form->Playback.GoToStep(step);
            threaded.push_back(Shown(*form));
        }
        const TShortage noThreads(TShortagePoint::ThreadStart);
        form = MakeForm();
        QVERIFY(ShowActive(form));
        TSteps& steps = form->Playback.Steps();
        OpenFile(form, path);
        QVERIFY(steps.Sliced());
        QCOMPARE(form->LineIndex, std::int32_t(26)); // the opening's pause
        QVERIFY(!steps.IndexReady() && !steps.Complete());
        QCOMPARE(steps.Reachable(), -1);
        QTest::keyClick(WindowOf(*form), Qt::Key_Minus);
        QCOMPARE(form->Playback.PaceRate(), 60);
        QVERIFY(!steps.Complete());
        // The count goes on by itself while the loop of events runs.
        QTRY_VERIFY_WITH_TIMEOUT(steps.Reachable() > 0, 60000);
        QVERIFY(TStepsProbe::Pieces(steps) > 8);
        QTest::keyClick(WindowOf(*form), Qt::Key_End); // waits, counting on
        QCOMPARE(form->Playback.Position().Step, last);
        QVERIFY2(Shown(*form) == threaded.back(), Shown(*form).Differs(threaded.back()).c_str());
        QTRY_VERIFY_WITH_TIMEOUT(steps.Complete(), 60000);
        QCOMPARE(steps.Reachable(), last);
        form->Playback.GoToStep(jumps.front());
        QVERIFY2(Shown(*form) == threaded.front(), Shown(*form).Differs(threaded.front()).c_str());
    }

    // What the find dialog is told: the text, and notes for what cannot be found.
    void findNotes() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("notes.bat", StepsReplay({{"ECHO \\e[2;2HA"},
                                                          {"ECHO \\e[3;2H\x83\x52\x83\x7b"}})));
        THookScope hooks;
        std::vector<std::string> notes, asked;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        hooks.AnswerInput([&](const std::string& caption, const std::string& prompt) {
            asked.push_back(caption + "|" + prompt);
            return std::optional<std::string>("コボ");
        });
        MenuItemOf(*form, "Find1")->Click();
        QCOMPARE(asked, std::vector<std::string>{"検索|探す文字列:"});
        QCOMPARE(Where(form), std::string("step 1"));
        form->Navigation.FindText("😀");
        QCOMPARE(notes, std::vector<std::string>{"「😀」には Shift-JIS で表せない文字があります。"});
        QCOMPARE(Where(form), std::string("step 1"));
        MenuItemOf(*form, "FindNext1")->Click(); // the last text again: none after
        QCOMPARE(notes.back(), std::string("「😀」には Shift-JIS で表せない文字があります。"));
    }

    // The real Find dialog: its 正規表現 box, ticked by a click or by its access key,
    // makes the text a regular expression; Ctrl+Shift+F opens it ticked. A pattern that
    // does not compile is told and asked for again as typed; one that backtracks past
    // ICU's limit is stopped and told.
    void findDialogRegexBox() {
        TForm1* form = MakeForm();
        const std::string backtracks = "ECHO \\e[23;1H\\e[K" + std::string(40, 'a') + "!";
        OpenFile(form, TempFile("regexbox.bat", StepsReplay({{"ECHO \\e[2;2HA"},
                                                             {"ECHO \\e[2;2HFXO"},
                                                             {"ECHO \\e[2;2HF.O"},
                                                             {backtracks}})));
        form->Show();
        WindowOf(*form)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(WindowOf(*form)));
        THookScope hooks;
        std::vector<std::string> notes;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        hooks.AnswerQuestions([](const std::string&) { return false; });
        auto box = [](QDialog* dialog) {
            QCheckBox* check = dialog->findChild<QCheckBox*>();
            if (!check)
                qFatal("the Find dialog has no check box");
            return check;
        };
        // Active, and its text field has the focus: the window a dialog left may take
        // the activation back for a moment on a loaded machine.
        auto ready = [](QDialog* dialog) {
            return QTest::qWaitFor(
                [dialog] {
                    QWidget* focused = QApplication::focusWidget();
                    return QApplication::activeWindow() == dialog &&
                           qobject_cast<QLineEdit*>(focused) && dialog->isAncestorOf(focused);
                },
                PatienceMs);
        };
        auto ok = [](QDialog* dialog) {
            return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        };
        // Each dialog the keys open in turn goes to the next check, then is closed.
        auto dialogs = [&](const char* key, std::vector<std::function<void(QDialog*)>> checks) {
            std::size_t handled = 0;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog || dialog->property("checked").toBool())
                    return;
                dialog->setProperty("checked", true);
                if (handled < checks.size())
                    checks[handled](dialog);
                ++handled;
                if (dialog->isVisible())
                    dialog->reject();
            });
            poll.start();
            // The keys are the active window's: the one a dialog left is again, in a moment.
            WindowOf(*form)->activateWindow();
            if (!QTest::qWaitForWindowActive(WindowOf(*form), PatienceMs))
                return std::size_t(0);
            const QKeySequence sequence = QKeySequence::fromString(key);
            QTest::keyClick(WindowOf(*form), sequence[0].key(), sequence[0].keyboardModifiers());
            return handled;
        };
        // Plain text at first: the dot is a dot.
        QCOMPARE(dialogs("Ctrl+F", {[&](QDialog* dialog) {
                             QVERIFY(ready(dialog));
                             QCOMPARE(dialog->windowTitle(), QString("検索"));
                             QVERIFY(dialog->findChild<QLabel*>()->text() == "探す文字列:");
                             QVERIFY(!box(dialog)->isChecked());
                             QTest::keyClicks(QApplication::focusWidget(), "F.O");
                             QTest::mouseClick(ok(dialog), Qt::LeftButton);
                         }}),
                 std::size_t(1));
        QCOMPARE(Where(form), std::string("step 2"));
        // Ticked by a click, the same text is a pattern: from the start, FXO matches.
        form->Playback.GoToStep(0);
        QCOMPARE(dialogs("Ctrl+F", {[&](QDialog* dialog) {
                             QVERIFY(ready(dialog));
                             QCOMPARE(static_cast<QLineEdit*>(QApplication::focusWidget())->text(),
                                      QString("F.O"));
                             // On its indicator, at the box's left: the row is wider.
                             QTest::mouseClick(
                                 box(dialog), Qt::LeftButton, {},
                                 QPoint(box(dialog)->height() / 2, box(dialog)->height() / 2));
                             QVERIFY(box(dialog)->isChecked());
                             QTest::mouseClick(ok(dialog), Qt::LeftButton);
                         }}),
                 std::size_t(1));
        QCOMPARE(Where(form), std::string("step 1"));
        // Ctrl+Shift+F opens it ticked; its access key clears it, the focus staying in
        // the text, and Return finds the text as it is.
        form->Playback.GoToStep(0);
        QCOMPARE(dialogs("Ctrl+Shift+F", {[&](QDialog* dialog) {
                             QVERIFY(ready(dialog));
                             QVERIFY(box(dialog)->isChecked());
                             QWidget* typing = QApplication::focusWidget();
                             QTest::keyClick(dialog, Qt::Key_R, Qt::AltModifier);
                             QVERIFY(!box(dialog)->isChecked());
                             QCOMPARE(QApplication::focusWidget(), typing);
                             QTest::keyClick(typing, Qt::Key_Return);
                         }}),
                 std::size_t(1));
        QCOMPARE(Where(form), std::string("step 2"));
        // A pattern that does not compile: told, and the dialog again as it was typed.
        notes.clear();
        QCOMPARE(dialogs("Ctrl+Shift+F",
                         {[&](QDialog* dialog) {
                              QVERIFY(ready(dialog));
                              auto* typing = static_cast<QLineEdit*>(QApplication::focusWidget());
                              typing->selectAll();
                              QTest::keyClicks(typing, "F(");
                              QTest::mouseClick(ok(dialog), Qt::LeftButton);
                          },
                          [&](QDialog* dialog) {
                              QVERIFY(ready(dialog));
                              QCOMPARE(static_cast<QLineEdit*>(QApplication::focusWidget())->text(),
                                       QString("F("));
                              QVERIFY(box(dialog)->isChecked());
                          }}),
                 std::size_t(2));
        QCOMPARE(notes.size(), std::size_t(1));
        QVERIFY2(notes[0].rfind("正規表現が正しくありません (末尾)", 0) == 0, notes[0].c_str());
        QCOMPARE(Where(form), std::string("step 2"));
        // A pattern that backtracks past the limit is stopped and told; nothing moves.
        notes.clear();
        QCOMPARE(dialogs("Ctrl+Shift+F", {[&](QDialog* dialog) {
                             QVERIFY(ready(dialog));
                             auto* typing = static_cast<QLineEdit*>(QApplication::focusWidget());
                             typing->selectAll();
                             QTest::keyClicks(typing, "(a+)+$");
                             QTest::keyClick(typing, Qt::Key_Return);
                         }}),
                 std::size_t(1));
        QCOMPARE(notes,
                 std::vector<std::string>{
                     "正規表現「(a+)+$」は処理に時間がかかりすぎるため、検索を止めました。"});
        QCOMPARE(Where(form), std::string("step 2"));
    }

    // Typed text becomes the bytes the replays hold: JIS forms of a few characters as
    // their CP932 forms, what Shift-JIS cannot hold nothing.
    void shiftJisOfTypedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes"); // hex; "-" for none
        QTest::newRow("kana") << "コボルド" << QByteArray("8352837b838b8368");
        QTest::newRow("ASCII") << "A" << QByteArray("41");
        QTest::newRow("wave dash, JIS form") << "〜" << QByteArray("8160");
        QTest::newRow("wave dash, CP932 form") << "～" << QByteArray("8160");
        QTest::newRow("minus, JIS form") << "−" << QByteArray("817c");
        QTest::newRow("double bar, JIS form") << "‖" << QByteArray("8161");
        QTest::newRow("NEC circled one") << "①" << QByteArray("8740");
        QTest::newRow("emoji") << "😀" << QByteArray("-");
        QTest::newRow("Latin with accent") << "é" << QByteArray("-");
    }
    void shiftJisOfTypedText() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        const std::optional<std::string> got = ToShiftJisExactly(typed.toStdString());
        QCOMPARE(got ? QByteArray::fromStdString(*got).toHex() : QByteArray("-"), bytes);
    }

    // Go to: the dialog shows where the viewer stands and takes a step or a time.
    void goToDialog() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("goto.bat", StepsReplay(TimedSteps({0, 0, 5, 5, 9, 9}))));
        form->Playback.GoToStep(3);
        THookScope hooks;
        std::vector<std::string> shown;
        std::optional<TGoToChoice> answer = TGoToChoice{false, 1};
        hooks.Answer<TGoToDialog>([&](TGoToDialog& dialog) {
            shown.push_back(dialog.Info + "|" + std::to_string(dialog.Step) + "|" +
                            std::to_string(dialog.Time));
            if (answer)
                dialog.Choice = *answer;
            return answer.has_value();
        });
        MenuItemOf(*form, "GoTo1")->Click();
        QCOMPARE(shown, std::vector<std::string>{"ステップ 3 / 5\n時間: TIME: 5|3|5"});
        QCOMPARE(Where(form), std::string("step 1"));
        answer = TGoToChoice{true, 6};
        MenuItemOf(*form, "GoTo1")->Click();
        QCOMPARE(Where(form), std::string("step 4"));
        answer.reset(); // cancelled
        MenuItemOf(*form, "GoTo1")->Click();
        QCOMPARE(Where(form), std::string("step 4"));
    }

    // The real Go to dialog: what is typed right after choosing by a mnemonic goes into
    // the field, every character of it.
    void goToTypedAtOnce() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("typed.bat", StepsReplay(TimedSteps({0, 0, 5, 5, 9, 9, 12}))));
        form->Playback.GoToStep(1);
        // Active before the dialog opens: an activation of the window still on its way
        // would take the keys from the dialog.
        QVERIFY(ShowActive(form));
        QVERIFY(WithModal<QDialog>([&] { MenuItemOf(*form, "GoTo1")->Click(); },
                                   [&](QDialog* dialog) {
                                       // The mnemonics are the active window's.
                                       QVERIFY(QTest::qWaitForWindowActive(dialog, PatienceMs));
                                       QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
                                       QWidget* typing = QApplication::focusWidget();
                                       QCOMPARE(typing, dialog->findChild<QWidget*>("Value"));
                                       QTest::keyClicks(typing, "9");
                                       QTest::keyClick(typing, Qt::Key_Return);
                                   }));
        QCOMPARE(Where(form), std::string("step 4")); // the first step showing time 9
        QVERIFY(WithModal<QDialog>([&] { MenuItemOf(*form, "GoTo1")->Click(); },
                                   [&](QDialog* dialog) {
                                       // The mnemonics are the active window's.
                                       QVERIFY(QTest::qWaitForWindowActive(dialog, PatienceMs));
                                       QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
                                       QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
                                       QWidget* typing = QApplication::focusWidget();
                                       QTest::keyClicks(typing, "12");
                                       QTest::keyClick(typing, Qt::Key_Return);
                                   }));
        QCOMPARE(Where(form), std::string("step 6")); // step 12 is past the last
    }

    // Past the last match F3 offers to go on from the first step, Shift+F3 past the first
    // from the last; a text found nowhere is not found, with no offer.
    void findGoesOnFromTheOtherEnd() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("wrap.bat", StepsReplay({{"ECHO \\e[2;2HA"},
                                                         {"ECHO \\e[2;2HFOO"},
                                                         {"ECHO \\e[2;2HB"},
                                                         {"ECHO \\e[3;2HFOO"},
                                                         {"ECHO \\e[2;2HC"}})));
        THookScope hooks;
        std::vector<std::string> asked, notes;
        bool yes = false;
        hooks.AnswerQuestions([&](const std::string& question) {
            asked.push_back(question);
            return yes;
        });
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        QVERIFY(form->Navigation.FindText("FOO") == TFindResult::Found);
        QCOMPARE(Where(form), std::string("step 1"));
        QVERIFY(form->Navigation.FindAgain(false) == TFindResult::Found);
        QCOMPARE(Where(form), std::string("step 3"));
        // Declined: stays.
        QVERIFY(form->Navigation.FindAgain(false) == TFindResult::NoMatch);
        QCOMPARE(Where(form), std::string("step 3"));
        QCOMPARE(asked, std::vector<std::string>{
                            "「FOO」はこの先には見つかりません。最初のステップから探しますか?"});
        // Accepted: from the first step.
        yes = true;
        MenuItemOf(*form, "FindNext1")->Click();
        QCOMPARE(Where(form), std::string("step 1"));
        // Backwards past the first: from the last.
        MenuItemOf(*form, "FindPrevious1")->Click();
        QCOMPARE(Where(form), std::string("step 3"));
        QCOMPARE(asked.back(),
                 std::string("「FOO」はこの前には見つかりません。最後のステップから探しますか?"));
        QCOMPARE(asked.size(), std::size_t(3));
        QVERIFY(notes.empty());
        // Nowhere at all.
        QVERIFY(form->Navigation.FindText("ZZZ") == TFindResult::NoMatch);
        QVERIFY(form->Navigation.FindText("😀") == TFindResult::NotSearched);
        notes.pop_back();
        QCOMPARE(notes, std::vector<std::string>{"「ZZZ」は見つかりません。"});
        QCOMPARE(asked.size(), std::size_t(3));
        QCOMPARE(Where(form), std::string("step 3"));
        // Another replay opened while the question is asked is not moved to a step the
        // search found in the one before.
        const std::string other =
            TempFile("other.bat", StepsReplay({{"ECHO \\e[2;2HX"}, {"ECHO \\e[2;2HY"}}));
        hooks.AnswerQuestions([&](const std::string&) {
            OpenFile(form, other);
            return true;
        });
        QVERIFY(form->Navigation.FindText("FOO") == TFindResult::NoMatch);
        QCOMPARE(form->BatchFileName, other);
        QCOMPARE(Where(form), std::string("step 0"));
    }

    // Every key of the table reaches its command, from anywhere in the window; Space and
    // Enter still press the focused button, and Tab moves on.
    void keys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("where"); // from step 5 of 10
        QTest::newRow("Right") << "Right"
                               << "step 6";
        QTest::newRow(".") << "."
                           << "step 6";
        QTest::newRow("Left") << "Left"
                              << "step 4";
        QTest::newRow(",") << ","
                           << "step 4";
        QTest::newRow("Down") << "Down"
                              << "after 5";
        QTest::newRow("Up") << "Up"
                            << "step 4";
        QTest::newRow("PgDown") << "PgDown"
                                << "step 10";
        QTest::newRow("PgUp") << "PgUp"
                              << "step 0";
        QTest::newRow("Home") << "Home"
                              << "step 0";
        QTest::newRow("End") << "End"
                             << "step 10";
        QTest::newRow("3") << "3"
                           << "step 3";
        QTest::newRow("9") << "9"
                           << "step 9";
        QTest::newRow("R") << "R"
                           << "step 0";
        QTest::newRow("F5") << "F5"
                            << "step 0";
        QTest::newRow("A") << "A"
                           << "step 10"; // Auto stops on the last step, showing it
        QTest::newRow("Space on Step") << "Space"
                                       << "step 6";
        QTest::newRow("Enter on Step") << "Return"
                                       << "step 6";
        QTest::newRow("Tab") << "Tab"
                             << "step 5";
    }
    void keys() {
        QFETCH(QString, key);
        std::vector<int> times;
        for (int k = 0; k <= 10; ++k)
            times.push_back(k);
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("keys.bat", StepsReplay(TimedSteps(times))));
        form->Playback.GoToStep(5);
        QVERIFY(ShowActive(form));
        WidgetOf(*form->Button1)->setFocus(Qt::TabFocusReason);
        const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
        QTest::keyClick(QApplication::focusWidget(), sequence[0].key(),
                        sequence[0].keyboardModifiers());
        QTEST(QString::fromStdString(Where(form)), "where");
    }

    // Auto at a pace on the real window: it waits between steps handling events, and
    // what comes during a wait acts at once: a second press stops it after one more step,
    // Exit ends it where it stands.
    void pacedAutoOnTheWindow() {
        const std::string path =
            TempFile("paced.bat", StepsReplay(TimedSteps({0, 1, 2, 3, 4, 5, 6, 7})));
        for (const char* during : {"auto", "exit"}) {
            TForm1* form = MakeForm();
            OpenFile(form, path);
            form->Playback.Slower(); // 60 steps a second
            form->Show();
            QTimer::singleShot(30, [form, during] {
                if (std::string(during) == "auto")
                    form->Button3->Click();
                else
                    form->Exit1->Click();
            });
            QElapsedTimer clock;
            clock.start();
            form->Button3->Click();
            QCOMPARE(form->AutoPlay, 0);
            QVERIFY(form->Finished == 0);
            // Two waits of a sixtieth of a second at least before the timer came.
            QVERIFY(clock.elapsed() >= 30);
            if (std::string(during) == "exit")
                QVERIFY(!WindowOf(*form)->isVisible());
        }
    }

    // The pace keys, and 0 for the first step.
    void paceKeys() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("pacekeys.bat", StepsReplay(TimedSteps({0, 1, 2}))));
        form->Playback.GoToStep(2);
        QVERIFY(ShowActive(form));
        std::vector<int> rates;
        for (Qt::Key key : {Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Minus}) {
            QTest::keyClick(WindowOf(*form), key);
            rates.push_back(form->Playback.PaceRate());
        }
        QTest::keyClick(WindowOf(*form), Qt::Key_Plus, Qt::KeypadModifier);
        rates.push_back(form->Playback.PaceRate());
        QCOMPARE(rates, (std::vector<int>{60, 30, 60, 30, 60}));
        QTest::keyClick(WindowOf(*form), Qt::Key_0);
        QCOMPARE(Where(form), std::string("step 0"));
    }

    // The keys that open something: the dialogs, the list of keys, Open and Exit.
    void keysThatAsk() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("ask.bat", StepsReplay(TimedSteps({0, 1, 2}))));
        QVERIFY(ShowActive(form));
        THookScope hooks;
        std::vector<std::string> seen;
        hooks.Answer<TGoToDialog>([&](TGoToDialog&) {
            seen.push_back("goto");
            return false;
        });
        hooks.AnswerInput([&](const std::string& caption, const std::string&) {
            seen.push_back(caption);
            return std::optional<std::string>();
        });
        hooks.CatchMessages(
            [&](const std::string& note) { seen.push_back(note.substr(0, note.find('\t'))); });
        hooks.AnswerOpenDialog([&](const TOpenDialog&) {
            seen.push_back("open");
            return std::optional<std::string>();
        });
        for (const char* key : {"Ctrl+G", "Ctrl+F", "/", "F3", "Shift+F3", "F1", "Ctrl+O"}) {
            const QKeySequence sequence = QKeySequence::fromString(key);
            QTest::keyClick(WindowOf(*form), sequence[0].key(), sequence[0].keyboardModifiers());
        }
        std::string all;
        for (const std::string& one : seen)
            all += one + "|";
        QCOMPARE(QString::fromStdString(all), QString("goto|検索|検索|検索|検索|進む ▼|open|"));
        QTest::keyClick(WindowOf(*form), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!WindowOf(*form)->isVisible());
    }

    // A user finds every command without the README: the panes' context menu lists each
    // with its keys, the list of keys holds the same, and the buttons and the time label
    // say what they do.
    void commandsCanBeFound() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("found.bat", StepsReplay(TimedSteps({0, 7, 7}))));
        form->Playback.GoToStep(2);
        const std::string list = form->KeyList();
        for (int i = 0; i < ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Count(); ++i) {
            const TMenuItem* item = ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Item(i);
            if (item->Caption() == "-")
                continue;
            // A menu of its own (the positions, the paces) has its keys on its entries.
            if (item->Count() == 0)
                QVERIFY2(!item->ShortCutTexts().empty(), item->Name.c_str());
            std::string caption = item->Caption();
            caption = caption.substr(0, caption.find('('));
            QVERIFY2(list.find(caption) != std::string::npos, caption.c_str());
        }
        for (int tenth = 0; tenth < 10; ++tenth)
            QCOMPARE(MenuItemOf(*form, "Percent" + std::to_string(tenth))->ShortCutTexts().size(),
                     std::size_t(1));
        for (TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
            QVERIFY(!WidgetOf(*button)->toolTip().isEmpty());
        QCOMPARE(form->Label1->OnHint(), std::string("ステップ 2 / 2\nTIME: 7"));
        QVERIFY(form->Button3->OnHint().find("最速") != std::string::npos);
        // A right click on a pane opens the menu.
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* map = WidgetOf(*form->Image1);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                                map->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(map, &click);
        QTRY_VERIFY(MenuOf(*ComponentOf<TPopupMenu>(*form, "PopupMenu1"))->isVisible());
        MenuOf(*ComponentOf<TPopupMenu>(*form, "PopupMenu1"))->hide();
    }

    // A replay long enough for the snapshots to be made, thinned out and placed by lines
    // as well as steps: jumps while they are being made and after give the step played.
    void jumpsOverSnapshots() {
        std::mt19937 random(7);
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM\r\n";
        const char* const texts[] = {"@", "k", "$", "\x83\x52\x83\x7b", "#", "."};
        for (int step = 0; step < 4000; ++step) {
            // Now and then a step of many lines, so that lines place snapshots too.
            const int lines = step % 997 == 500 ? 6000 : 1 + int(random() % 4);
            for (int line = 0; line < lines; ++line)
                replay += "ECHO \x1b[" + std::to_string(2 + random() % 20) + ";" +
                          std::to_string(2 + random() % 39) + "H\x1b[3" +
                          std::to_string(random() % 8) + "m" + texts[random() % 6] + "\r\n";
            if (step % 9 == 0)
                replay += "ECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\n";
            replay += "ECHO \x1b[" + std::to_string(3 + step % 18) + ";44H\x1b[K" +
                      std::to_string(step) + "\r\nPAUSE\r\n";
        }
        replay += "ECHO \x1b[23;1H\r\n";
        const std::string path = TempFile("snapshots.bat", replay);
        std::set<int> sampled{0, 1, 63, 64, 65, 3999, 4000};
        while (sampled.size() < 60)
            sampled.insert(int(random() % 4001));

        TForm1* form = MakeForm();
        OpenFile(form, path);
        std::map<int, TShown> played;
        for (int step = 0;; ++step) {
            if (sampled.count(step))
                played.emplace(step, Shown(*form));
            if (form->Finished == 1)
                break;
            form->Button1->Click();
        }
        QCOMPARE(int(played.size()), int(sampled.size()));
        for (int round = 0; round < 2; ++round) {
            // The same Open from the same cursor, then the jumps: while the snapshots are
            // still being made, then once they all are.
            form->Renderer.State.CursorX = form->Renderer.State.CursorY = 0;
            form->Renderer.State.Colors = TColorPair{};
            form->SideColumn = 0;
            OpenFile(form, path);
            if (round == 1)
                QTRY_VERIFY_WITH_TIMEOUT(TStepsProbe::Complete(form->Playback.Steps()), 60000);
            for (const auto& [step, shown] : played) {
                form->Playback.GoToStep(step);
                QVERIFY2(Shown(*form) == shown,
                         qPrintable(QString("round %1, step %2: %3")
                                        .arg(round)
                                        .arg(step)
                                        .arg(QString::fromStdString(Shown(*form).Differs(shown)))));
            }
        }
        TSteps& steps = form->Playback.Steps();
        QVERIFY(TStepsProbe::Complete(steps));
        QVERIFY2(TStepsProbe::SnapshotCount(steps) > 4, "snapshots were made");
        QVERIFY2(TStepsProbe::Interval(steps) > 64, "and thinned out");
        QVERIFY(double(TStepsProbe::Bytes(steps)) <= TSteps::MemoryShare * double(replay.size()));
    }

    // The property, over random replays: any step jumped to from anywhere is the step
    // played, and what follows is the same.
    void jumpIsThePlayedStep() {
        std::mt19937 random(20261220);
        TForm1* form = MakeForm();
        // The small replays cut into pieces with snapshots close together, as the large
        // ones are: the jumps land on steps of joined pieces.
        TStepsProbe::Cut(form->Playback.Steps(), 4, 1, 2, 6, 1e4);
        for (int replay = 0; replay < 60; ++replay) {
            const std::string path =
                TempFile("random" + std::to_string(replay) + ".bat", RandomReplay(random, 30));
            for (int jump = 0; jump < 6; ++jump) {
                // Open does not reset the cursor: each run starts from the same one.
                const TRenderState before = form->Renderer.State;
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
                form->Renderer.State.CursorX = before.CursorX;
                form->Renderer.State.CursorY = before.CursorY;
                form->Renderer.State.Colors = before.Colors;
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
