// The one Shift-JIS converter the window and the core share, against Qt's own: every
// byte and every pair of bytes decode alike, every character of the BMP encodes alike,
// and the characters the panes cut are the ones Qt's converter reads.
#include "base/ShiftJis.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>
#include <functional>
#include <random>

namespace {

std::string QtDecode(const std::string& bytes) {
    QStringDecoder decoder(ShiftJisEncoding, QStringDecoder::Flag::Stateless);
    return QString(decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))))
        .toStdString();
}

// The single character the bytes form for Qt's converter, if they form one.
std::optional<char32_t> QtCharacter(const std::string& bytes) {
    QStringDecoder decoder(ShiftJisEncoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    const std::u32string codes = text.toStdU32String();
    if (codes.size() != 1 || codes[0] == 0xFFFD || (codes[0] == 0x1A && bytes[0] != 0x1A))
        return std::nullopt;
    return codes[0];
}

std::string Hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

// Calls check with every text of one or two bytes; the hex of the first it fails on, or "".
std::string FirstFailing(const std::function<bool(const std::string& bytes)>& check) {
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = -1; trail < 256; ++trail) {
            std::string bytes(1, char(lead));
            if (trail >= 0)
                bytes += char(trail);
            if (!check(bytes))
                return Hex(bytes);
        }
    return "";
}

} // namespace

class ShiftJisTest : public QObject {
    Q_OBJECT
  private slots:
    void decodesAsQtDoes() {
        std::string first = FirstFailing(
            [](const std::string& bytes) { return FromShiftJis(bytes) == QtDecode(bytes); });
        // And whole texts, where one character's bytes may run into the next one's.
        std::mt19937 random(7);
        for (int text = 0; text < 20000; ++text) {
            std::string bytes(random() % 40, '\0');
            for (char& byte : bytes)
                byte = char(random() % 4 == 0 ? 0x81 + random() % 0x7C : random() % 256);
            if (first.empty() && FromShiftJis(bytes) != QtDecode(bytes))
                first = Hex(bytes);
        }
        QVERIFY2(first.empty(), ("first differs at " + first).c_str());
    }

    // What the panes cut: a character of one or two bytes as Qt's converter reads them.
    void cutsAsQtReads() {
        const std::string first = FirstFailing([](const std::string& bytes) {
            const TShiftJisChar got = ShiftJisCharAt(bytes, 0);
            std::optional<char32_t> expected;
            int width = 1;
            if (bytes.size() == 2 && !QtCharacter(bytes.substr(0, 1))) {
                expected = QtCharacter(bytes);
                width = 2;
            }
            if (!expected) {
                expected = QtCharacter(bytes.substr(0, 1));
                width = 1;
            }
            return expected ? got.Valid && got.Code == *expected && got.Bytes == width
                            : !got.Valid && got.Bytes == 1;
        });
        QVERIFY2(first.empty(), ("first differs at " + first).c_str());
    }

    void encodesAsQtDoes() {
        int differences = 0;
        QString first;
        for (char32_t code = 1; code < 0x10000; ++code) {
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            const QString text = QString::fromUcs4(&code, 1);
            QStringEncoder encoder(ShiftJisEncoding, QStringEncoder::Flag::Stateless);
            const QByteArray qt = encoder.encode(text);
            const std::string utf8 = text.toStdString();
            const bool exact = !encoder.hasError() && QtDecode(qt.toStdString()) == utf8;
            const std::optional<std::string> got = ToShiftJisExactly(utf8);
            // The JIS forms are taken as the CP932 characters on purpose.
            const bool jisForm =
                std::u32string(U"\u301C\u2016\u2212\u00A2\u00A3\u00AC\u2014").find(code) !=
                std::u32string::npos;
            const bool same = ToShiftJis(utf8) == qt.toStdString() &&
                              (jisForm || got.has_value() == exact) &&
                              (!got || jisForm || *got == qt.toStdString());
            if (!same && differences++ == 0)
                first = QString::number(uint(code), 16);
        }
        QVERIFY2(differences == 0, qPrintable("first differs at U+" + first));
    }
};

QTEST_MAIN(ShiftJisTest)
#include "test_shiftjis.moc"
