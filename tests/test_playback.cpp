// Playback through the real buttons and the File menu: line classes, the time label's
// text, Open and Restart, Step, Skip and Auto with its re-entrant pauses, and errors.
#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/Trace.h"
#include "playback/Replay.h"

#include <QFile>
#include <QMainWindow>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Yellow = qRgb(255, 255, 0),
           Green = qRgb(0, 255, 0);

std::string Fixture(const std::string& name) {
    return std::string(TLM_FIXTURES) + "/playback/" + name;
}

std::string ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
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

// File > Open, the dialog answering path; nothing answers with a cancel.
void Open(TForm1* form, std::optional<std::string> path) {
    TOpenDialog::Answer = [path](const TOpenDialog&) { return path; };
    ActionOf(*form->R1)->trigger();
}

// "1" for each enabled button, Button1 to Button4.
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

std::string Hex(const std::string& bytes) { return HexBytes(bytes); }

// The trace lines of one kind drawn on one pane.
std::vector<std::string> Texts(const TTraceLog& log, const std::string& image) {
    return log.With("text " + image + " ");
}

// The two TextOuts of a message-area clear, as the trace shows them.
std::vector<std::string> MessageClear() {
    std::string blanks;
    for (int i = 0; i < 40; ++i)
        blanks += "\x81\x40";
    return {"text Image4 0 0 #ffffff #000000 " + HexBytes(blanks),
            "text Image4 0 16 #ffffff #000000 " + HexBytes(blanks)};
}

int CountClears(const TTraceLog& log) {
    const std::string first = MessageClear()[0];
    return int(std::count(log.Lines.begin(), log.Lines.end(), first));
}

} // namespace

class PlaybackTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() {
        Application->OnProcessMessages = nullptr;
        TOpenDialog::Answer = nullptr;
    }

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

    // Before the first Open the buttons are disabled, and the commands themselves do
    // nothing on the empty list either.
    void nothingBeforeFirstOpen() {
        TForm1* form = ShownForm();
        TTraceLog log;
        for (TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
            Press(button);
        form->Button1Click();
        form->Button2Click();
        form->Button3Click();
        QVERIFY(log.Lines.empty());
        QCOMPARE(form->LineIndex, 0);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(Buttons(form), std::string("0000"));
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 0"));
        QVERIFY(AllPixels(PictureOf(*form->Image1), QRect(0, 0, 321, 320), Black));
    }

    void openCancelled() {
        TForm1* form = ShownForm();
        Open(form, Fixture("two_pauses.bat"));
        const int lineIndex = form->LineIndex;
        TTraceLog log;
        Open(form, std::nullopt);
        QVERIFY(log.Lines.empty());
        QCOMPARE(form->BatchFileName, Fixture("two_pauses.bat"));
        QCOMPARE(form->LineIndex, lineIndex);
    }

    // The header is never played: its drawing, its PAUSE and its time line stay unseen.
    void openShowsOpening() {
        TForm1* form = ShownForm();
        TErrorLog errors;
        Open(form, Fixture("two_pauses.bat"));
        QVERIFY(errors.Messages.empty());
        QCOMPARE(form->BatchFileName, Fixture("two_pauses.bat"));
        QCOMPARE(form->LineIndex, 27);
        QCOMPARE(Buttons(form), std::string("1111"));
        QVERIFY(MapHas(form, 0, 0, White));
        QVERIFY(MapBlank(form, 8, 8, 6)); // "HEADER" of line 2
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 0"));
        QVERIFY(!MessagePaneBlank(form)); // "opening"
    }

    void openWithPauseAtLine25() {
        TForm1* form = ShownForm();
        TTraceLog log;
        Open(form, Fixture("first_pause.bat"));
        QCOMPARE(form->LineIndex, 25);
        QVERIFY(Texts(log, "Image1").empty());
        QVERIFY(Texts(log, "Image3").empty());
        QVERIFY(AllPixels(PictureOf(*form->Image1), QRect(0, 0, 321, 320), Black));
    }

    // The message pane is blanked before the first new line is drawn.
    void stepOnOpeningScreen() {
        TForm1* form = ShownForm();
        Open(form, Fixture("two_pauses.bat"));
        TTraceLog log;
        Press(form->Button1);
        const std::vector<std::string> clear = MessageClear();
        QVERIFY(log.Lines.size() >= 3);
        QCOMPARE(log.Lines[0], clear[0]);
        QCOMPARE(log.Lines[1], clear[1]);
        QCOMPARE(log.Lines[2].rfind("text Image1 0 16 ", 0), std::size_t(0));
        QCOMPARE(form->LineIndex, 29);
        QVERIFY(MapHas(form, 0, 1, White)); // B
        QVERIFY(MessagePaneBlank(form));
        QCOMPARE(Buttons(form), std::string("1111"));
    }

    void twoPausesInARowStep() {
        TForm1* form = ShownForm();
        Open(form, Fixture("two_pauses.bat"));
        Press(form->Button1);
        TTraceLog log;
        Press(form->Button1); // stops on the second pause at once
        QCOMPARE(log.Lines, MessageClear());
        QCOMPARE(form->LineIndex, 30);
        Press(form->Button1);
        QVERIFY(MapHas(form, 0, 2, White)); // C
        QCOMPARE(form->LineIndex, 32);
    }

    // Auto takes the second pause of a pair as an ordinary line: one pause, one wait.
    void twoPausesInARowAuto() {
        TForm1* form = ShownForm();
        Open(form, Fixture("two_pauses.bat"));
        std::vector<int> waits;
        Application->OnProcessMessages = [&] { waits.push_back(form->LineIndex); };
        Press(form->Button3);
        QCOMPARE(waits, (std::vector<int>{29, 32}));
        QCOMPARE(form->Finished, 1);
        QCOMPARE(form->LineIndex, 34);
        QVERIFY(MapHas(form, 0, 3, White)); // D
    }

    // The command that meets the end line changes no button; the next press of it only
    // blanks the message pane and disables the playback buttons.
    void endLine_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("afterEnd");
        QTest::addColumn<int>("autoPlay");
        QTest::newRow("step") << 1 << "1111" << 0;
        QTest::newRow("skip") << 2 << "1111" << 0;
        QTest::newRow("auto") << 3 << "0010" << 1; // auto-play started and stays on
    }
    void endLine() {
        QFETCH(int, button);
        QFETCH(QString, afterEnd);
        QFETCH(int, autoPlay);
        TForm1* form = ShownForm();
        Open(form, Fixture("end.bat"));
        TButton* pressed = button == 1   ? form->Button1
                           : button == 2 ? form->Button2
                                         : form->Button3;
        Press(pressed);
        QCOMPARE(form->Finished, 1);
        QCOMPARE(form->LineIndex, 28);
        QCOMPARE(form->AutoPlay, autoPlay);
        QCOMPARE(QString::fromStdString(Buttons(form)), afterEnd);
        QVERIFY(MapHas(form, 0, 1, White)); // B
        QVERIFY(MapBlank(form, 0, 2, 5));   // NEVER, after the end line

        TTraceLog log;
        Press(pressed);
        std::vector<std::string> expected = MessageClear();
        for (int i = 1; i <= 3; ++i)
            if (afterEnd[i - 1] == '1')
                expected.push_back("enable Button" + std::to_string(i) + " 0");
        if (afterEnd[3] == '0')
            expected.push_back("enable Button4 1");
        QCOMPARE(log.Lines, expected);
        QCOMPARE(Buttons(form), std::string("0001"));
        QCOMPARE(form->LineIndex, 29);
        QCOMPARE(form->AutoPlay, autoPlay);
    }

    // A time line met by Step sets the label and is neither drawn nor applied: the
    // green in it leaves the next line white.
    void timeLineMetByStep() {
        TForm1* form = ShownForm();
        Open(form, Fixture("time_step.bat"));
        TTraceLog log;
        Press(form->Button1);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 7"));
        QCOMPARE(log.With("label "), std::vector<std::string>{"label Label1 TIME: 7"});
        QCOMPARE(Texts(log, "Image1"),
                 std::vector<std::string>{"text Image1 0 16 #ffffff #000000 " + Hex("W")});
        QVERIFY(MapHas(form, 0, 1, White));
        QVERIFY(!MapHas(form, 0, 1, Green));
        QCOMPARE(form->AttrSet, 0);
    }

    // Skip blanks the message pane and resets the colours at each pause it passes and
    // stops on the next time line, not drawn, with the label set.
    void skipThroughPauses() {
        TForm1* form = ShownForm();
        Open(form, Fixture("skip.bat"));
        QCOMPARE(form->LineIndex, 26);
        TTraceLog log;
        Press(form->Button2);
        QCOMPARE(form->LineIndex, 33);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 12"));
        QCOMPARE(CountClears(log), 3); // at the start and at both pauses
        QVERIFY(MessagePaneBlank(form));
        QVERIFY(MapHas(form, 0, 1, Yellow)); // Y
        QVERIFY(MapHas(form, 0, 2, White));  // W, after a pause: white again
        QVERIFY(!MapHas(form, 0, 2, Yellow));
        QVERIFY(MapBlank(form, 0, 3)); // V comes after the time line
        QCOMPARE(Buttons(form), std::string("1111"));
    }

    // Standing on a time line, Skip moves past it first; a boundary that is no time
    // line stops it before being drawn, with the label as it was.
    void skipFromATimeLine() {
        TForm1* form = ShownForm();
        Open(form, Fixture("skip.bat"));
        Press(form->Button2);
        Press(form->Button2);
        QCOMPARE(form->LineIndex, 36);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 12"));
        QVERIFY(MapHas(form, 0, 3, White)); // V
        QVERIFY(MapBlank(form, 0, 4));      // U, on the boundary line itself
        Press(form->Button2);
        QCOMPARE(form->LineIndex, 38);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 20"));
        QVERIFY(MapHas(form, 0, 5, White)); // T
        QVERIFY(MapBlank(form, 0, 4));      // the boundary line is never drawn
    }

    // The second press runs inside the first one's pause and plays exactly one more
    // step; both stop there.
    void autoPressedTwice() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        int waits = 0;
        Application->OnProcessMessages = [&] {
            if (++waits == 1)
                Press(form->Button3);
        };
        Press(form->Button3);
        QCOMPARE(waits, 2);
        QCOMPARE(form->LineIndex, 30);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(form->Finished, 0);
        QCOMPARE(Buttons(form), std::string("1111"));
        QVERIFY(MapHas(form, 0, 1, White)); // B
        QVERIFY(MapHas(form, 0, 2, White)); // C, the one more step
        QVERIFY(MapBlank(form, 0, 3));      // D
    }

    // Open inside auto-play loads the new replay; the running auto-play stops when
    // control returns to it, and nothing of the old replay is read after that.
    void openDuringAutoPlay() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        int waits = 0;
        Application->OnProcessMessages = [&] {
            if (++waits == 1)
                Open(form, Fixture("other.bat"));
        };
        Press(form->Button3);
        QCOMPARE(waits, 1);
        QCOMPARE(form->BatchFileName, Fixture("other.bat"));
        QCOMPARE(form->LineIndex, 26);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(Buttons(form), std::string("1111"));
        QVERIFY(MapHas(form, 18, 8, White)); // OTHER
        QVERIFY(MapBlank(form, 0, 0, 1));    // A and B went with the reset
        QVERIFY(MapBlank(form, 0, 1, 1));
        QVERIFY(MapBlank(form, 18, 9, 4)); // NEXT waits for a press
    }

    // Exit during auto-play closes the window and ends the running command at the pause
    // it came in; the event loop ends after that (see the session tests).
    void exitDuringAutoPlay() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        int waits = 0;
        Application->OnProcessMessages = [&] {
            if (++waits == 1)
                ActionOf(*form->Exit1)->trigger();
        };
        Press(form->Button3);
        QVERIFY(!WindowOf(*form)->isVisible());
        QCOMPARE(waits, 1);
        QCOMPARE(form->Finished, 0);
        QCOMPARE(form->AutoPlay, 0);
        QCOMPARE(form->LineIndex, 28);    // on the pause where Exit came
        QVERIFY(MapBlank(form, 0, 2, 1)); // C, the next step, is never played
    }

    void restartAfterFileChanged() {
        TForm1* form = ShownForm();
        const std::string path = TempFile("restart.bat", ReadFile(Fixture("end.bat")));
        Open(form, path);
        Press(form->Button1);
        QCOMPARE(form->Finished, 1);
        TempFile("restart.bat", ReadFile(Fixture("two_pauses.bat")));
        Press(form->Button4);
        QCOMPARE(form->Finished, 0);
        QCOMPARE(form->LineIndex, 27);
        QVERIFY(MapHas(form, 0, 0, White));
        QVERIFY(MapBlank(form, 0, 1));    // B of the old file is gone with the reset
        QVERIFY(!MessagePaneBlank(form)); // "opening" of the new one
        Press(form->Button1);
        QVERIFY(MapHas(form, 0, 1, White)); // B of the new file
    }

    // After a failed Restart the list is empty: Step, Skip and Auto do nothing.
    void restartAfterFileDeleted() {
        TForm1* form = ShownForm();
        const std::string path = TempFile("deleted.bat", ReadFile(Fixture("auto.bat")));
        Open(form, path);
        Press(form->Button1);
        QVERIFY(QFile::remove(QString::fromStdString(path)));
        TErrorLog errors;
        Press(form->Button4);
        QCOMPARE(errors.Messages, std::vector<std::string>{"ファイル " + path + " は開けません"});
        QCOMPARE(form->Lines->Count(), 0);
        const int lineIndex = form->LineIndex;
        TTraceLog log;
        for (TButton* button : {form->Button1, form->Button2, form->Button3})
            Press(button);
        QVERIFY(log.Lines.empty());
        QCOMPARE(form->LineIndex, lineIndex);
        QCOMPARE(form->AutoPlay, 0);
        QVERIFY(errors.Messages.size() == 1);
        QVERIFY(MapHas(form, 0, 1, White)); // what was drawn stays
    }

    void openUnreadableFile() {
        TForm1* form = ShownForm();
        Open(form, Fixture("auto.bat"));
        Press(form->Button1);
        const std::string missing = TempDir() + "/missing.bat";
        TErrorLog errors;
        Open(form, missing);
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"ファイル " + missing + " は開けません"});
        QCOMPARE(form->BatchFileName, missing);
        QCOMPARE(form->Lines->Count(), 38);
        QCOMPARE(form->LineIndex, 28);
        Press(form->Button1); // the old replay plays on
        QCOMPARE(form->LineIndex, 30);
    }

    // A replay shorter than 26 lines: the opening reads past the end at once.
    void replayShorterThan26Lines() {
        TForm1* form = ShownForm();
        TErrorLog errors;
        Open(form, Fixture("short.bat"));
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"リストのインデックスが範囲を超えています (25)"});
        QCOMPARE(form->LineIndex, 25);
        QCOMPARE(Buttons(form), std::string("1111"));
        QVERIFY(AllPixels(PictureOf(*form->Image1), QRect(0, 0, 321, 320), Black));
    }

    // Reading past the last line stops the command with the index; what it did before
    // stays.
    void indexError_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("step") << 1 << "1111";
        QTest::newRow("auto") << 3 << "0010";
    }
    void indexError() {
        QFETCH(int, button);
        QFETCH(QString, buttons);
        TForm1* form = ShownForm();
        Open(form, Fixture("no_end.bat"));
        TErrorLog errors;
        Press(button == 1 ? form->Button1 : form->Button3);
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"リストのインデックスが範囲を超えています (29)"});
        QCOMPARE(form->LineIndex, 29);
        QCOMPARE(QString::fromStdString(Buttons(form)), buttons);
        QVERIFY(MapHas(form, 0, 1, White)); // B
        QVERIFY(MapHas(form, 0, 2, White)); // C
    }
};

QTEST_MAIN(PlaybackTest)
#include "test_playback.moc"
