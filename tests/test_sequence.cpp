// The escape-sequence parser: one table of pieces, each with the whole expected result.
#include "screen/Sequence.h"

#include <QtTest>
#include <limits>

namespace {
constexpr int Max = std::numeric_limits<std::int32_t>::max();
constexpr int Min = std::numeric_limits<std::int32_t>::min();

QByteArray Bytes(const char* data, int size) { return QByteArray(data, size); }
} // namespace

class SequenceTest : public QObject {
    Q_OBJECT
  private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("param1");
        QTest::addColumn<int>("param2");
        QTest::addColumn<int>("param3");
        QTest::addColumn<QByteArray>("text");

        auto row = [](const char* name, const QByteArray& piece, int kind, int p1, int p2, int p3,
                      const QByteArray& text) {
            QTest::newRow(name) << piece << kind << p1 << p2 << p3 << text;
        };

        // Position.
        row("position", "[22;31H", skPosition, 22, 31, 0, "");
        row("position with text", "[5;44Habc", skPositionText, 5, 44, 0, "abc");
        row("position row only", "[7H", skPosition, 7, 0, 0, "");
        row("position bare", "[H", skPosition, 0, 0, 0, "");
        row("three parameters: third replaces column", "[1;2;3H", skPosition, 1, 3, 0, "");
        row("empty column", "[5;H", skPosition, 5, 0, 0, "");
        row("empty row", "[;5H", skPosition, 0, 5, 0, "");
        row("H of the text is the final", "[0JHello", skPositionText, 0, 0, 0, "ello");
        row("negative row", "[-3;4H", skPosition, -3, 4, 0, "");
        row("plus sign", "[+7;4H", skPosition, 7, 4, 0, "");
        row("sign alone", "[-;4H", skPosition, 0, 4, 0, "");
        row("double sign", "[--3;4H", skPosition, 0, 4, 0, "");
        row("leading blanks", "[  12; 9H", skPosition, 12, 9, 0, "");
        row("digits up to first non-digit", "[1 2;4x5H", skPosition, 1, 4, 0, "");
        row("non-numeric parameter", "[ab;?H", skPosition, 0, 0, 0, "");

        // Erase.
        row("erase", "[K", skErase, 0, 0, 0, "");
        row("erase digits dropped", "[2K", skErase, 0, 0, 0, "");
        row("erase with text", "[K12", skEraseText, 0, 0, 0, "12");
        row("erase after ';' keeps the stored parameter", "[1;2K", skErase, 1, 0, 0, "");

        // Attribute.
        row("attribute", "[33m", skAttribute, 33, 0, 0, "");
        row("attribute with text", "[7;33mX", skAttributeText, 7, 33, 0, "X");
        row("attribute three parameters", "[0;33;40m", skAttribute, 0, 33, 40, "");
        row("attribute bare", "[m", skAttribute, 0, 0, 0, "");
        row("attribute empty middle", "[1;;4m", skAttribute, 1, 0, 4, "");

        // Only the first final letter counts; the rest is text.
        row("later finals are text after H", "[5;5HKm", skPositionText, 5, 5, 0, "Km");
        row("later finals are text after K", "[KHm", skEraseText, 0, 0, 0, "Hm");
        row("later finals are text after m", "[32mHK", skAttributeText, 32, 0, 0, "HK");

        // Case-sensitive finals: h, k, M and J are ordinary characters.
        row("lower h is no final", "[5;5h", skInvalid, 5, 0, 0, "");
        row("lower k is no final", "[2k", skInvalid, 0, 0, 0, "");
        row("upper M is no final", "[2M", skInvalid, 0, 0, 0, "");
        row("lower h then K", "[5;5hK", skErase, 5, 0, 0, "");
        row("upper M then m", "[33Mm", skAttribute, 33, 0, 0, "");
        row("J then nothing", "[2J", skInvalid, 0, 0, 0, "");
        row("private sequence", "[>5h", skInvalid, 0, 0, 0, "");
        row("private mode", "[?25l", skInvalid, 0, 0, 0, "");

        // The third ';' ends the parse.
        row("fourth attribute parameter", "[1;2;3;4m", skInvalid, 1, 2, 3, "");
        row("fourth position parameter", "[1;2;3;4H", skInvalid, 1, 2, 3, "");
        row("three semicolons then text", "[;;;mX", skInvalid, 0, 0, 0, "");

        // Too short or no final letter.
        row("empty piece", "", skInvalid, 0, 0, 0, "");
        row("lone bracket", "[", skInvalid, 0, 0, 0, "");
        row("only parameters", "[5;5", skInvalid, 5, 0, 0, "");
        row("plain text", "hello", skInvalid, 0, 0, 0, "");

        // The first byte is skipped unread, whatever it is.
        row("other first byte", "X5;5H", skPosition, 5, 5, 0, "");
        row("final letter as first byte", "H5;5H", skPosition, 5, 5, 0, "");
        row("m as first byte", "m33m", skAttribute, 33, 0, 0, "");
        row("lone final letter", "H", skInvalid, 0, 0, 0, "");
        row("semicolon as first byte", ";5H", skPosition, 5, 0, 0, "");

        // Parameters of any length, saturating at the 32-bit limits.
        row("three-digit row", "[100;5H", skPosition, 100, 5, 0, "");
        row("leading zeros", "[007;0005H", skPosition, 7, 5, 0, "");
        row("largest value", "[2147483647;2147483647H", skPosition, Max, Max, 0, "");
        row("one past largest", "[2147483648;5H", skPosition, Max, 5, 0, "");
        row("huge value", "[99999999999999999999999;5H", skPosition, Max, 5, 0, "");
        row("smallest value", "[-2147483648m", skAttribute, Min, 0, 0, "");
        row("one past smallest", "[-2147483649m", skAttribute, Min, 0, 0, "");
        row("huge negative", "[-99999999999999999999m", skAttribute, Min, 0, 0, "");
        row("thousand digits", "[" + QByteArray(1000, '9') + ";0" + QByteArray(1000, '0') + "1H",
            skPosition, Max, 1, 0, "");
        row("long parameter without final", "[" + QByteArray(100000, '1'), skInvalid, 0, 0, 0, "");

        // Text is every byte after the final letter, unscanned and uncut.
        row("long text", "[5;3H" + QByteArray(500, 'a'), skPositionText, 5, 3, 0,
            QByteArray(500, 'a'));
        // 0x83 0x48 is one double-byte character whose second byte is "H".
        row("double-byte text", Bytes("[33m\x82\xa0\x83\x48", 8), skAttributeText, 33, 0, 0,
            Bytes("\x82\xa0\x83\x48", 4));
        row("zero byte in text", Bytes("[K\0z", 4), skEraseText, 0, 0, 0, Bytes("\0z", 2));
        row("zero byte in parameter", Bytes("[5\0;6H", 6), skPosition, 5, 6, 0, "");
    }

    void parse() {
        QFETCH(QByteArray, piece);
        QFETCH(int, kind);
        QFETCH(int, param1);
        QFETCH(int, param2);
        QFETCH(int, param3);
        QFETCH(QByteArray, text);

        const TSequence result =
            ParseSequence(std::string_view(piece.constData(), std::size_t(piece.size())));
        QCOMPARE(int(result.Kind), kind);
        QCOMPARE(result.Param1, param1);
        QCOMPARE(result.Param2, param2);
        QCOMPARE(result.Param3, param3);
        QCOMPARE(QByteArray(result.Text.data(), qsizetype(result.Text.size())), text);
    }
};

QTEST_MAIN(SequenceTest)
#include "test_sequence.moc"
