// Playback through the real window's buttons and menu: a few whole runs. The commands
// on a recording view are test_core's.
#include "support/TestSupport.h"

#include "base/Trace.h"
#include "gui/Application.h"

#include <QtTest>
#include <algorithm>

namespace {

const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Yellow = qRgb(255, 255, 0);

std::string Fixture(const std::string& name) { return FixturePath("playback/" + name); }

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
