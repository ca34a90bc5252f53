// The image panes' drawing: TextOut on the 8x16 cell grid, clipping, FillRect, and the
// message-area clear, all checked on the real pictures.
#include "support/TestSupport.h"

#include "gui/Controls.h"
#include "screen/Panes.h"

#include <QPaintEvent>
#include <QScreen>
#include <QtTest>
#include <climits>
#include <memory>

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr TColor Fore = clRed;
constexpr TColor Back = clBlue;
constexpr TColor Ground = clLime; // what the pane held before the draw

QRgb Rgb(TColor c) { return qRgb(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

// One form holding panes of any size, drawn on through their real canvases.
class TPaneHost {
  public:
    TImage* Pane(int width, int height) {
        TImage* image = Form.Create<TImage>("Pane", 0, 0, width, height);
        TCanvas& canvas = *image->Canvas;
        canvas.Font.Name = PaneFontName;
        canvas.Font.Size = PaneFontSize;
        canvas.Brush.Color = Ground;
        canvas.FillRect(canvas.ClipRect());
        canvas.Font.Color = Fore;
        canvas.Brush.Color = Back;
        return image;
    }
    // A fresh pane of the size with the text drawn at (x, y).
    QImage Drawn(int width, int height, int x, int y, std::string_view text) {
        TImage* image = Pane(width, height);
        image->Canvas->TextOut(x, y, text);
        return PictureOf(*image).copy();
    }

  private:
    TForm Form;
};

std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

int CountColor(const QImage& image, const QRect& rect, QRgb color) {
    int count = 0;
    QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += (image.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u);
    return count;
}

// The first pixel where the two regions differ, as text for the failure message.
QString FirstDifference(const QImage& a, QPoint atA, const QImage& b, QPoint atB, QSize size) {
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            QRgb pa = a.pixel(atA.x() + x, atA.y() + y) | 0xFF000000u;
            QRgb pb = b.pixel(atB.x() + x, atB.y() + y) | 0xFF000000u;
            if (pa != pb)
                return QString("at +%1,+%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(pa, 8, 16, QChar('0'))
                    .arg(pb, 8, 16, QChar('0'));
        }
    return QString();
}

// Collects the regions the widget is asked to repaint.
class TPaintRegions : public QObject {
  public:
    explicit TPaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

class CanvasTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { MakeForm(); }

    // Each character lands in its own cell: 8 pixels for a byte, 16 for a double-byte
    // character, whatever the font's own advance; bytes that form no character are blank
    // cells and do not shift what follows.
    void textOutLaysCellsOnGrid_data() {
        QTest::addColumn<std::string>("text");
        // What each cell shows, as the bytes drawn alone; "" is a blank 8-pixel cell.
        QTest::addColumn<QList<QByteArray>>("cells");
        QTest::newRow("one byte") << std::string("A") << QList<QByteArray>{"A"};
        QTest::newRow("two bytes") << std::string("AB") << QList<QByteArray>{"A", "B"};
        QTest::newRow("double-byte") << std::string("\x82\xa0") << QList<QByteArray>{"\x82\xa0"};
        QTest::newRow("mixed") << std::string("A\x82\xa0 B\x8a\xbf")
                               << QList<QByteArray>{"A", "\x82\xa0", " ", "B", "\x8a\xbf"};
        QTest::newRow("half-width kana")
            << std::string("\xb1\xb2") << QList<QByteArray>{"\xb1", "\xb2"};
        QTest::newRow("full-width blank")
            << std::string("\x81\x40") << QList<QByteArray>{"\x81\x40"};
        QTest::newRow("lone lead byte at end")
            << std::string("A\x82") << QList<QByteArray>{"A", ""};
        QTest::newRow("lone lead byte alone") << std::string("\x82") << QList<QByteArray>{""};
        QTest::newRow("bad trail byte: blank") << std::string("\x82\x20"
                                                              "A")
                                               << QList<QByteArray>{"", " ", "A"};
        QTest::newRow("bad trail byte then double-byte")
            << std::string("\x81\x7f\x82\xa0") << QList<QByteArray>{"", "", "\x82\xa0"};
        QTest::newRow("unassigned double-byte code") << std::string("\x85\x40"
                                                                    "A")
                                                     << QList<QByteArray>{"", "@", "A"};
        QTest::newRow("undefined single bytes") << std::string("\x80\xa0\xfd\xfe\xff"
                                                               "A")
                                                << QList<QByteArray>{"", "", "", "", "", "A"};
        QTest::newRow("control bytes") << std::string("\x01\x1b\x7f"
                                                      "A")
                                       << QList<QByteArray>{"", "", "", "A"};
        QTest::newRow("NUL byte is a cell")
            << std::string("A\0B", 3) << QList<QByteArray>{"A", "", "B"};
    }
    void textOutLaysCellsOnGrid() {
        QFETCH(std::string, text);
        QFETCH(QList<QByteArray>, cells);
        TPaneHost host;
        const int top = 4;
        QImage picture = host.Drawn(320, 24, 8, top, text);

        int x = 8;
        for (const QByteArray& cell : cells) {
            const int width = cell.isEmpty() ? 8 : int(cell.size()) * 8;
            QImage alone = host.Drawn(16, 16, 0, 0, std::string_view(cell.data(), cell.size()));
            const QRect region(x, top, width, 16);
            if (cell.isEmpty()) {
                QVERIFY2(AllPixels(picture, region, Rgb(Back)),
                         qPrintable(QString("blank cell at x %1").arg(x)));
            } else {
                QString diff =
                    FirstDifference(picture, region.topLeft(), alone, {0, 0}, region.size());
                QVERIFY2(diff.isEmpty(),
                         qPrintable(QString("cell at x %1 differs %2").arg(x).arg(diff)));
            }
            x += width;
        }
        QCOMPARE(x - 8, int(text.size()) * 8);
        // The extent holds only the two colours: no anti-aliasing, no stray pixels.
        const QRect extent(8, top, x - 8, 16);
        for (QRgb c : ColorsIn(picture, extent))
            QVERIFY2(c == Rgb(Fore) || c == Rgb(Back), qPrintable(QString::number(c, 16)));
        // Nothing outside it changed.
        QCOMPARE(CountColor(picture, picture.rect(), Rgb(Ground)),
                 picture.width() * picture.height() - extent.width() * extent.height());
    }

    // The references above are drawn by the same TextOut: make sure they show real
    // glyphs, with a double-byte glyph reaching into both of its halves.
    void glyphsAreDrawnNotBlank_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("A") << std::string("A") << 8;
        QTest::newRow("half-width kana") << std::string("\xb1") << 8;
        QTest::newRow("hiragana a") << std::string("\x82\xa0") << 16;
        QTest::newRow("kanji") << std::string("\x8a\xbf") << 16;
        QTest::newRow("down triangle") << std::string("\x81\xa5") << 16;
    }
    void glyphsAreDrawnNotBlank() {
        QFETCH(std::string, text);
        QFETCH(int, width);
        TPaneHost host;
        QImage picture = host.Drawn(32, 16, 0, 0, text);
        QVERIFY(CountColor(picture, QRect(0, 0, 8, 16), Rgb(Fore)) > 0);
        if (width == 16)
            QVERIFY(CountColor(picture, QRect(8, 0, 8, 16), Rgb(Fore)) > 0);
        QVERIFY(CountColor(picture, QRect(0, 0, width, 16), Rgb(Back)) > 0);
        QVERIFY(AllPixels(picture, QRect(width, 0, 32 - width, 16), Rgb(Ground)));
    }

    // The grid does not follow the font: proportional, large, tiny or unknown fonts
    // still fill exactly bytes x 8 by 16 pixels, in two colours.
    void cellGridWhateverTheFont_data() {
        QTest::addColumn<std::string>("font");
        QTest::addColumn<int>("points");
        QTest::newRow("proportional") << std::string("ＭＳ Ｐゴシック") << 12;
        QTest::newRow("vertical variant") << std::string("@ＭＳ ゴシック") << 12;
        QTest::newRow("24 points") << std::string("ＭＳ ゴシック") << 24;
        QTest::newRow("5 points") << std::string("ＭＳ ゴシック") << 5;
        QTest::newRow("unknown font") << std::string("No Such Font") << 12;
        QTest::newRow("no name") << std::string() << 12;
        QTest::newRow("size 0") << std::string("ＭＳ ゴシック") << 0;
        QTest::newRow("negative size") << std::string("ＭＳ ゴシック") << -7;
        QTest::newRow("huge size") << std::string("ＭＳ ゴシック") << 100000;
    }
    void cellGridWhateverTheFont() {
        QFETCH(std::string, font);
        QFETCH(int, points);
        TPaneHost host;
        TImage* pane = host.Pane(200, 48);
        pane->Canvas->Font.Name = font;
        pane->Canvas->Font.Size = points;
        const std::string text = "Wi\x82\xa0\x8a\xbfMW";
        pane->Canvas->TextOut(16, 16, text);
        const QImage& picture = PictureOf(*pane);
        const QRect extent(16, 16, int(text.size()) * 8, 16);
        for (QRgb c : ColorsIn(picture, extent))
            QVERIFY2(c == Rgb(Fore) || c == Rgb(Back), qPrintable(QString::number(c, 16)));
        QCOMPARE(CountColor(picture, picture.rect(), Rgb(Ground)),
                 picture.width() * picture.height() - extent.width() * extent.height());
    }

    void longRunHasOnlyTwoColours() {
        TPaneHost host;
        // "Tallowmere" and a run of kanji, hiragana and symbols.
        const std::string text = "Tallowmere \x8a\xbf\x8e\x9a\x95\x5c\x8e\xa6\x82\xa0\x81\xa5"
                                 "\x81\x9c\x81\xa1@#%&";
        QImage picture = host.Drawn(320, 16, 0, 0, text);
        std::vector<QRgb> colors = ColorsIn(picture, QRect(0, 0, int(text.size()) * 8, 16));
        QCOMPARE(colors.size(), std::size_t(2));
        QVERIFY(AllPixels(picture, QRect(int(text.size()) * 8, 0, 320, 16), Rgb(Ground)));
    }

    // Clipped text shows exactly the visible part of the unclipped drawing.
    void textOutClips_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("visibleWidth");
        QTest::addColumn<int>("visibleHeight");
        const std::string abc = "ABC", aKana = "\x82\xa0"
                                               "A";
        QTest::newRow("map pane cell 38: 17 pixels") << 321 << 320 << 304 << 0 << abc << 17 << 16;
        QTest::newRow("double-byte at the right edge")
            << 321 << 320 << 316 << 8 << std::string("\x82\xa0") << 5 << 16;
        QTest::newRow("last pixel column") << 321 << 320 << 320 << 0 << abc << 1 << 16;
        QTest::newRow("past the right edge") << 321 << 320 << 321 << 0 << abc << 0 << 0;
        QTest::newRow("x -4") << 100 << 40 << -4 << 0 << abc << 20 << 16;
        QTest::newRow("x -8: right half of a double-byte")
            << 100 << 40 << -8 << 0 << aKana << 16 << 16;
        QTest::newRow("x -12") << 100 << 40 << -12 << 0 << aKana << 12 << 16;
        QTest::newRow("x -16") << 100 << 40 << -16 << 0 << aKana << 8 << 16;
        QTest::newRow("x -24: all left of the pane") << 100 << 40 << -24 << 0 << aKana << 0 << 0;
        QTest::newRow("y -5") << 100 << 40 << 0 << -5 << abc << 24 << 11;
        QTest::newRow("y -15") << 100 << 40 << 0 << -15 << abc << 24 << 1;
        QTest::newRow("y -16: above the pane") << 100 << 40 << 0 << -16 << abc << 0 << 0;
        QTest::newRow("bottom edge") << 100 << 40 << 0 << 30 << abc << 24 << 10;
        QTest::newRow("below the pane") << 100 << 40 << 0 << 40 << abc << 0 << 0;
        QTest::newRow("both negative") << 100 << 40 << -3 << -3 << aKana << 21 << 13;
        QTest::newRow("larger than the pane on all sides")
            << 20 << 10 << -5 << -3 << std::string("ABCD") << 20 << 10;
        QTest::newRow("INT_MIN, INT_MIN") << 100 << 40 << INT_MIN << INT_MIN << abc << 0 << 0;
        QTest::newRow("INT_MAX, 0") << 100 << 40 << INT_MAX << 0 << abc << 0 << 0;
        QTest::newRow("0, INT_MAX") << 100 << 40 << 0 << INT_MAX << abc << 0 << 0;
        QTest::newRow("INT_MIN x, row 0") << 100 << 40 << INT_MIN << 0 << abc << 0 << 0;
        QTest::newRow("0, INT_MIN") << 100 << 40 << 0 << INT_MIN << abc << 0 << 0;
        QTest::newRow("empty text") << 100 << 40 << 0 << 0 << std::string() << 0 << 0;
    }
    void textOutClips() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(std::string, text);
        QFETCH(int, visibleWidth);
        QFETCH(int, visibleHeight);
        TPaneHost host;
        const QPoint origin(40, 20);
        QImage whole = host.Drawn(40 + int(text.size()) * 8 + 40, 56, origin.x(), origin.y(), text);
        QImage clipped = host.Drawn(width, height, x, y, text);

        // What changed is the visible part of the extent, and it matches the whole drawing.
        const long long extentRight =
            static_cast<long long>(x) + static_cast<long long>(text.size()) * 8;
        QRect visible;
        if (visibleWidth > 0) {
            const int left = std::max(x, 0), top = std::max(y, 0);
            visible = QRect(left, top, int(std::min<long long>(extentRight, width)) - left,
                            std::min(y + 16, height) - top);
        }
        QCOMPARE(visible.width(), visibleWidth);
        QCOMPARE(visible.height(), visibleHeight);
        QCOMPARE(CountColor(clipped, clipped.rect(), Rgb(Ground)),
                 width * height - visibleWidth * visibleHeight);
        if (visibleWidth > 0) {
            const QPoint inWhole(origin.x() + visible.left() - x, origin.y() + visible.top() - y);
            QString diff =
                FirstDifference(clipped, visible.topLeft(), whole, inWhole, visible.size());
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // Far left of the pane, a long run still puts each byte at x + 8 * index.
    void longTextFarLeftKeepsItsGrid() {
        TPaneHost host;
        std::string text = Repeat("\x82\xa0", 50000) + "\x82" + "B";
        const int x = -8 * (int(text.size()) - 1);
        QImage picture = host.Drawn(64, 16, x, 0, text);
        QImage alone = host.Drawn(64, 16, 0, 0, "B");
        QCOMPARE(picture, alone);
    }

    void fillRectClips_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("right"); // exclusive
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QRect>("filled");
        QTest::newRow("inside") << 2 << 3 << 10 << 8 << QRect(2, 3, 8, 5);
        QTest::newRow("over the top-left corner") << -5 << -5 << 3 << 3 << QRect(0, 0, 3, 3);
        QTest::newRow("over the bottom-right corner")
            << 15 << 5 << 100 << 100 << QRect(15, 5, 5, 5);
        QTest::newRow("everything")
            << INT_MIN << INT_MIN << INT_MAX << INT_MAX << QRect(0, 0, 20, 10);
        QTest::newRow("inverted") << 10 << 8 << 2 << 3 << QRect();
        QTest::newRow("empty") << 4 << 4 << 4 << 9 << QRect();
        QTest::newRow("outside") << 30 << 0 << 40 << 10 << QRect();
    }
    void fillRectClips() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, right);
        QFETCH(int, bottom);
        QFETCH(QRect, filled);
        TPaneHost host;
        TImage* pane = host.Pane(20, 10);
        pane->Canvas->FillRect({left, top, right, bottom});
        const QImage& picture = PictureOf(*pane);
        QCOMPARE(CountColor(picture, picture.rect(), Rgb(Back)), filled.width() * filled.height());
        if (!filled.isEmpty())
            QVERIFY(AllPixels(picture, filled, Rgb(Back)));
    }

    // The message pane's two rows are blanked, and only they: the spare row below stays.
    void clearMessageAreaBlanksExactlyItsRows() {
        TForm1* form = MakeForm();
        TCanvas& message = *form->Image4->Canvas;
        message.Brush.Color = clRed;
        message.FillRect(message.ClipRect());
        message.Brush.Color = clBlack;
        const QImage& picture = PictureOf(*form->Image4);
        QCOMPARE(picture.size(), QSize(633, 33));

        form->ClearMessageArea();
        QVERIFY(AllPixels(picture, QRect(0, 0, 633, 32), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(0, 32, 633, 1), qRgb(255, 0, 0)));
    }

    void fullWidthBlanksAtRow16BlankTheSecondRowOnly() {
        TForm1* form = MakeForm();
        TCanvas& message = *form->Image4->Canvas;
        message.Brush.Color = clRed;
        message.FillRect(message.ClipRect());
        message.Brush.Color = clBlack;
        message.TextOut(0, 16, FullWidthBlanks(40));
        const QImage& picture = PictureOf(*form->Image4);
        QVERIFY(AllPixels(picture, QRect(0, 0, 633, 16), qRgb(255, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(0, 16, 633, 16), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(0, 32, 633, 1), qRgb(255, 0, 0)));
    }

    // After a draw the pane repaints at least what the draw changed, clipped to the pane,
    // however far the text runs off it.
    void repaintCoversWhatWasDrawn_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<std::string>("text");
        QTest::addColumn<QRect>("changed");
        QTest::newRow("one cell") << QPoint(8, 48) << std::string("A") << QRect(8, 48, 8, 16);
        QTest::newRow("double-byte")
            << QPoint(16, 0) << std::string("\x82\xa0") << QRect(16, 0, 16, 16);
        QTest::newRow("clipped right")
            << QPoint(304, 0) << std::string("ABC") << QRect(304, 0, 17, 16);
        QTest::newRow("clipped left")
            << QPoint(-8, 16) << std::string("XYZ") << QRect(0, 16, 16, 16);
        QTest::newRow("clipped at the bottom")
            << QPoint(0, 312) << std::string("AB") << QRect(0, 312, 16, 8);
        QTest::newRow("a long run")
            << QPoint(0, 64) << std::string(200, 'w') << QRect(0, 64, 321, 16);
    }
    void repaintCoversWhatWasDrawn() {
        QFETCH(QPoint, at);
        QFETCH(std::string, text);
        QFETCH(QRect, changed);
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QCoreApplication::processEvents();
        TPaintRegions regions(WidgetOf(*form->Image1));
        form->Image1->Canvas->Brush.Color = clBlue;
        form->Image1->Canvas->TextOut(at.x(), at.y(), text);
        QTRY_VERIFY(!regions.Painted.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY2(regions.Painted.intersected(changed) == QRegion(changed),
                 qPrintable(QString("painted %1 rectangles, bounds %2,%3 %4x%5")
                                .arg(regions.Painted.rectCount())
                                .arg(regions.Painted.boundingRect().x())
                                .arg(regions.Painted.boundingRect().y())
                                .arg(regions.Painted.boundingRect().width())
                                .arg(regions.Painted.boundingRect().height())));
    }

    // Several draws before a repaint, in whatever order and overlapping as a step's moves
    // do: every one is repainted, and the window shows the pane's picture where it lies.
    void repaintCoversEveryDraw_data() {
        QTest::addColumn<QList<QPoint>>("draws"); // each a cell drawn with "A"
        QTest::newRow("lower row first") << QList<QPoint>{{8, 160}, {8, 48}};
        QTest::newRow("right of one below")
            << QList<QPoint>{{200, 64}, {16, 96}, {104, 16}, {40, 240}};
        QTest::newRow("a merged rectangle over another")
            << QList<QPoint>{{40, 64}, {8, 32}, {16, 48}, {24, 64}, {32, 80}, {120, 300}};
        QTest::newRow("more than are kept apart")
            << QList<QPoint>{{8, 300},  {264, 16}, {24, 272},  {240, 48}, {40, 240},
                             {216, 80}, {56, 208}, {192, 112}, {72, 176}, {168, 144}};
    }
    void repaintCoversEveryDraw() {
        QFETCH(QList<QPoint>, draws);
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QCoreApplication::processEvents();
        QWidget* pane = WidgetOf(*form->Image1);
        TPaintRegions regions(pane);
        form->Image1->Canvas->Brush.Color = clBlue;
        for (const QPoint& at : draws)
            form->Image1->Canvas->TextOut(at.x(), at.y(), "A");
        QTRY_VERIFY(!regions.Painted.isEmpty());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        for (const QPoint& at : draws) {
            const QRect cell(at, QSize(8, 16));
            QVERIFY2(
                regions.Painted.intersected(cell) == QRegion(cell),
                qPrintable(QString("the cell at %1,%2 is not repainted").arg(at.x()).arg(at.y())));
        }
        // What the window system was given, against the pane's own picture.
        const QPoint origin = pane->mapTo(pane->window(), QPoint(0, 0));
        const QImage shown = pane->screen()
                                 ->grabWindow(pane->window()->winId(), origin.x(), origin.y(),
                                              pane->width(), pane->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), pane->size());
        const QString difference =
            FirstDifference(shown, {0, 0}, PictureOf(*form->Image1), {0, 0}, shown.size());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A command that draws on one pane, sets the time caption and then draws on another
    // (a step through its time line) shows both panes in one repaint of the window: the
    // caption shown at once holds back neither pane's change.
    void aCommandsDrawsMakeOneRepaint() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        // Every part quiet for longer than a frame, as between two key presses.
        QElapsedTimer quiet;
        quiet.start();
        QVERIFY(QTest::qWaitFor([&] { return quiet.elapsed() > 100; }));
        TPaintRegions map(WidgetOf(*form->Image1)), messages(WidgetOf(*form->Image4));
        form->Image1->Canvas->TextOut(8, 48, "@");
        form->Label1->SetCaption("TIME: 5");
        form->Image4->Canvas->TextOut(0, 0, "HIT");
        // The next turns of the event loop, without waiting: a change held for the next
        // frame would come a frame later.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QVERIFY(map.Painted.intersects(QRect(8, 48, 8, 16)));
        QVERIFY2(messages.Painted.intersects(QRect(0, 0, 24, 16)),
                 "the message pane's change waits for a frame after the map's");
    }

    // A pane shown another's cells has its pixels, cell for cell: neighbours of other
    // colours, halves of double-byte characters, invalid bytes, the cut last column and
    // row; and what differs is all that is painted again.
    void showingCellsPaintsWhatDrawingPainted_data() {
        QTest::addColumn<QStringList>("draws"); // "x,y,fore,back,hex" each
        QTest::newRow("neighbours in other colours") << QStringList{
            "0,0,ffffff,000000,24", "8,0,ffffff,0000ff,2e2e", "24,0,ff0000,00ff00,41"};
        QTest::newRow("half of a double-byte character overwritten") << QStringList{
            "0,16,ffffff,000000,82a082a2", "8,16,ffff00,000000,58", "24,16,00ffff,ff00ff,23"};
        QTest::newRow("cut at the right and the bottom") << QStringList{
            "304,0,ffffff,0000ff,414243", "296,320,ffffff,ff0000,8e9a", "0,320,ffffff,000000,5a"};
        QTest::newRow("left of the pane") << QStringList{"-8,32,ffffff,0000ff,82a0415a"};
        QTest::newRow("invalid and control bytes")
            << QStringList{"0,48,ffffff,000000,81fd011b8220", "40,48,00ff00,000000,857f"};
    }
    void showingCellsPaintsWhatDrawingPainted() {
        QFETCH(QStringList, draws);
        TPaneHost host;
        TImage* drawn = host.Pane(305, 337);
        TImage* shown = host.Pane(305, 337);
        for (const QString& draw : draws) {
            const QStringList f = draw.split(',');
            TCanvas& canvas = *drawn->Canvas;
            canvas.Font.Color = TColor(RGBColor(f[2].mid(0, 2).toUInt(nullptr, 16),
                                                f[2].mid(2, 2).toUInt(nullptr, 16),
                                                f[2].mid(4, 2).toUInt(nullptr, 16)));
            canvas.Brush.Color = TColor(RGBColor(f[3].mid(0, 2).toUInt(nullptr, 16),
                                                 f[3].mid(2, 2).toUInt(nullptr, 16),
                                                 f[3].mid(4, 2).toUInt(nullptr, 16)));
            const QByteArray bytes = QByteArray::fromHex(f[4].toLatin1());
            canvas.TextOut(f[0].toInt(), f[1].toInt(),
                           std::string(bytes.constData(), bytes.size()));
        }
        QVERIFY(drawn->Cells().Exact());
        shown->ShowCells(drawn->Cells());
        QCOMPARE(PictureOf(*shown), PictureOf(*drawn));
        QVERIFY(shown->Cells() == drawn->Cells());
        // Shown again, nothing differs, so nothing is painted: the picture stays whole.
        shown->ShowCells(drawn->Cells());
        QCOMPARE(PictureOf(*shown), PictureOf(*drawn));
    }

    // The pane widget shows the picture it holds.
    void paneShowsItsPicture() {
        TForm1* form = MakeForm();
        form->Image4->Canvas->Font.Color = clYellow;
        form->Image4->Canvas->TextOut(0, 0, "\x82\xa0 Tallowmere");
        QImage shown =
            WidgetOf(*form->Image4)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(633, 33));
        QVERIFY(FirstDifference(shown, {0, 0}, PictureOf(*form->Image4), {0, 0}, shown.size())
                    .isEmpty());
    }
};

QTEST_MAIN(CanvasTest)
#include "test_canvas.moc"
