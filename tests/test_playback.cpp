// Playback: the line classes, the time label's text, and the commands as one table of
// scripts on a recording view (every effect on the world, in order, and the state left);
// then a few whole runs through the real window's buttons and menu.
#include "support/RecordingView.h"
#include "support/TestSupport.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "playback/Replay.h"

#include <QFile>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(std::string)

namespace {

const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Yellow = qRgb(255, 255, 0);

std::string Fixture(const std::string& name) { return FixturePath("playback/" + name); }

// A replay file: 25 header lines, then the given lines ("\e" standing for the escape
// byte), joined with CR LF.
std::string ReplayFile(const std::string& name, const QStringList& lines) {
    std::string bytes;
    for (int i = 0; i < 25; ++i)
        bytes += "REM header " + std::to_string(i) + "\r\n";
    for (const QString& line : lines)
        bytes += line.toStdString() + "\r\n";
    std::size_t at;
    while ((at = bytes.find("\\e")) != std::string::npos)
        bytes.replace(at, 2, "\x1b");
    return TempFile(name, bytes);
}

// The events of a first Open: the dialog, the reset, the four buttons on.
const QStringList Opened = {"dialog", "reset", "time TIME: 0", "+step",
                            "+skip",  "+auto", "+restart"};

QStringList Strings(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    return list;
}

// The main window as a user sees it: shown and exposed.
TForm1* ShownForm() {
    TForm1* form = MakeForm();
    form->Show();
    if (!QTest::qWaitForWindowExposed(WindowOf(*form)))
        qWarning("the main window was not exposed");
    return form;
}

void Press(TButton* button) { QTest::mouseClick(WidgetOf(*button), Qt::LeftButton); }

// File > Open through the menu, the dialog answering path.
void Open(TForm1* form, const std::string& path) {
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    ActionOf(*form->R1)->trigger();
}

std::string Buttons(const TForm1* form) {
    std::string states;
    for (const TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
        states += button->Enabled() ? '1' : '0';
    return states;
}

QRect Cell(int column, int row, int cells = 1) {
    return QRect(column * 8, row * 16, cells * 8, 16);
}

// True when the colour occurs in the map cell: a glyph drawn there in that colour.
bool MapHas(const TForm1* form, int column, int row, QRgb color) {
    std::vector<QRgb> colors = ColorsIn(PictureOf(*form->Image1), Cell(column, row));
    return std::find(colors.begin(), colors.end(), color | 0xFF000000u) != colors.end();
}

bool MapBlank(const TForm1* form, int column, int row, int cells = 1) {
    return AllPixels(PictureOf(*form->Image1), Cell(column, row, cells), Black);
}

bool MessagePaneBlank(const TForm1* form) {
    return AllPixels(PictureOf(*form->Image4), QRect(0, 0, 633, 33), Black);
}

// The two TextOuts of a message-area clear, as the trace shows them.
std::vector<std::string> MessageClear() {
    std::string blanks;
    for (int i = 0; i < 40; ++i)
        blanks += "\x81\x40";
    return {TextEvent("Image4", 0, 0, clWhite, clBlack, blanks),
            TextEvent("Image4", 0, 16, clWhite, clBlack, blanks)};
}

} // namespace

class PlaybackTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }

    void lineClasses_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("end");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("boundary");
        QTest::newRow("PAUSE") << QByteArray("PAUSE") << true << false << false << false;
        QTest::newRow("ECHO PAUSE") << QByteArray("ECHO PAUSE") << true << false << false << false;
        QTest::newRow("lower-case pause")
            << QByteArray("pause") << false << false << false << false;
        QTest::newRow("end line") << QByteArray("ECHO \x1b[23;1H") << false << true << false
                                  << false;
        QTest::newRow("end line, trailing blank")
            << QByteArray("ECHO \x1b[23;1H ") << false << false << false << false;
        QTest::newRow("end line, lower-case echo")
            << QByteArray("echo \x1b[23;1H") << false << false << false << false;
        QTest::newRow("time line")
            << QByteArray("ECHO \x1b[22;31HTIME: 5") << false << false << true << true;
        QTest::newRow("time line after @")
            << QByteArray("@ECHO \x1b[22;31HTIME: 5") << false << false << true << true;
        QTest::newRow("boundary, no time line")
            << QByteArray("ECHO \x1b[6;2HU\x1b[22;31H") << false << false << false << true;
        QTest::newRow("column 32 is no boundary")
            << QByteArray("ECHO \x1b[22;32HTIME") << false << false << false << false;
        QTest::newRow("pause on the time field")
            << QByteArray("ECHO \x1b[22;31HPAUSE") << true << false << true << true;
    }
    void lineClasses() {
        QFETCH(QByteArray, line);
        QFETCH(bool, pause);
        QFETCH(bool, end);
        QFETCH(bool, time);
        QFETCH(bool, boundary);
        std::string_view bytes(line.constData(), std::size_t(line.size()));
        QCOMPARE(IsPauseLine(bytes), pause);
        QCOMPARE(IsEndLine(bytes), end);
        QCOMPARE(IsTimeLine(bytes), time);
        QCOMPARE(IsTimeBoundary(bytes), boundary);
    }

    void takeTimeText_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("ECHO \x1b[22;31HTIME: 12") << QByteArray("TIME: 12");
        QTest::newRow("colour first")
            << QByteArray("ECHO \x1b[22;31H\x1b[33mTIME: 12") << QByteArray("TIME: 12");
        QTest::newRow("m in the text") << QByteArray("ECHO \x1b[22;31Htime 7") << QByteArray("e 7");
        QTest::newRow("only the first m after H")
            << QByteArray("ECHO \x1b[22;31H\x1b[33mTIME: 3\x1b[m") << QByteArray("TIME: 3\x1b[m");
        QTest::newRow("m before the escape counts")
            << QByteArray("mECHO \x1b[22;31HTIME: 5") << QByteArray("");
        QTest::newRow("m right after H")
            << QByteArray("ECHO \x1b[22;31HmTIME: 5") << QByteArray("");
        QTest::newRow("leading m skipped")
            << QByteArray("ECHO \x1b[22;31HmmTIME: 5m9") << QByteArray("9");
        QTest::newRow("nothing after H") << QByteArray("ECHO \x1b[22;31H") << QByteArray("");
        QTest::newRow("nothing after m")
            << QByteArray("ECHO \x1b[22;31H\x1b[33m") << QByteArray("");
        QTest::newRow("no escape") << QByteArray("TIME: 5") << QByteArray("");
        QTest::newRow("escapes in a row")
            << QByteArray("ECHO \x1b\x1b[22;31HTIME: 5") << QByteArray("TIME: 5");
        QTest::newRow("H right after H")
            << QByteArray("ECHO \x1b[22;31HHOUR 2") << QByteArray("HOUR 2");
        QTest::newRow("Shift-JIS text") << QByteArray("ECHO \x1b[22;31H\x8c\x6f\x89\xdf 12")
                                        << QByteArray("\x8c\x6f\x89\xdf 12");
        QTest::newRow("at most 131 bytes")
            << QByteArray("ECHO \x1b[22;31H" + QByteArray(200, 'x')) << QByteArray(131, 'x');
    }
    void takeTimeText() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, text);
        std::string got =
            TakeTimeText(std::string_view(line.constData(), std::size_t(line.size())));
        QCOMPARE(QByteArray::fromStdString(got), text);
    }

    // Each row: the replay after its 25 header lines, a script of actions ("open" opens
    // that replay), every event in order ("OPENED" for the seven of a first Open), and the
    // state left.
    void commands_data() {
        QTest::addColumn<QStringList>("replay");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("state");
        auto row = [](const char* name, const QStringList& replay, const QString& script,
                      const QStringList& events, const QString& state) {
            QTest::newRow(name) << replay << script << events << state;
        };
        const QStringList twoPauses = {"ECHO \\e[2;2HA", "ECHO \\e[23;1H\\e[Kopening",
                                       "PAUSE",          "ECHO \\e[3;2HB",
                                       "PAUSE",          "PAUSE",
                                       "ECHO \\e[4;2HC", "PAUSE",
                                       "ECHO \\e[5;2HD", "ECHO \\e[23;1H"};
        const QStringList end = {"ECHO \\e[2;2HA", "PAUSE", "ECHO \\e[3;2HB", "ECHO \\e[23;1H",
                                 "ECHO \\e[4;2HNEVER"};
        const QStringList six = {"ECHO \\e[2;2HA", "PAUSE",          "ECHO \\e[3;2HB",
                                 "PAUSE",          "ECHO \\e[4;2HC", "PAUSE",
                                 "ECHO \\e[5;2HD", "PAUSE",          "ECHO \\e[23;1H"};

        // Nothing to do before the first Open: the buttons are off and the list empty.
        row("nothing before the first open", twoPauses, "step skip auto restart", {},
            "line 0 finished 0 attr 0 auto 0 buttons 0000 time TIME: 0");
        // The header is never played: its PAUSE and time lines stay unseen.
        row("open plays the opening", twoPauses, "open",
            {"OPENED", "render ECHO \\e[2;2HA", "render ECHO \\e[23;1H\\e[Kopening"},
            "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        row("open cancelled changes nothing", {"PAUSE", "ECHO \\e[3;2HB", "PAUSE"},
            "open step cancel", {"OPENED", "clear", "render ECHO \\e[3;2HB", "dialog"},
            "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        // The opening renders a time line like any other: the label keeps "TIME: 0".
        row("time line in the opening is drawn", {"ECHO \\e[22;31HTIME: 5\\e[2;2HA", "PAUSE"},
            "open", {"OPENED", "render ECHO \\e[22;31HTIME: 5\\e[2;2HA"},
            "line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        row("step stops at each of two pauses", twoPauses, "open step step step",
            {"OPENED", "render ECHO \\e[2;2HA", "render ECHO \\e[23;1H\\e[Kopening", "clear",
             "render ECHO \\e[3;2HB", "clear", "clear", "render ECHO \\e[4;2HC"},
            "line 32 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        // Auto takes the second pause of a pair as an ordinary line: one wait for both.
        row("auto takes two pauses as one",
            {"PAUSE", "ECHO \\e[3;2HB", "PAUSE", "PAUSE", "ECHO \\e[4;2HC", "PAUSE",
             "ECHO \\e[23;1H"},
            "open auto",
            {"OPENED", "clear", "-step", "-skip", "-restart", "render ECHO \\e[3;2HB", "pause",
             "clear", "render PAUSE", "render ECHO \\e[4;2HC", "pause", "clear"},
            "line 31 finished 1 attr 0 auto 1 buttons 0010 time TIME: 0");
        // Meeting the end line changes no button; the next press only blanks the message
        // pane and turns the playback buttons off (Auto's turns Restart back on).
        row("step meets the end line", end, "open step step",
            {"OPENED", "render ECHO \\e[2;2HA", "clear", "render ECHO \\e[3;2HB", "clear", "-step",
             "-skip", "-auto"},
            "line 29 finished 1 attr 0 auto 0 buttons 0001 time TIME: 0");
        row("skip meets the end line", end, "open skip skip",
            {"OPENED", "render ECHO \\e[2;2HA", "clear", "render ECHO \\e[3;2HB", "clear", "-step",
             "-skip", "-auto"},
            "line 29 finished 1 attr 0 auto 0 buttons 0001 time TIME: 0");
        row("auto meets the end line", end, "open auto auto",
            {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
             "render ECHO \\e[3;2HB", "clear", "-auto", "+restart"},
            "line 29 finished 1 attr 0 auto 1 buttons 0001 time TIME: 0");
        // A time line sets the label and is neither drawn nor applied.
        row("step sets the time",
            {"PAUSE", "ECHO \\e[22;31H\\e[32mTIME: 7", "ECHO \\e[3;2HW", "PAUSE"}, "open step",
            {"OPENED", "clear", "time TIME: 7", "render ECHO \\e[3;2HW"},
            "line 28 finished 0 attr 0 auto 0 buttons 1111 time TIME: 7");
        // Skip blanks the message pane and resets the colours at each pause it passes,
        // renders the pause lines (drawing what they hold), and stops on the time line.
        row("skip passes pauses to the time line",
            {"PAUSE", "ECHO \\e[3;2H\\e[33mY", "PAUSE", "ECHO \\e[3;2HB PAUSE", "ECHO \\e[4;2HW",
             "ECHO \\e[22;31HTIME: 12", "ECHO \\e[5;2HV", "PAUSE"},
            "open skip",
            {"OPENED", "clear", "render ECHO \\e[3;2H\\e[33mY", "clear", "render PAUSE", "clear",
             "render ECHO \\e[3;2HB PAUSE", "render ECHO \\e[4;2HW", "time TIME: 12"},
            "line 30 finished 0 attr 0 auto 0 buttons 1111 time TIME: 12");
        // From a time line Skip moves past it first; a boundary that is no time line
        // stops it unrendered, with the label as it was.
        row("skip from a time line to a boundary",
            {"PAUSE", "ECHO \\e[22;31HTIME: 12", "ECHO \\e[5;2HV", "ECHO \\e[6;2HU\\e[22;31H",
             "ECHO \\e[22;31HTIME: 20", "PAUSE"},
            "open skip skip skip",
            {"OPENED", "clear", "time TIME: 12", "clear", "render ECHO \\e[5;2HV", "clear",
             "time TIME: 20"},
            "line 29 finished 0 attr 0 auto 0 buttons 1111 time TIME: 20");
        // The second press runs inside the first one's pause and plays exactly one more
        // step; both stop there.
        row("auto pressed twice", six, "open auto ^auto",
            {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
             "render ECHO \\e[3;2HB", "pause", "clear", "+step", "+skip", "+restart",
             "render ECHO \\e[4;2HC", "pause"},
            "line 30 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        // What Exit does: the running auto-play returns at the pause it came in.
        row("auto stopped from outside", six, "open auto ^stop",
            {"OPENED", "render ECHO \\e[2;2HA", "clear", "-step", "-skip", "-restart",
             "render ECHO \\e[3;2HB", "pause"},
            "line 28 finished 0 attr 0 auto 0 buttons 0010 time TIME: 0");
        // Reading past the last line stops the command with the index.
        row("step past the last line", {"PAUSE", "ECHO \\e[3;2HB"}, "open step",
            {"OPENED", "clear", "render ECHO \\e[3;2HB",
             "error リストのインデックスが範囲を超えています (27)"},
            "line 27 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
        row("auto past the last line", {"PAUSE", "ECHO \\e[3;2HB"}, "open auto",
            {"OPENED", "clear", "-step", "-skip", "-restart", "render ECHO \\e[3;2HB",
             "error リストのインデックスが範囲を超えています (27)"},
            "line 27 finished 0 attr 0 auto 1 buttons 0010 time TIME: 0");
        row("no pause after line 25", {"ECHO \\e[2;2HA"}, "open",
            {"OPENED", "render ECHO \\e[2;2HA",
             "error リストのインデックスが範囲を超えています (26)"},
            "line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0");
    }
    void commands() {
        QFETCH(QStringList, replay);
        QFETCH(QString, script);
        QFETCH(QStringList, events);
        QFETCH(QString, state);
        const QString path = QString::fromStdString(ReplayFile("commands.bat", replay));
        QStringList actions = script.split(' ', Qt::SkipEmptyParts);
        for (QString& action : actions)
            if (action == "open")
                action = "open=" + path;
        QStringList expected;
        for (const QString& event : events)
            expected << (event == "OPENED" ? Opened : QStringList{event});
        TRecordedPlayback playback;
        playback.Run(actions.join(' ').toStdString());
        QVERIFY2(Strings(playback.View.Events) == expected,
                 qPrintable("events: " + Strings(playback.View.Events).join(" | ")));
        QCOMPARE(QString::fromStdString(playback.StateLine()), state);
    }

    // Open inside auto-play loads the new replay; the running auto-play stops when
    // control returns to it and reads nothing of the old list after that (the sanitizer
    // build catches a read of the freed list).
    void openDuringAutoPlay() {
        TRecordedPlayback playback;
        playback.Run("open=" + Fixture("auto.bat") + " auto ^open=" + Fixture("other.bat"));
        const QStringList events = Strings(playback.View.Events);
        QCOMPARE(events.mid(events.indexOf("pause")),
                 (QStringList{"pause", "dialog", "reset", "time TIME: 0", "+step", "+skip",
                              "+restart", "render ECHO \\e[10;20HOTHER"}));
        QCOMPARE(QString::fromStdString(playback.StateLine()),
                 QString("line 26 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0"));
        QCOMPARE(playback.State.BatchFileName, Fixture("other.bat"));
    }

    // Restart reads the file again: an edited file shows as it now is; a deleted one
    // leaves an empty list on which Step, Skip and Auto do nothing.
    void restartReadsTheFileAgain() {
        const std::string path = TempFile("restart.bat", ReadFile(Fixture("end.bat")));
        TRecordedPlayback playback;
        playback.Run("open=" + path + " step");
        TempFile("restart.bat", ReadFile(Fixture("two_pauses.bat")));
        playback.View.Events.clear();
        playback.Run("restart");
        QCOMPARE(Strings(playback.View.Events),
                 (QStringList{"reset", "time TIME: 0", "render ECHO \\e[2;2HA",
                              "render ECHO \\e[23;1H\\e[Kopening"}));
        QVERIFY(QFile::remove(QString::fromStdString(path)));
        playback.View.Events.clear();
        playback.Run("restart step skip auto");
        QCOMPARE(Strings(playback.View.Events),
                 QStringList{QString::fromStdString("error ファイル " + path + " は開けません")});
        QCOMPARE(playback.State.Lines->Count(), 0);
        QCOMPARE(playback.State.Play.LineIndex, 27);
    }

    // Open fails before the line list is touched: the old replay plays on.
    void openUnreadableFile() {
        TRecordedPlayback playback;
        const std::string missing = TempDir() + "/missing.bat";
        playback.Run("open=" + Fixture("auto.bat") + " step open=" + missing + " step");
        QCOMPARE(playback.View.Events[playback.View.Events.size() - 3],
                 "error ファイル " + missing + " は開けません");
        QCOMPARE(playback.State.BatchFileName, missing);
        QCOMPARE(playback.State.Lines->Count(), 38);
        QCOMPARE(playback.State.Play.LineIndex, 30);
    }

    // ---- the same through the real window ------------------------------------------

    // The message pane is blanked before the first new line is drawn, in white on black.
    void stepOnTheWindow() {
        TForm1* form = ShownForm();
        Open(form, Fixture("two_pauses.bat"));
        QVERIFY(!MessagePaneBlank(form)); // "opening"
        TTraceLog log;
        Press(form->Button1);
        QCOMPARE(std::vector<std::string>(log.Lines.begin(), log.Lines.begin() + 2),
                 MessageClear());
        QCOMPARE(log.Lines[2], std::string(TextEvent("Image1", 0, 16, clWhite, clBlack, "B")));
        QVERIFY(MapHas(form, 0, 1, White));
        QVERIFY(MessagePaneBlank(form));
        QCOMPARE(Buttons(form), std::string("1111"));
    }

    // The time label shows the time line's text; the colours a step set are gone at
    // the pauses a Skip passes.
    void skipOnTheWindow() {
        TForm1* form = ShownForm();
        Open(form, Fixture("skip.bat"));
        Press(form->Button2);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 12"));
        QVERIFY(MapHas(form, 0, 1, Yellow)); // Y
        QVERIFY(MapHas(form, 0, 2, White));  // W, after a pause: white again
        QVERIFY(!MapHas(form, 0, 2, Yellow));
        QVERIFY(MapBlank(form, 0, 3)); // V comes after the time line
        QVERIFY(MessagePaneBlank(form));
    }

    // Open from the menu inside auto-play: the new opening, the old replay gone.
    void openDuringAutoPlayOnTheWindow() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        int waits = 0;
        THookScope hooks;
        hooks.OnPause([&] {
            if (++waits == 1)
                Open(form, Fixture("other.bat"));
        });
        Press(form->Button3);
        QCOMPARE(waits, 1);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(Buttons(form), std::string("1111"));
        QVERIFY(MapHas(form, 18, 8, White)); // OTHER
        QVERIFY(MapBlank(form, 0, 0, 1));    // A and B went with the reset
        QVERIFY(MapBlank(form, 0, 1, 1));
    }

    // Exit during auto-play closes the window and ends the running command at the pause
    // it came in; the event loop ends after that (see the session tests).
    void exitDuringAutoPlay() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        int waits = 0;
        THookScope hooks;
        hooks.OnPause([&] {
            if (++waits == 1)
                ActionOf(*form->Exit1)->trigger();
        });
        Press(form->Button3);
        QVERIFY(!WindowOf(*form)->isVisible());
        QCOMPARE(waits, 1);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(form->LineIndex, 28);
        QVERIFY(MapBlank(form, 0, 2, 1)); // C, the next step, is never played
    }

    // An index error reaches the application's handler; what was drawn stays.
    void indexErrorOnTheWindow() {
        TForm1* form = ShownForm();
        Open(form, Fixture("no_end.bat"));
        TErrorLog errors;
        Press(form->Button1);
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"リストのインデックスが範囲を超えています (29)"});
        QVERIFY(MapHas(form, 0, 1, White)); // B
        QVERIFY(MapHas(form, 0, 2, White)); // C
        QCOMPARE(Buttons(form), std::string("1111"));
    }
};

QTEST_MAIN(PlaybackTest)
#include "test_playback.moc"
