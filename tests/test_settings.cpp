// "tlm.ini": the reader's rules as one table, and the form taking its folder at start-up.
#include "support/TestSupport.h"

#include "app/Settings.h"
#include "gui/Application.h"

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Follows a BaseDir value from the bytes of an ini file to the folder of the open dialog. The
// first tests call ReadBaseDir directly, on temporary files built from table rows and on paths
// that are not readable files. The later ones go through the form: each enters a scratch folder,
// puts "tlm.ini" there and only then calls MakeForm, because the form looks for the file in the
// current folder while it is built. The metatype lets std::string serve as a column type in the
// data tables.
Q_DECLARE_METATYPE(std::string)

namespace {

// The bytes of a settings fixture.
std::string Fixture(const std::string& name) { return ReadFile(FixturePath("gui/" + name)); }

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A fresh folder made current for the test's span; the old current folder comes back.
class TCurrentFolder {
  public:
    // Old is taken in the initialiser list, before the body moves the process into the new folder;
    // read any later, it would name the scratch folder itself.
    explicit TCurrentFolder(const std::string& name)
        : Old(QDir::currentPath()), Path(TempDir() + "/" + name) {
        // Clears what an earlier user of the same name left. Without this, a mkdir, mkfifo or
        // symlink for "tlm.ini" in the next table row would fail because the name exists.
        QDir(QString::fromStdString(Path)).removeRecursively();
        QDir().mkpath(QString::fromStdString(Path));
        QDir::setCurrent(QString::fromStdString(Path));
    }
    // Only the current folder is put back. The scratch folder stays on disk until the same name is
    // used again.
    ~TCurrentFolder() { QDir::setCurrent(Old); }
    // A copy would set the current folder back a second time, possibly in the middle of another
    // test.
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;
    const QString Old;
    const std::string Path;
};

} // namespace

// Terminal is a member because data functions return before their rows run: the terminal opened
// there must still exist when the test function reads its path.
class SettingsTest : public QObject {
    Q_OBJECT
    TTerminal Terminal;

  private slots:
    void initTestCase() { MakeForm(); }

    // Each row gives the file's bytes, whether a BaseDir line is found, and its value. "found" is
    // separate from "value" because an empty value still counts as found.
    void readsBaseDir_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("found");
        QTest::addColumn<std::string>("value");
        const std::string none;
        QTest::newRow("plain") << std::string("BaseDir=D:\\replays\n") << true
                               << std::string("D:\\replays");
        QTest::newRow("no line feed")
            << std::string("BaseDir=D:\\replays") << true << std::string("D:\\replays");
        QTest::newRow("CR LF: the CR is dropped")
            << std::string("BaseDir=D:\\replays\r\n") << true << std::string("D:\\replays");
        QTest::newRow("CR not before LF is kept")
            << std::string("BaseDir=a\rb\n") << true << std::string("a\rb");
        QTest::newRow("final CR is kept")
            << std::string("BaseDir=a\r") << true << std::string("a\r");
        QTest::newRow("Windows file: section, other key, two BaseDir lines")
            << Fixture("tlm-windows.ini") << true << std::string("D:\\replays");
        // The last byte, 0x5C, has the code of a backslash but is the second half of a two-byte
        // character, so trimming a trailing separator would damage the name.
        QTest::newRow("Shift-JIS value kept byte for byte")
            << Fixture("tlm-shiftjis.ini") << true
            << std::string("D:\\\x83\x8a\x83\x76\x83\x8c\x83\x43\\\x95\x5c");
        // The first BaseDir line decides even when its value is empty; "later" is not taken as a
        // fallback.
        QTest::newRow("empty value")
            << std::string("BaseDir=\nBaseDir=later\n") << true << std::string();
        QTest::newRow("empty value at the end") << std::string("BaseDir=") << true << std::string();
        QTest::newRow("blanks are not trimmed")
            << std::string("BaseDir= D:\\a b \n") << true << std::string(" D:\\a b ");
        QTest::newRow("further = belong to the value")
            << std::string("BaseDir=C:\\a=b=\n") << true << std::string("C:\\a=b=");
        // The key is matched anywhere in the text, not as a whole word, so "XBaseDir" counts.
        QTest::newRow("key inside a word")
            << std::string("XBaseDir=Y\n") << true << std::string("Y");
        // The two leading = signs do not end an empty name: the split comes at the = after the
        // key, which gives "v".
        QTest::newRow("leading = skipped")
            << std::string("==BaseDir=v\n") << true << std::string("v");
        // Finding the key and cutting the value are separate steps. The key is found inside the
        // path, but the value starts after the line's first =, the one behind "Path".
        QTest::newRow("value starts after the first =, not after the key")
            << std::string("Path=C:\\BaseDir=foo\n") << true << std::string("C:\\BaseDir=foo");
        QTest::newRow("blank before the key")
            << std::string("  BaseDir=v\n") << true << std::string("v");
        QTest::newRow("key is case-sensitive")
            << std::string("basedir=v\nBASEDIR=w\n") << false << none;
        QTest::newRow("key without =") << std::string("BaseDir v\n") << false << none;
        QTest::newRow("empty file") << std::string() << false << none;
        QTest::newRow("only line feeds") << std::string("\n\n\r\n") << false << none;
        QTest::newRow("section header alone") << std::string("[BaseDir]\n") << false << none;

        // Pieces of at most 249 bytes.
        QTest::newRow("key straddles the 249-byte boundary") << Repeat('x', 245) + "BaseDir=v\n"
                                                             << false << none;
        // 249 bytes of x fill the first piece exactly, so the key is whole in the second one.
        QTest::newRow("key starts the second piece") << Repeat('x', 249) + "BaseDir=v\n"
                                                     << true << std::string("v");
        // 241 + 8 = 249: "BaseDir=" closes the first piece. The "v" belongs to the next piece and
        // is not joined on, so the value is found but empty.
        QTest::newRow("key ends the first piece") << Repeat('x', 241) + "BaseDir=v\n"
                                                  << true << std::string();
        // The key and its = take 8 of the 249 bytes, which leaves 241 for the value; the other 59
        // are dropped.
        QTest::newRow("value cut at the piece's end") << "BaseDir=" + Repeat('a', 300) + "\n"
                                                      << true << Repeat('a', 241);
        QTest::newRow("line of 248 and its LF fill one piece")
            << Repeat('x', 248) + "\nBaseDir=v" << true << std::string("v");
        // 248 + CR + LF is 250 bytes in the file but 249 once the CR is dropped. Counting the CR
        // would leave the LF over for a piece of its own.
        QTest::newRow("CR LF at the boundary counts as one byte")
            << Repeat('x', 248) + "\r\nBaseDir=v" << true << std::string("v");
        // 1000 = 4 * 249 + 4, so the long line ends in a short fifth piece and the key starts a
        // fresh one after the line feed.
        QTest::newRow("a later line after a long one") << Repeat('x', 1000) + "\nBaseDir=v\n"
                                                       << true << std::string("v");

        // A NUL byte ends the text, as it ends a replay's: nothing after it is read.
        QTest::newRow("NUL cuts the value")
            << std::string("BaseDir=ab\0cd\n", 14) << true << std::string("ab");
        // The length is given by hand because a literal with a NUL would otherwise be cut there: 1
        // + 9 + 1 = 11 bytes.
        QTest::newRow("NUL hides the key") << std::string("\0BaseDir=v\n", 11) << false << none;
        QTest::newRow("NUL line, then the key")
            << std::string("x\0y\nBaseDir=v\n", 14) << false << none;
        QTest::newRow("NUL bytes only") << std::string(1000, '\0') << false << none;
        // Read through 64 KiB blocks: a NUL in the first ends the read in every later one,
        // and one that starts the second block ends it there.
        QTest::newRow("NUL early, then the key blocks later")
            << std::string("x\0", 2) + Repeat('y', 70000) + "\nBaseDir=v\n"
            << false << none;
        // 65535 bytes of x and a line feed make 65536, one full block, so the NUL is the first
        // byte of the second.
        QTest::newRow("NUL starting the second block, then the key")
            << Repeat('x', (64 << 10) - 1) + "\n" + std::string(1, '\0') + "\nBaseDir=v\n"
            << false << none;
        QTest::newRow("NUL past the read buffer, then the key")
            << Repeat('x', 100000) + std::string(1, '\0') + "\nBaseDir=v\n"
            << false << none;

        // Never more than the read limit.
        QTest::newRow("key ending at the read limit")
            << Repeat('x', SettingsReadLimit - 10) + "\nBaseDir=v" << true << std::string("v");
        // The line feed and "BaseDir=v" take 10 bytes, so after limit - 9 the "v" is the one byte
        // outside. The key is still found, with an empty value.
        QTest::newRow("key one byte past the read limit")
            << Repeat('x', SettingsReadLimit - 9) + "\nBaseDir=v" << true << std::string();
        QTest::newRow("key beyond the read limit")
            << Repeat('x', SettingsReadLimit) + "\nBaseDir=v\n"
            << false << none;

        // Big files with no line feed at all.
        QTest::newRow("10 MB line, no key") << Repeat('x', 10 << 20) << false << none;
        QTest::newRow("10 MB line, then the key on the next line")
            << Repeat('x', 10 << 20) + "\nBaseDir=far\n"
            << true << std::string("far");
        // 249 * 42000 is a whole number of pieces, so the key starts one. A shift of a few bytes
        // could split it and lose it.
        QTest::newRow("10 MB without a line feed, key on a piece boundary")
            << Repeat('x', 249 * 42000) + "BaseDir=far" << true << std::string("far");
        // Read through a 64 KiB buffer: a CR LF across its boundary is still one line feed.
        QTest::newRow("CR LF across the read buffer")
            << Repeat('x', 249 * 263) + "BaseDir=" + Repeat('v', 40) + "\r\n"
            << true << Repeat('v', 40);
        QTest::newRow("binary bytes")
            << std::string("\xff\xfe\x01\x02\x1b[0m\x80\n") << false << none;
    }
    // The values are compared as hex so that a failure shows control and Shift-JIS bytes legibly.
    // QCOMPARE leaves the function on a mismatch, so *read is reached only when there is a value.
    void readsBaseDir() {
        QFETCH(std::string, bytes);
        QFETCH(bool, found);
        QFETCH(std::string, value);
        std::optional<std::string> read = ReadBaseDir(TempFile("tlm.ini", bytes));
        QCOMPARE(read.has_value(), found);
        if (found)
            QCOMPARE(QByteArray::fromStdString(*read).toHex(),
                     QByteArray::fromStdString(value).toHex());
    }

    void nothingFromWhatIsNotAReadableFile_data() {
        QTest::addColumn<std::string>("path");
        const std::string dir = TempDir() + "/odd";
        ::mkdir(dir.c_str(), 0755);
        QTest::newRow("missing") << dir + "/missing.ini";
        QTest::newRow("folder") << dir;
        // The old FIFO is unlinked first, as mkfifo fails on a name that exists.
        const std::string fifo = dir + "/fifo.ini";
        ::unlink(fifo.c_str());
        QVERIFY(::mkfifo(fifo.c_str(), 0644) == 0);
        // An ordinary open for reading would wait here for a writer, so a reader that does not
        // guard against this hangs instead of failing.
        QTest::newRow("FIFO without a writer") << fifo;
        // Devices of the test's own, where they can be made.
        if (MakeDeviceNode(dir + "/zero.ini", 1, 5))
            QTest::newRow("endless device") << dir + "/zero.ini";
        if (MakeDeviceNode(dir + "/ptmx.ini", 5, 2))
            QTest::newRow("terminal multiplexer") << dir + "/ptmx.ini";
        QVERIFY(Terminal.Open());
        QTest::newRow("terminal") << Terminal.Path;
        // This file gives its size as 0, and reading it from the start fails.
        QTest::newRow("reports no size") << std::string("/proc/self/mem");
    }
    void nothingFromWhatIsNotAReadableFile() {
        QFETCH(std::string, path);
        QVERIFY(!ReadBaseDir(path).has_value());
    }

    // Root reads any file, so as root the read runs in a child that has given up root.
    void nothingWithoutReadPermission() {
        char folder[] = "/tmp/tlm-locked-XXXXXX";
        // mkdtemp writes the final name into the array, so it cannot be a constant string. It also
        // makes the folder private to its owner; the chmod to 0755 opens it, so that the child is
        // stopped by the file's mode and not by the folder's.
        QVERIFY(::mkdtemp(folder) != nullptr);
        // Removed however the test ends.
        const QScopeGuard removeFolder([&folder] { QDir(folder).removeRecursively(); });
        ::chmod(folder, 0755);
        const std::string path = std::string(folder) + "/tlm.ini";
        WriteFile(path, "BaseDir=/srv\n");
        ::chmod(path.c_str(), 0);
        // Two answers in one: no value means the rights could not be given up, which skips the
        // test, while false means the file was read after all, which fails it.
        const std::optional<bool> unread =
            AsUnprivileged(path, [&] { return !ReadBaseDir(path).has_value(); });
        if (!unread)
            QSKIP("this machine does not let root give up its rights");
        QVERIFY(*unread);
    }

    // The form reads "tlm.ini" in the current folder while it is built; a file that is
    // not there or cannot be read leaves the platform default and shows no error.
    void formTakesTheFolderAtStartUp_data() {
        // "kind" is a small code: "file:" is followed by the file's text, "fixture:" by a
        // fixture's name, and the other words name a special case. "none" matches no branch below,
        // so no file is made. A bare literal streamed into a row is stored as a QString, hence
        // this column's type.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::string>("initialDir");
        QTest::newRow("no settings file") << "none" << std::string();
        QTest::newRow("BaseDir") << "file:BaseDir=/srv/replays\n" << std::string("/srv/replays");
        QTest::newRow("Windows file") << "fixture:tlm-windows.ini" << std::string("D:\\replays");
        QTest::newRow("empty value") << "file:BaseDir=\n" << std::string();
        QTest::newRow("no BaseDir line") << "file:[Settings]\nOther=1\n" << std::string();
        QTest::newRow("tlm.ini is a folder") << "folder" << std::string();
        QTest::newRow("tlm.ini is a FIFO") << "fifo" << std::string();
        QTest::newRow("tlm.ini is a link to a terminal") << "terminal" << std::string();
        QTest::newRow("tlm.ini cannot be read") << "read-error" << std::string();
        QTest::newRow("tlm.ini is a dangling link") << "dangling" << std::string();
        QTest::newRow("tlm.ini without read permission") << "locked" << std::string();
        QTest::newRow("TLM.INI is another name") << "upper" << std::string();
    }
    void formTakesTheFolderAtStartUp() {
        QFETCH(QString, kind);
        QFETCH(std::string, initialDir);
        if (kind == "locked" && ::geteuid() == 0)
            QSKIP("root reads a file whatever its mode; nothingWithoutReadPermission covers it");
        // Must come before any file is made, since the branches below use the relative name
        // "tlm.ini".
        TCurrentFolder folder("startup");
        if (kind.startsWith("file:"))
            WriteFile("tlm.ini", kind.mid(5).toStdString());
        else if (kind.startsWith("fixture:"))
            WriteFile("tlm.ini", Fixture(kind.mid(8).toStdString()));
        else if (kind == "folder")
            QVERIFY(::mkdir("tlm.ini", 0755) == 0);
        else if (kind == "fifo")
            QVERIFY(::mkfifo("tlm.ini", 0644) == 0);
        else if (kind == "terminal")
            QVERIFY(Terminal.Open() && ::symlink(Terminal.Path.c_str(), "tlm.ini") == 0);
        else if (kind == "read-error")
            QVERIFY(::symlink("/proc/self/mem", "tlm.ini") == 0);
        else if (kind == "dangling")
            QVERIFY(::symlink("nowhere.ini", "tlm.ini") == 0);
        else if (kind == "locked") {
            // Written while the mode still allows it; the chmod to 0 comes after.
            WriteFile("tlm.ini", "BaseDir=/srv\n");
            ::chmod("tlm.ini", 0);
        } else if (kind == "upper")
            WriteFile("TLM.INI", "BaseDir=/srv\n");

        // Set up before the form is built, so that an error reported during start-up is caught.
        TErrorLog errors;
        TForm1* form = MakeForm();
        QCOMPARE(form->OpenDialog1->InitialDir, initialDir);
        QVERIFY(errors.Messages.empty());
        // Start-up went on to the end.
        QCOMPARE(form->Button4->Caption(), std::string("▲"));
        QVERIFY(form->R1->Enabled());
    }

    // The file is read once, at start-up: changing it later changes nothing.
    void readOnlyAtStartUp() {
        TCurrentFolder folder("once");
        WriteFile("tlm.ini", "BaseDir=/first\n");
        TForm1* form = MakeForm();
        // Replaces the file after the form is built. The click on R1 is where a second read would
        // show, as "/second" in InitialDir.
        WriteFile("tlm.ini", "BaseDir=/second\n");
        THookScope hooks;
        hooks.AnswerOpenDialog(std::nullopt);
        form->R1->Click();
        QCOMPARE(form->OpenDialog1->InitialDir, std::string("/first"));
    }

    // The real dialog opens in the folder the settings name.
    void dialogOpensInTheSettingsFolder() {
        TCurrentFolder folder("dialog");
        const std::string replays = folder.Path + "/replays";
        QVERIFY(QDir().mkpath(QString::fromStdString(replays)));
        // The lines end in CR LF, so a CR left on the value would name a folder that does not
        // exist.
        WriteFile("tlm.ini", "[Settings]\r\nBaseDir=" + replays + "\r\n");
        TForm1* form = MakeForm();
        form->Show();

        QString shownDir;
        // The click does not return while the modal dialog is open, so the folder is noted by the
        // second callback and compared afterwards.
        const bool seen = WithModal<QFileDialog>(
            [&] { form->R1->Click(); },
            [&](QFileDialog* dialog) { shownDir = dialog->directory().absolutePath(); });
        QVERIFY(seen);
        // Both sides go through QDir, so a difference in how the path is written does not count.
        QCOMPARE(shownDir, QDir(QString::fromStdString(replays)).absolutePath());
        // A cancel changes nothing.
        QVERIFY(form->BatchFileName.empty());
        QVERIFY(!form->Button1->Enabled());
    }
};

// Supplies main(), which runs the private slots in the order they are declared, each with its
// _data table. The moc file is included because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
