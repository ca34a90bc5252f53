// The line list: how a replay's bytes are cut into lines, and its two errors.
#include "support/TestSupport.h"

#include "gui/StringList.h"
#include "gui/Trace.h"
#include "gui/Types.h"

#include <QDir>
#include <QScopeGuard>
#include <QtTest>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

std::vector<std::string> LinesOf(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.emplace_back(list.Strings(i));
    return lines;
}

std::string Printable(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "[" + HexBytes(line) + "]";
    return out;
}

std::string Message(const std::exception& error) { return error.what(); }

} // namespace

class StringListTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { MakeForm(); }

    // Each row is cut both from memory and from a file: the two must agree.
    void cutsLines_data() {
        using L = std::vector<std::string>;
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<L>("lines");
        QTest::newRow("empty") << std::string() << L{};
        QTest::newRow("one line, no terminator") << std::string("abc") << L{"abc"};
        QTest::newRow("LF") << std::string("a\nb") << L{"a", "b"};
        QTest::newRow("CR") << std::string("a\rb") << L{"a", "b"};
        QTest::newRow("CR LF") << std::string("a\r\nb") << L{"a", "b"};
        QTest::newRow("final LF makes no empty line") << std::string("a\nb\n") << L{"a", "b"};
        QTest::newRow("final CR makes no empty line") << std::string("a\r") << L{"a"};
        QTest::newRow("final CR LF makes no empty line") << std::string("a\r\n") << L{"a"};
        QTest::newRow("LF alone") << std::string("\n") << L{""};
        QTest::newRow("two final LFs: one empty line") << std::string("a\n\n") << L{"a", ""};
        QTest::newRow("CR CR") << std::string("a\r\rb") << L{"a", "", "b"};
        QTest::newRow("LF CR is two terminators") << std::string("a\n\rb") << L{"a", "", "b"};
        QTest::newRow("CR CR LF") << std::string("a\r\r\nb") << L{"a", "", "b"};
        QTest::newRow("empty lines") << std::string("\r\n\r\n\n\r") << L{"", "", "", ""};
        QTest::newRow("NUL ends the text") << std::string("a\nb\0c\nd", 7) << L{"a", "b"};
        QTest::newRow("NUL first") << std::string("\0a\nb", 4) << L{};
        QTest::newRow("NUL after a terminator") << std::string("a\n\0b", 4) << L{"a"};
        QTest::newRow("NUL between CR and LF") << std::string("a\r\0\nb", 5) << L{"a"};
        QTest::newRow("bytes kept unchanged")
            << std::string("ECHO \x1b[2;2H\x1b[33m\x82\xa0\x8a\xbf\xff\x80\x7f\x01\t \r\n"
                           "PAUSE \x1b[0m\n")
            << L{"ECHO \x1b[2;2H\x1b[33m\x82\xa0\x8a\xbf\xff\x80\x7f\x01\t ", "PAUSE \x1b[0m"};
        QTest::newRow("trail byte 0x0D is still a CR")
            << std::string("\x82\r\x82\xa0") << L{"\x82", "\x82\xa0"};
        QTest::newRow("mixed terminators")
            << std::string("one\rtwo\nthree\r\nfour") << L{"one", "two", "three", "four"};
    }
    void cutsLines() {
        using L = std::vector<std::string>;
        QFETCH(std::string, bytes);
        QFETCH(L, lines);

        TStringList fromText;
        fromText.SetText(bytes);
        QCOMPARE(Printable(LinesOf(fromText)), Printable(lines));
        QCOMPARE(fromText.Count(), int(lines.size()));

        TStringList fromFile;
        fromFile.LoadFromFile(TempFile("cut.bat", bytes));
        QCOMPARE(Printable(LinesOf(fromFile)), Printable(lines));
    }

    // A list is replaced whole by the next load, never appended to.
    void loadReplacesTheLines() {
        TStringList list;
        list.SetText("a\nb\nc\n");
        list.LoadFromFile(TempFile("second.bat", "x\r\ny"));
        QCOMPARE(Printable(LinesOf(list)), Printable({"x", "y"}));
        list.SetText("");
        QCOMPARE(list.Count(), 0);
    }

    void manyLines() {
        // Ends in a CR alone and in LF alone, so both scans run over a long text.
        std::string crs, lfs;
        for (int i = 0; i < 200000; ++i) {
            crs += std::to_string(i) + "\r";
            lfs += std::to_string(i) + "\n";
        }
        for (const std::string* bytes : {&crs, &lfs}) {
            TStringList list;
            list.LoadFromFile(TempFile("many.bat", *bytes));
            QCOMPARE(list.Count(), 200000);
            QCOMPARE(std::string(list.Strings(0)), std::string("0"));
            QCOMPARE(std::string(list.Strings(123456)), std::string("123456"));
            QCOMPARE(std::string(list.Strings(199999)), std::string("199999"));
        }
    }

    void indexOutsideTheListRaises_data() {
        QTest::addColumn<long long>("index");
        QTest::addColumn<QString>("message");
        QTest::newRow("one past the end")
            << 3LL << QString("リストのインデックスが範囲を超えています (3)");
        QTest::newRow("far past the end")
            << 2147483647LL << QString("リストのインデックスが範囲を超えています (2147483647)");
        QTest::newRow("negative") << -1LL
                                  << QString("リストのインデックスが範囲を超えています (-1)");
    }
    void indexOutsideTheListRaises() {
        QFETCH(long long, index);
        QFETCH(QString, message);
        TStringList list;
        list.SetText("a\nb\nc");
        try {
            list.Strings(index);
            QFAIL("no error raised");
        } catch (const EStringListError& error) {
            QCOMPARE(QString::fromStdString(Message(error)), message);
        }
        // Still usable afterwards.
        QCOMPARE(std::string(list[2]), std::string("c"));
    }

    void emptyListRaisesOnFirstRead() {
        TStringList list;
        QCOMPARE(list.Count(), 0);
        QVERIFY_THROWS_EXCEPTION(EStringListError, list.Strings(0));
    }

    // Whatever cannot be read as a file raises the file error with its path, and the
    // list keeps what it had. None of these may block.
    void unreadableSourceRaises_data() {
        QTest::addColumn<std::string>("path");
        const std::string dir = TempDir() + "/unreadable";
        ::mkdir(dir.c_str(), 0755);
        QTest::newRow("missing file") << dir + "/missing.bat";
        QTest::newRow("missing folder") << dir + "/no/such/folder.bat";
        QTest::newRow("folder") << dir;
        QTest::newRow("empty path") << std::string();

        const std::string fifo = dir + "/pipe.bat";
        ::unlink(fifo.c_str());
        QVERIFY(::mkfifo(fifo.c_str(), 0644) == 0);
        QTest::newRow("FIFO without a writer") << fifo;

        const std::string socketPath = dir + "/socket.bat";
        ::unlink(socketPath.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        ::close(fd);
        QTest::newRow("socket") << socketPath;

        const std::string loop = dir + "/loop.bat";
        ::unlink(loop.c_str());
        QVERIFY(::symlink(loop.c_str(), loop.c_str()) == 0);
        QTest::newRow("symlink loop") << loop;

        // Address 0 is never mapped: opens, then every read fails.
        QTest::newRow("read error") << std::string("/proc/self/mem");
        QTest::newRow("Japanese name, missing") << dir + "/リプレイ 1.bat";
    }
    void unreadableSourceRaises() {
        QFETCH(std::string, path);
        TStringList list;
        list.SetText("kept\nlines");
        try {
            list.LoadFromFile(path);
            QFAIL("no error raised");
        } catch (const EFOpenError& error) {
            QCOMPARE(Message(error), "ファイル " + path + " は開けません");
        }
        QCOMPARE(Printable(LinesOf(list)), Printable({"kept", "lines"}));
    }

    // Root reads any file, so as root the load runs in a child that has given up root.
    void noReadPermissionRaises() {
        char folder[] = "/tmp/tlm-locked-XXXXXX";
        QVERIFY(::mkdtemp(folder) != nullptr);
        // Removed however the test ends.
        const QScopeGuard removeFolder([&folder] { QDir(folder).removeRecursively(); });
        ::chmod(folder, 0755);
        const std::string path = std::string(folder) + "/locked.bat";
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            QVERIFY(file != nullptr);
            std::fputs("a\nb\n", file);
            std::fclose(file);
        }
        ::chmod(path.c_str(), 0);
        auto loadFails = [&] {
            TStringList list;
            list.SetText("kept");
            try {
                list.LoadFromFile(path);
            } catch (const EFOpenError& error) {
                return Message(error) == "ファイル " + path + " は開けません" &&
                       list.Count() == 1 && list[0] == "kept";
            }
            return false;
        };
        const std::optional<bool> failed = AsUnprivileged(path, loadFails);
        if (!failed)
            QSKIP("this machine does not let root give up its rights");
        QVERIFY(*failed);
    }

    // A device that never ends is read up to its first NUL byte.
    void endlessDeviceStopsAtNul() {
        TStringList list;
        list.SetText("old");
        list.LoadFromFile("/dev/zero");
        QCOMPARE(list.Count(), 0);
    }
};

QTEST_MAIN(StringListTest)
#include "test_stringlist.moc"
