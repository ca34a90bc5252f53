// The line renderer: the exact drawing calls each line makes on recording panes, the
// state it leaves, and a few pixel checks on the real panes of the main window.
#include "support/TestSupport.h"

#include "base/Trace.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"

#include <QtTest>
#include <limits>

namespace {

const QString White = "#ffffff", Black = "#000000", Red = "#ff0000", Green = "#00ff00",
              Yellow = "#ffff00", Blue = "#0000ff", Cyan = "#00ffff";

// Between two lines of a row: a new step begins, as the playback commands clear AttrSet.
const QByteArray NewStep = "--new step--";

QString Text(const char* pane, int x, int y, const QString& fore, const QString& back,
             const QByteArray& bytes) {
    return QString("text %1 %2 %3 %4 %5 %6")
        .arg(pane)
        .arg(x)
        .arg(y)
        .arg(fore, back, QString::fromLatin1(bytes.toHex()));
}

QByteArray FullBlanks(int n) {
    QByteArray blanks;
    for (int i = 0; i < n; ++i)
        blanks += "\x81\x40";
    return blanks;
}

// The side-row clear: 18 full-width blanks, white on black, from x 0.
QString ClearSide(int y) { return Text("side", 0, y, White, Black, FullBlanks(18)); }

QStringList Strings(const std::vector<std::string>& calls) {
    QStringList list;
    for (const std::string& call : calls)
        list << QString::fromStdString(call);
    return list;
}

std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// A renderer over three recording panes prepared as the form prepares its own; the
// calls of all three in one list, in order.
struct TRecordingPanes {
    std::vector<std::string> Calls;
    TRecordingCanvas Map{"map", 321, 320, &Calls};
    TRecordingCanvas Side{"side", 305, 337, &Calls};
    TRecordingCanvas Message{"message", 633, 33, &Calls};
    TLineRenderer Renderer{TPanes{Map, Side, Message}};

    TRecordingPanes() {
        ResetPanes(Map, Side, Message);
        for (TRecordingCanvas* pane : {&Map, &Side, &Message})
            pane->Calls.clear();
        Calls.clear();
    }

    // "cursor 1,3 side 0 attr 1 #ffff00/#000000".
    std::string State() const {
        return "cursor " + std::to_string(Renderer.State.CursorX) + "," +
               std::to_string(Renderer.State.CursorY) + " side " +
               std::to_string(Renderer.State.SideColumn) + " attr " +
               std::to_string(Renderer.State.AttrSet) + " " +
               ColorToHex(Renderer.State.Colors.ForeColor) + "/" +
               ColorToHex(Renderer.State.Colors.BackColor);
    }

    void Render(const QByteArrayList& lines) {
        for (const QByteArray& line : lines) {
            if (line == NewStep)
                Renderer.State.AttrSet = 0;
            else
                Renderer.RenderLine(View(line));
        }
    }
};

// Pixel position of a recorded text call.
struct TCallPlace {
    long long X = 0, Y = 0, Bytes = 0;
};
TCallPlace PlaceOf(const std::string& call) {
    const QStringList parts = QString::fromStdString(call).split(' ');
    return {parts.value(2).toLongLong(), parts.value(3).toLongLong(), parts.value(6).size() / 2};
}

} // namespace

class RendererTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row: the lines (a "--new step--" between two clears AttrSet as the playback
    // commands do), SideColumn before them, every drawing call in order, and the state
    // left: the cursor, SideColumn, AttrSet and the colour pair.
    void lines_data() {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("sideColumnBefore");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("state");
        auto add = [](const char* name, const QByteArrayList& lines, int sideColumnBefore,
                      const QStringList& calls, const char* state) {
            QTest::newRow(name) << lines << sideColumnBefore << calls << QString(state);
        };

        // Lines that draw nothing.
        add("no escape byte", {"ECHO hello"}, 4, {}, "cursor 0,0 side 4 attr 0 #ffffff/#000000");
        add("empty line", {""}, 0, {}, "cursor 0,0 side 0 attr 0 #ffffff/#000000");
        add("escape bytes only", {"\x1b\x1b\x1b"}, 0, {},
            "cursor 0,0 side 0 attr 0 #ffffff/#000000");
        add("escape at line start", {"\x1b[5;3HA"}, 0, {},
            "cursor 0,0 side 0 attr 0 #ffffff/#000000");
        add("escape at line start, then more", {"\x1b[5;3HA\x1b[6;4HB"}, 0,
            {Text("map", 16, 64, White, Black, "B")}, "cursor 2,4 side 0 attr 0 #ffffff/#000000");
        add("first piece looks like a sequence", {"[5;3HA\x1b[6;3HB"}, 0,
            {Text("map", 8, 64, White, Black, "B")}, "cursor 1,4 side 0 attr 0 #ffffff/#000000");

        // Map text.
        add("positioned text", {"ECHO \x1b[5;3HA"}, 0, {Text("map", 8, 48, White, Black, "A")},
            "cursor 1,3 side 0 attr 0 #ffffff/#000000");
        add("runs of escape bytes", {"ECHO \x1b\x1b\x1b[5;3HA\x1b\x1b"}, 0,
            {Text("map", 8, 48, White, Black, "A")}, "cursor 1,3 side 0 attr 0 #ffffff/#000000");
        add("coloured text", {"ECHO \x1b[5;3H\x1b[33mA"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
        add("map text never moves the cursor", {"ECHO \x1b[5;3H\x1b[31mAB\x1b[32mC"}, 0,
            {Text("map", 8, 48, Red, Black, "AB"), Text("map", 8, 48, Green, Black, "C")},
            "cursor 1,3 side 0 attr 1 #00ff00/#000000");
        add("first map cell", {"ECHO \x1b[2;2HA"}, 0, {Text("map", 0, 0, White, Black, "A")},
            "cursor 0,0 side 0 attr 0 #ffffff/#000000");
        add("last map cell", {"ECHO \x1b[21;40HA"}, 0, {Text("map", 304, 304, White, Black, "A")},
            "cursor 38,19 side 0 attr 0 #ffffff/#000000");
        add("column 41 out of range", {"ECHO \x1b[5;41HA"}, 0, {},
            "cursor 39,3 side 0 attr 0 #ffffff/#000000");
        add("column 1 out of range", {"ECHO \x1b[5;1HA"}, 0, {},
            "cursor -1,3 side 0 attr 0 #ffffff/#000000");
        add("row 1 out of range", {"ECHO \x1b[1;3HA"}, 0, {},
            "cursor 1,-1 side 0 attr 0 #ffffff/#000000");
        add("row 22 out of range", {"ECHO \x1b[22;3HA"}, 0, {},
            "cursor 1,20 side 0 attr 0 #ffffff/#000000");
        add("time position, coloured", {"ECHO \x1b[22;31H\x1b[33mx"}, 0,
            {Text("map", 232, 320, Yellow, Black, "x")},
            "cursor 29,20 side 0 attr 1 #ffff00/#000000");
        add("coloured text far right", {"ECHO \x1b[30;70H\x1b[31mZ"}, 0,
            {Text("map", 544, 448, Red, Black, "Z")}, "cursor 68,28 side 0 attr 1 #ff0000/#000000");
        add("coloured text above and left", {"ECHO \x1b[1;1H\x1b[32mZ"}, 0,
            {Text("map", -8, -16, Green, Black, "Z")},
            "cursor -1,-1 side 0 attr 1 #00ff00/#000000");
        add("three-digit row", {"ECHO \x1b[100;5H\x1b[36mq"}, 0,
            {Text("map", 24, 1568, Cyan, Black, "q")}, "cursor 3,98 side 0 attr 1 #00ffff/#000000");
        add("initial cursor is map cell 0,0", {"ECHO \x1b[36mA"}, 0,
            {Text("map", 0, 0, Cyan, Black, "A")}, "cursor 0,0 side 0 attr 1 #00ffff/#000000");
        add("text longer than 131 bytes", {"ECHO \x1b[5;3H" + QByteArray(300, 'w')}, 0,
            {Text("map", 8, 48, White, Black, QByteArray(300, 'w'))},
            "cursor 1,3 side 0 attr 0 #ffffff/#000000");
        add("double-byte map text", {"ECHO \x1b[6;4H\x82\xa0\x82\xa2"}, 0,
            {Text("map", 16, 64, White, Black, "\x82\xa0\x82\xa2")},
            "cursor 2,4 side 0 attr 0 #ffffff/#000000");

        // Attribute order: Param2, Param3, then Param1.
        add("33;44 is yellow on black", {"ECHO \x1b[5;3H\x1b[33;44mA"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
        add("44;33 is yellow on blue", {"ECHO \x1b[5;3H\x1b[44;33mA"}, 0,
            {Text("map", 8, 48, Yellow, Blue, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#0000ff");
        add("7;33;44 reverses last", {"ECHO \x1b[5;3H\x1b[7;33;44mA"}, 0,
            {Text("map", 8, 48, Black, Yellow, "A")}, "cursor 1,3 side 0 attr 1 #000000/#ffff00");
        add("33;7 reverses first", {"ECHO \x1b[5;3H\x1b[33;7mA"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
        add("attribute without text", {"ECHO \x1b[5;3H\x1b[41m"}, 0, {},
            "cursor 1,3 side 0 attr 1 #ffffff/#ff0000");
        add("reset code sets the flag only", {"ECHO \x1b[0m"}, 0, {},
            "cursor 0,0 side 0 attr 1 #ffffff/#000000");

        // Pieces that do nothing.
        add("invalid pieces ignored", {"ECHO \x1b[5;3H\x1b[2J\x1b[>5h\x1b[33mA"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A")}, "cursor 1,3 side 0 attr 1 #ffff00/#000000");
        add("fourth parameter: no colour, no text", {"ECHO \x1b[5;3H\x1b[1;2;3;33mA"}, 0, {},
            "cursor 1,3 side 0 attr 0 #ffffff/#000000");
        add("erase only moves nothing", {"ECHO \x1b[5;3H\x1b[K"}, 7, {},
            "cursor 1,3 side 0 attr 0 #ffffff/#000000");
        add("erase with text off the side column", {"ECHO \x1b[5;3H\x1b[Kabc"}, 0,
            {Text("message", 0, -288, White, Black, "abc")},
            "cursor 1,3 side 0 attr 0 #ffffff/#000000");

        // Side pane.
        add("side row from erase-with-text and coloured text",
            {"ECHO \x1b[3;44H\x1b[K12 \x1b[32mOK"}, 0,
            {ClearSide(32), Text("side", 0, 32, White, Black, "12 "),
             Text("side", 24, 32, Green, Black, "OK")},
            "cursor 42,1 side 5 attr 1 #00ff00/#000000");
        add("positioned text on the side column", {"ECHO \x1b[3;44HXYZ"}, 3, {ClearSide(32)},
            "cursor 42,1 side 0 attr 0 #ffffff/#000000");
        add("side row 1", {"ECHO \x1b[1;44H"}, 0, {ClearSide(0)},
            "cursor 42,-1 side 0 attr 0 #ffffff/#000000");
        add("side row 25", {"ECHO \x1b[25;44H"}, 0, {ClearSide(384)},
            "cursor 42,23 side 0 attr 0 #ffffff/#000000");
        add("erase-with-text sets its own length", {"ECHO \x1b[4;44H\x1b[33mAB\x1b[Kxyz"}, 0,
            {ClearSide(48), Text("side", 0, 48, Yellow, Black, "AB"),
             Text("side", 16, 48, Yellow, Black, "xyz")},
            "cursor 42,2 side 3 attr 1 #ffff00/#000000");
        add("double-byte side text advances two cells",
            {"ECHO \x1b[4;44H\x1b[K\x82\xa0\x1b[32mX\x1b[31mYZ"}, 0,
            {ClearSide(48), Text("side", 0, 48, White, Black, "\x82\xa0"),
             Text("side", 16, 48, Green, Black, "X"), Text("side", 24, 48, Red, Black, "YZ")},
            "cursor 42,2 side 5 attr 1 #ff0000/#000000");
        add("column 43 is not the side", {"ECHO \x1b[23;45H\x1b[Kmsg\x1b[33mA"}, 0,
            {Text("message", 0, 0, White, Black, "msg"), Text("map", 344, 336, Yellow, Black, "A")},
            "cursor 43,21 side 0 attr 1 #ffff00/#000000");
        add("side text in reverse", {"ECHO \x1b[9;44H\x1b[7;36mHP"}, 0,
            {ClearSide(128), Text("side", 0, 128, Black, Cyan, "HP")},
            "cursor 42,7 side 2 attr 1 #000000/#00ffff");

        // Message pane: its own colours, whatever the pair.
        add("message row 23", {"ECHO \x1b[23;1H\x1b[Kmessage"}, 0,
            {Text("message", 0, 0, White, Black, "message")},
            "cursor -1,21 side 0 attr 0 #ffffff/#000000");
        add("message row 24", {"ECHO \x1b[24;1H\x1b[Kmessage"}, 0,
            {Text("message", 0, 16, White, Black, "message")},
            "cursor -1,22 side 0 attr 0 #ffffff/#000000");
        add("message row 22", {"ECHO \x1b[22;1H\x1b[Kmessage"}, 0,
            {Text("message", 0, -16, White, Black, "message")},
            "cursor -1,20 side 0 attr 0 #ffffff/#000000");
        add("message ignores the colour pair", {"ECHO \x1b[23;1H\x1b[33;44m\x1b[Kwarn"}, 0,
            {Text("message", 0, 0, White, Black, "warn")},
            "cursor -1,21 side 0 attr 1 #ffff00/#000000");

        // State carried from line to line within a step, and reset by a new step.
        add("colour carries to the next line of a step",
            {"ECHO \x1b[5;3H\x1b[33mA", "ECHO \x1b[6;3HB"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A"), Text("map", 8, 64, Yellow, Black, "B")},
            "cursor 1,4 side 0 attr 1 #ffff00/#000000");
        add("a new step starts white on black",
            {"ECHO \x1b[5;3H\x1b[33mA", NewStep, "ECHO \x1b[6;3HB"}, 0,
            {Text("map", 8, 48, Yellow, Black, "A"), Text("map", 8, 64, White, Black, "B")},
            "cursor 1,4 side 0 attr 0 #ffffff/#000000");
        add("cursor carries to the next line", {"ECHO \x1b[5;3H", NewStep, "ECHO \x1b[31mC"}, 0,
            {Text("map", 8, 48, Red, Black, "C")}, "cursor 1,3 side 0 attr 1 #ff0000/#000000");
        add("side column carries to the next line", {"ECHO \x1b[3;44H\x1b[KAB", "ECHO \x1b[32mCD"},
            0,
            {ClearSide(32), Text("side", 0, 32, White, Black, "AB"),
             Text("side", 16, 32, Green, Black, "CD")},
            "cursor 42,1 side 4 attr 1 #00ff00/#000000");
    }

    void lines() {
        QFETCH(QByteArrayList, lines);
        QFETCH(int, sideColumnBefore);
        QFETCH(QStringList, calls);
        QFETCH(QString, state);
        TRecordingPanes panes;
        panes.Renderer.State.SideColumn = sideColumnBefore;
        panes.Render(lines);
        QCOMPARE(Strings(panes.Calls), calls);
        QCOMPARE(QString::fromStdString(panes.State()), state);
    }

    // Parameters at the 32-bit limits: the cursor saturates and the text lands far off
    // the panes, never wrapped round into them.
    void hugePositions_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("cursorX");
        QTest::addColumn<int>("cursorY");
        const int max = std::numeric_limits<std::int32_t>::max();
        const int min = std::numeric_limits<std::int32_t>::min();
        QTest::newRow("largest") << QByteArray("ECHO \x1b[2147483647;2147483647H\x1b[31mXYZ")
                                 << max - 2 << max - 2;
        QTest::newRow("smallest") << QByteArray("ECHO \x1b[-2147483648;-2147483648H\x1b[31mXYZ")
                                  << min << min;
        QTest::newRow("saturated")
            << QByteArray("ECHO \x1b[99999999999;99999999999H\x1b[31mXYZ") << max - 2 << max - 2;
        // 32-bit pixel arithmetic would wrap these to x 0 and y 0.
        QTest::newRow("wraps to 0,0")
            << QByteArray("ECHO \x1b[268435458;536870914H\x1b[31mXYZ") << 536870912 << 268435456;
        QTest::newRow("wraps to -8,48")
            << QByteArray("ECHO \x1b[268435461;536870913H\x1b[31mXYZ") << 536870911 << 268435459;
    }

    void hugePositions() {
        QFETCH(QByteArray, line);
        TRecordingPanes panes;
        panes.Render({line});
        QTEST(int(panes.Renderer.State.CursorX), "cursorX");
        QTEST(int(panes.Renderer.State.CursorY), "cursorY");
        QCOMPARE(panes.Map.Calls.size(), std::size_t(1));
        const TCallPlace place = PlaceOf(panes.Map.Calls[0]);
        QCOMPARE(place.Bytes, 3LL);
        const bool right = place.X >= 321, below = place.Y >= 320;
        const bool left = place.X + 8 * place.Bytes <= 0, above = place.Y + 16 <= 0;
        QVERIFY2(right || left, panes.Map.Calls[0].c_str());
        QVERIFY2(below || above, panes.Map.Calls[0].c_str());
        QVERIFY(panes.Side.Calls.empty());
        QVERIFY(panes.Message.Calls.empty());
    }

    // The same lines through the main window reach its panes by their names.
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
