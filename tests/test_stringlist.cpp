// The line list: how a replay's bytes are cut into lines, and its two errors.
#include "support/TestSupport.h"

#include "base/Files.h"
#include "base/StringList.h"
#include "base/Trace.h"
#include "base/Types.h"

#include <QDir>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

#if defined(__SANITIZE_ADDRESS__)
#define TLM_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TLM_ADDRESS_SANITIZED 1
#endif
#endif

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

// A tag that tells lines of one length apart by their bytes, so that a line tagged
// with its neighbour's bytes, or cut short, shows.
unsigned TagOf(std::string_view line) {
    unsigned sum = static_cast<unsigned>(line.size());
    for (char c : line)
        sum += static_cast<unsigned char>(c);
    return sum % 4;
}

unsigned OtherTag(std::string_view) { return 0; }

// Each line's tag from the list, as TagsBy packs them.
std::string TagsOf(const TStringList& list) {
    std::string tags;
    const std::uint8_t* packed = list.TagsBy(TagOf);
    for (int i = 0; packed && i < list.Count(); ++i)
        tags += char('0' + (packed[i / 4] >> (i % 4 * 2) & 3));
    return tags;
}

std::string TagsWanted(const TStringList& list) {
    std::string tags;
    for (int i = 0; i < list.Count(); ++i)
        tags += char('0' + TagOf(list.Strings(i)));
    return tags;
}

// True when the file opens and its first read fails.
bool ReadFails(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char byte;
    const bool failed = ::read(fd, &byte, 1) < 0;
    ::close(fd);
    return failed;
}

} // namespace

class StringListTest : public QObject {
    Q_OBJECT
    TTerminal Terminal;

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
        // Read in chunks of 8 and 16 bytes, the NUL starts one: no empty line after the LF.
        QTest::newRow("NUL where a chunk starts")
            << std::string("aaaaaaaaaaaaaaa\n\0b\r\n", 20) << L{"aaaaaaaaaaaaaaa"};
        QTest::newRow("bytes kept unchanged")
            << std::string("ECHO \x1b[2;2H\x1b[33m\x82\xa0\x8a\xbf\xff\x80\x7f\x01\t \r\n"
                           "PAUSE \x1b[0m\n")
            << L{"ECHO \x1b[2;2H\x1b[33m\x82\xa0\x8a\xbf\xff\x80\x7f\x01\t ", "PAUSE \x1b[0m"};
        QTest::newRow("trail byte 0x0D is still a CR")
            << std::string("\x82\r\x82\xa0") << L{"\x82", "\x82\xa0"};
        // Read five bytes at a time, the CR LF ends the first read and the LF begins the
        // next: a line of its own, never the rest of the CR LF.
        QTest::newRow("lone CR, then a CR LF ending a read")
            << std::string("\rxy\r\n\nz") << L{"", "xy", "", "z"};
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

        // Read in pieces of every small size too, so that a CR LF, a NUL or a run of
        // sixteen bytes falls across the boundary between two reads.
        const std::string path = TempFile("cut.bat", bytes);
        for (std::size_t piece :
             {TStringList::ReadPieceBytes, std::size_t(1), std::size_t(2), std::size_t(3),
              std::size_t(5), std::size_t(16), std::size_t(17)}) {
            TStringList fromFile;
            fromFile.LoadFromFile(path, piece);
            QCOMPARE(Printable(LinesOf(fromFile)), Printable(lines));
            QVERIFY(!fromFile.TagsBy(TagOf));
            // Tagged as it is placed: lines across the chunks read on other threads
            // (eight reads each) and the last one without a terminator too.
            TStringList tagged;
            tagged.LoadFromFile(path, piece, TagOf);
            QCOMPARE(Printable(LinesOf(tagged)), Printable(lines));
            QVERIFY(tagged.TagsBy(TagOf));
            QCOMPARE(TagsOf(tagged), TagsWanted(tagged));
            QVERIFY(!tagged.TagsBy(OtherTag));
            QVERIFY(!tagged.TagsBy(nullptr));
        }
        // Lines cut from memory are not tagged.
        QVERIFY(!fromText.TagsBy(TagOf));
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

    // The line holding a byte, found on from a line: every byte of lines of every length
    // (empty ones among them) against a plain walk, from every line at or before it.
    void lineHoldingAByte() {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += std::string(std::size_t(i * 7 % 23), 'x') + "\n";
        TStringList list;
        list.SetText(text);
        const std::size_t bytes = list.Offset(list.Count());
        for (std::size_t byte = 0; byte < bytes; byte += 3) {
            std::int32_t holding = 0;
            while (holding + 1 < list.Count() && list.Offset(holding + 1) <= byte)
                ++holding;
            for (std::int32_t from = 0; from <= holding; from += 5) {
                QCOMPARE(list.LineHolding(byte, from), holding);
                // Not past the end given: the last line before it that starts in time.
                QCOMPARE(list.LineHolding(byte, from, from + 1), from);
            }
        }
        // From past the byte, the line to start from is the answer.
        QCOMPARE(list.LineHolding(0, 7), 7);
    }

    void manyLines() {
        // Ends in a CR alone, LF alone and CR LF, so every scan runs over a long text and
        // across the pieces it is read in; a NUL far in ends it.
        std::string crs, lfs, crlfs;
        for (int i = 0; i < 200000; ++i) {
            crs += std::to_string(i) + "\r";
            lfs += std::to_string(i) + "\n";
            crlfs += std::to_string(i) + "\r\n";
        }
        std::string cut = crlfs;
        cut[cut.find("\r\n150000\r\n") + 2] = '\0';
        for (const std::string* bytes : {&crs, &lfs, &crlfs, &cut}) {
            TStringList list;
            list.LoadFromFile(TempFile("many.bat", *bytes), 4099, TagOf);
            QCOMPARE(list.Count(), bytes == &cut ? 150000 : 200000);
            QCOMPARE(TagsOf(list), TagsWanted(list));
            QCOMPARE(std::string(list.Strings(0)), std::string("0"));
            QCOMPARE(std::string(list.Strings(123456)), std::string("123456"));
            QCOMPARE(std::string(list.Strings(list.Count() - 1)), std::to_string(list.Count() - 1));
            // The text is the lines one after the other, each at its offset.
            QCOMPARE(list.Offset(0), std::size_t(0));
            QCOMPARE(std::string(list.Data() + list.Offset(123456), 6), std::string("123456"));
            QCOMPARE(list.Offset(list.Count()) - list.Offset(list.Count() - 1),
                     std::to_string(list.Count() - 1).size());
            QVERIFY_THROWS_EXCEPTION(EStringListError, list.Offset(list.Count() + 1));
        }
    }

    // Only what the text holds is kept: 4 bytes a line beyond its bytes, terminators
    // and whatever follows a NUL dropped.
    void keepsOnlyTheText() {
        std::string bytes;
        for (int i = 0; i < 100000; ++i)
            bytes += "ECHO \x1b[3;3HA\r\n";
        const std::size_t text = 100000 * std::string("ECHO \x1b[3;3HA").size();
        TStringList list;
        list.LoadFromFile(TempFile("kept.bat", bytes + std::string(4u << 20, '\0')));
        QCOMPARE(list.Count(), 100000);
        QVERIFY2(list.Capacity() <= text + 4 * 100001 + 64,
                 std::to_string(list.Capacity()).c_str());
    }

    // Offsets past 4 GiB, from a text mapped from one small file many times over.
    void textPastFourGiB() {
        const std::size_t block = std::size_t(1) << 20,
                          total = (std::size_t(1) << 32) + 256 * block;
        // The text's copy and its offsets, and room to spare; AddressSanitizer's allocator
        // holds about twice the text at its peak.
#if defined(TLM_ADDRESS_SANITIZED)
        const std::size_t needed = 2 * total + (std::size_t(2) << 30);
#else
        const std::size_t needed = total + total / 8 + (std::size_t(2) << 30);
#endif
        if (AvailableMemory() < needed)
            QSKIP(qPrintable(QString("needs about %1 GB of free memory").arg(needed >> 30)));
        // Lines of 63 bytes and a LF, each different within the block: a line read at
        // the wrong offset shows other bytes.
        std::string pattern;
        for (std::size_t i = 0; pattern.size() < block; ++i) {
            std::string line = std::to_string(i) + ":";
            line.resize(63, char('a' + i % 26));
            pattern += line + "\n";
        }
        QCOMPARE(pattern.size(), block);
        const int fd = ::open(TempFile("block.bat", pattern).c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        char* const area = static_cast<char*>(
            ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        QVERIFY(area != MAP_FAILED);
        const QScopeGuard unmap([&] {
            ::munmap(area, total);
            ::close(fd);
        });
        for (std::size_t at = 0; at < total; at += block)
            QVERIFY(::mmap(area + at, block, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) ==
                    area + at);

        TStringList list;
        list.SetText(std::string_view(area, total));
        const long long perBlock = 16384, lines = perBlock * static_cast<long long>(total / block);
        QCOMPARE(static_cast<long long>(list.Count()), lines);
        auto expected = [&](long long i) {
            return pattern.substr(static_cast<std::size_t>(i % perBlock) * 64, 63);
        };
        // Around the line that straddles 4 GiB, and the last one.
        const long long across = (1LL << 32) / 63;
        for (long long i : {0LL, across - 1, across, across + 1, across + 2, lines - 1}) {
            QCOMPARE(std::string(list.Strings(i)), expected(i));
            QCOMPARE(list.Offset(i), static_cast<std::size_t>(i) * 63);
        }
        QCOMPARE(list.Offset(lines), static_cast<std::size_t>(lines) * 63);
        QVERIFY(list.Capacity() <= static_cast<std::size_t>(lines) * (63 + 4) + 64);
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

        // Devices: an endless one, and a terminal that would wait for input forever,
        // named directly and through a link.
        // Devices of the test's own, where they can be made.
        if (MakeDeviceNode(dir + "/zero.bat", 1, 5))
            QTest::newRow("endless device") << dir + "/zero.bat";
        if (MakeDeviceNode(dir + "/null.bat", 1, 3))
            QTest::newRow("empty device") << dir + "/null.bat";
        if (MakeDeviceNode(dir + "/ptmx.bat", 5, 2))
            QTest::newRow("terminal multiplexer") << dir + "/ptmx.bat";
        QVERIFY(Terminal.Open());
        QTest::newRow("terminal") << Terminal.Path;
        const std::string link = dir + "/terminal.bat";
        ::unlink(link.c_str());
        QVERIFY(::symlink(Terminal.Path.c_str(), link.c_str()) == 0);
        QTest::newRow("link to a terminal") << link;

        // A regular file of the kernel's whose every read fails, where the machine has
        // one (the loopback device has no link speed).
        const std::string failing = "/sys/class/net/lo/speed";
        if (ReadFails(failing))
            QTest::newRow("read error") << failing;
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

    // The size a file reports when opened is all that is read: a file of the kernel's
    // that reports none reads as empty.
    void readsNoMoreThanTheReportedSize() {
        TStringList list;
        list.SetText("old");
        list.LoadFromFile("/proc/self/mem");
        QCOMPARE(list.Count(), 0);
    }

    // A file that holds less than its size said when it was opened (it shrank meanwhile,
    // as some of the kernel's files hold less than they say) is read to its real end, and
    // the read returns.
    void readsToTheRealEnd() {
        std::string bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += "line " + std::to_string(i) + "\r\n";
        const std::string path = TempFile("shrinking.bat", bytes);
        TReadOnlyFile file;
        QVERIFY(file.Open(path));
        QCOMPARE(file.Size(), std::uint64_t(bytes.size()));
        QVERIFY(::truncate(path.c_str(), 100) == 0);
        TStringList list;
        list.LoadFromFile(file, path, 16);
        TStringList held;
        held.SetText(bytes.substr(0, 100));
        QCOMPARE(Printable(LinesOf(list)), Printable(LinesOf(held)));

        QVERIFY(file.Open(path));
        QVERIFY(::truncate(path.c_str(), 10) == 0);
        char buffer[64];
        QCOMPARE(file.Read(buffer, sizeof buffer), 10LL);
        QCOMPARE(file.Read(buffer, sizeof buffer), 0LL);
    }

    // A file overwritten in place while it is read, with its line ends moving each time,
    // is read in chunks twice: whatever each read saw, the list is whole (its lines
    // without terminators, one after the other at their offsets), and once the writer
    // stops a load shows the file as it stands.
    void aFileOverwrittenWhileItIsRead() {
        std::string crlf, lf;
        while (crlf.size() < (2u << 20)) {
            crlf += "ECHO \x1b[5;3HA\r\n";
            lf += "ECHO \x1b[5;3HAB\n";
        }
        lf.resize(crlf.size(), 'x');
        const std::string path = TempFile("overwritten.bat", crlf);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            for (bool second = false; fd >= 0 && !stop.load(); second = !second)
                static_cast<void>(::pwrite(fd, second ? lf.data() : crlf.data(), crlf.size(), 0));
            if (fd >= 0)
                ::close(fd);
        });
        auto finish = [&] {
            stop = true;
            if (writer.joinable())
                writer.join();
        };
        const QScopeGuard join(finish);
        for (int round = 0; round < 40; ++round) {
            TStringList list;
            list.LoadFromFile(path, 4096);
            std::size_t at = 0;
            for (int i = 0; i < list.Count(); ++i) {
                const std::string_view line = list.Strings(i);
                QCOMPARE(list.Offset(i), at);
                QVERIFY(line.find_first_of(std::string_view("\r\n\0", 3)) == line.npos);
                at += line.size();
            }
            QCOMPARE(list.Offset(list.Count()), at);
            QVERIFY(at <= crlf.size());
        }
        finish();
        TStringList list;
        list.LoadFromFile(path, 4096);
        TStringList expected;
        expected.SetText(ReadFile(path));
        QCOMPARE(Printable(LinesOf(list)), Printable(LinesOf(expected)));
    }

    // The lines' offsets count too: a text that fits whose offsets do not is refused, and
    // the list keeps what it had.
    void refusedWhenItsLinesCannotFit() {
        const std::string path = TempFile("many-lines.bat", std::string(1u << 20, '\n'));
        TStringList list;
        list.SetText("kept");
        {
            TMemoryFigure figure(2u << 20);
            QVERIFY_THROWS_EXCEPTION(EFOpenError, list.LoadFromFile(path));
        }
        QCOMPARE(Printable(LinesOf(list)), Printable(std::vector<std::string>{"kept"}));
        list.LoadFromFile(path);
        QCOMPARE(list.Count(), 1 << 20);
    }

    // A replay that cannot fit in the memory left is refused before it is read, and the
    // list keeps what it had; with the room back it loads.
    void refusedWhenItCannotFit() {
        std::string bytes;
        while (bytes.size() < (24u << 20))
            bytes += "ECHO \x1b[5;3HA\x1b[33mB PAUSE\r\n";
        const std::string path = TempFile("large.bat", bytes);
        TStringList list;
        list.SetText("kept\nlines");
        {
            TMemoryLimit limit(8u << 20);
            QVERIFY(limit.Active());
            try {
                list.LoadFromFile(path);
                QFAIL("no error raised");
            } catch (const EFOpenError& error) {
                QCOMPARE(Message(error), "ファイル " + path + " は開けません");
            }
        }
        QCOMPARE(Printable(LinesOf(list)), Printable({"kept", "lines"}));
        list.LoadFromFile(path);
        QCOMPARE(std::string(list[0]), std::string("ECHO \x1b[5;3HA\x1b[33mB PAUSE"));
    }
};

QTEST_MAIN(StringListTest)
#include "test_stringlist.moc"
