// The line renderer on the real panes of the main window: the calls reach its panes by
// their names, and a few pixel checks. The calls on recording panes are test_core's.
#include "support/TestSupport.h"

#include <QtTest>

namespace {

QByteArray FullBlanks(int n) {
    QByteArray blanks;
    for (int i = 0; i < n; ++i)
        blanks += "\x81\x40";
    return blanks;
}

} // namespace

class RendererTest : public QObject {
    Q_OBJECT
  private slots:
    // Lines through the main window reach its panes by their names.
    void formPanes() {
        TForm1* form = MakeForm();
        TTraceLog trace;
        form->RenderLine("ECHO \x1b[5;3H\x1b[33mA");
        form->RenderLine("ECHO \x1b[3;44H\x1b[K12 \x1b[32mOK");
        form->RenderLine("ECHO \x1b[23;1H\x1b[Kmessage");
        const std::vector<std::string> expected = {
            "text Image1 8 48 #ffff00 #000000 41",
            "text Image3 0 32 #ffffff #000000 " + FullBlanks(18).toHex().toStdString(),
            "text Image3 0 32 #ffff00 #000000 313220",
            "text Image3 24 32 #00ff00 #000000 4f4b",
            "text Image4 0 0 #ffffff #000000 6d657373616765",
        };
        QCOMPARE(trace.With("text "), expected);
        QCOMPARE(form->SideColumn, 0);
        QCOMPARE(form->AttrSet, 1);
    }

    // A character drawn yellow on black has only those two colours in its cell, and
    // draws nothing outside it.
    void yellowCell() {
        TForm1* form = MakeForm();
        form->RenderLine("ECHO \x1b[5;3H\x1b[33mA");
        const QImage& map = PictureOf(*form->Image1);
        QCOMPARE(ColorsIn(map, QRect(8, 48, 8, 16)),
                 (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 0)}));
        QVERIFY(AllPixels(map, QRect(0, 0, 321, 48), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(map, QRect(0, 64, 321, 256), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(map, QRect(0, 48, 8, 16), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(map, QRect(16, 48, 305, 16), qRgb(0, 0, 0)));
    }

    // A double-byte character covers 16 pixels; its background shows the extent.
    void doubleByteWidth() {
        TForm1* form = MakeForm();
        form->RenderLine("ECHO \x1b[5;3H\x1b[44m\x82\xa0");
        const QImage& map = PictureOf(*form->Image1);
        QCOMPARE(ColorsIn(map, QRect(8, 48, 16, 16)),
                 (std::vector<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 255)}));
        // Both halves carry glyph pixels.
        QVERIFY(ColorsIn(map, QRect(8, 48, 8, 16)).size() == 2);
        QVERIFY(ColorsIn(map, QRect(16, 48, 8, 16)).size() == 2);
        QVERIFY(AllPixels(map, QRect(24, 48, 8, 16), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(map, QRect(0, 48, 8, 16), qRgb(0, 0, 0)));
    }

    // The side-row clear blanks exactly 288 pixels of its row and nothing else.
    void sideRowClear() {
        TForm1* form = MakeForm();
        TCanvas& side = *form->Image3->Canvas;
        side.Brush.Color = clWhite;
        side.FillRect(side.ClipRect());
        form->RenderLine("ECHO \x1b[3;44H");
        const QImage& picture = PictureOf(*form->Image3);
        QVERIFY(AllPixels(picture, QRect(0, 32, 288, 16), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(288, 32, 17, 16), qRgb(255, 255, 255)));
        QVERIFY(AllPixels(picture, QRect(0, 0, 305, 32), qRgb(255, 255, 255)));
        QVERIFY(AllPixels(picture, QRect(0, 48, 305, 289), qRgb(255, 255, 255)));
    }

    // Text at the last map cell is clipped at the pane's edge, 17 pixels on; coloured
    // text left of the pane keeps what lies inside it.
    void clippedAtMapEdges() {
        TForm1* form = MakeForm();
        const QImage& map = PictureOf(*form->Image1);
        form->RenderLine("ECHO \x1b[5;40H\x1b[44m    ");
        QVERIFY(AllPixels(map, QRect(304, 48, 17, 16), qRgb(0, 0, 255)));
        QVERIFY(AllPixels(map, QRect(0, 48, 304, 16), qRgb(0, 0, 0)));
        form->RenderLine("ECHO \x1b[8;1H\x1b[41m   ");
        QVERIFY(AllPixels(map, QRect(0, 96, 16, 16), qRgb(255, 0, 0)));
        QVERIFY(AllPixels(map, QRect(16, 96, 305, 16), qRgb(0, 0, 0)));
    }

    // Message rows 23 and 24 land on the two visible rows; row 22 lands nowhere.
    void messageRows() {
        TForm1* form = MakeForm();
        const QImage& message = PictureOf(*form->Image4);
        form->RenderLine("ECHO \x1b[22;1H\x1b[K" + std::string(79, '#'));
        QVERIFY(AllPixels(message, message.rect(), qRgb(0, 0, 0)));
        form->RenderLine("ECHO \x1b[24;1H\x1b[K" + std::string(79, '#'));
        QVERIFY(AllPixels(message, QRect(0, 0, 633, 16), qRgb(0, 0, 0)));
        QCOMPARE(ColorsIn(message, QRect(0, 16, 632, 16)),
                 (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        form->RenderLine("ECHO \x1b[23;1H\x1b[K#");
        QCOMPARE(ColorsIn(message, QRect(0, 0, 8, 16)),
                 (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        QVERIFY(AllPixels(message, QRect(8, 0, 625, 16), qRgb(0, 0, 0)));
    }

    // Far-off text on the real panes changes no pixel and does not crash.
    void hugePositionsOnRealPanes() {
        TForm1* form = MakeForm();
        const std::string text(200, 'W');
        for (const char* position :
             {"[2147483647;2147483647H", "[-2147483648;-2147483648H", "[268435458;536870914H",
              "[268435461;536870913H", "[268435479;1H", "[2;-2147483647H", "[2;536870900H",
              "[-268435440;2H", "[2147483647;44H", "[-2147483647;44H"}) {
            form->RenderLine("ECHO \x1b" + std::string(position) + "\x1b[44m" + text + "\x1b[K" +
                             text);
        }
        for (TImage* pane : {form->Image1, form->Image3, form->Image4})
            QVERIFY2(AllPixels(PictureOf(*pane), PictureOf(*pane).rect(), qRgb(0, 0, 0)),
                     pane->Name.c_str());
    }
};

QTEST_MAIN(RendererTest)
#include "test_renderer.moc"
