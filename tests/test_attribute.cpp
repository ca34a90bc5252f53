// The attribute table: codes applied in order to a starting pair, colours as RGB hex.
#include "screen/Attribute.h"

#include <QtTest>

namespace {
TColor FromHex(const QString& hex) {
    const unsigned rgb = hex.mid(1).toUInt(nullptr, 16);
    return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
} // namespace

class AttributeTest : public QObject {
    Q_OBJECT
  private slots:
    void apply_data() {
        QTest::addColumn<QString>("fore");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("expectedFore");
        QTest::addColumn<QString>("expectedBack");

        const QString black = "#000000", red = "#ff0000", green = "#00ff00", yellow = "#ffff00",
                      blue = "#0000ff", magenta = "#ff00ff", cyan = "#00ffff", white = "#ffffff",
                      grey = "#808080";
        auto row = [](const char* name, const QString& fore, const QString& back,
                      const QList<int>& codes, const QString& expectedFore,
                      const QString& expectedBack) {
            QTest::newRow(name) << fore << back << codes << expectedFore << expectedBack;
        };

        // Every foreground code, from a pair whose background must go black.
        const QString foregrounds[] = {black, red, green, yellow, blue, magenta, cyan, white};
        for (int i = 0; i < 8; ++i) {
            const QByteArray name = "foreground " + QByteArray::number(30 + i);
            row(name.constData(), grey, magenta, {30 + i}, foregrounds[i], black);
        }
        // Every background code leaves the text colour alone.
        for (int i = 0; i < 8; ++i) {
            const QByteArray name = "background " + QByteArray::number(40 + i);
            row(name.constData(), cyan, grey, {40 + i}, cyan, foregrounds[i]);
        }

        row("reverse of white on black", white, black, {7}, black, white);
        row("reverse drops the old background", yellow, blue, {7}, black, yellow);
        row("reverse twice is black on black", green, red, {7, 7}, black, black);
        row("foreground resets background", green, red, {32}, green, black);
        row("background after foreground", white, black, {33, 41}, yellow, red);
        row("foreground after background", white, black, {41, 33}, yellow, black);
        row("reverse after background", white, black, {44, 7}, black, white);

        // Codes without meaning here change nothing.
        for (int code : {0,
                         1,
                         2,
                         4,
                         5,
                         6,
                         8,
                         29,
                         38,
                         39,
                         48,
                         49,
                         50,
                         70,
                         90,
                         97,
                         107,
                         137,
                         307,
                         -1,
                         -7,
                         -33,
                         std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::min()}) {
            const QByteArray name = "no change " + QByteArray::number(code);
            row(name.constData(), yellow, blue, {code}, yellow, blue);
        }
    }

    void apply() {
        QFETCH(QString, fore);
        QFETCH(QString, back);
        QFETCH(QList<int>, codes);
        QFETCH(QString, expectedFore);
        QFETCH(QString, expectedBack);

        TColorPair pair{FromHex(fore), FromHex(back)};
        for (int code : codes)
            ApplyAttribute(code, pair);
        QCOMPARE(QString::fromStdString(ColorToHex(pair.ForeColor)), expectedFore);
        QCOMPARE(QString::fromStdString(ColorToHex(pair.BackColor)), expectedBack);
    }
};

QTEST_MAIN(AttributeTest)
#include "test_attribute.moc"
