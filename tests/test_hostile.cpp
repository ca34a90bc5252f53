// Hostile replays and settings files, one table: each is drawn, ignored or answered
// with an error box; the viewer then still plays the demo replay exactly as a fresh one
// does, and no replay or settings file is ever written. The large inputs are made in a
// temporary folder for the run and removed with it.
#include "support/TestSupport.h"

#include "gui/Application.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Escape = "\x1b";
const std::string DemoReplay = TLM_SOURCE_DIR "/examples/demo.bat";

std::optional<std::string> Chosen;

// The 25 lines before playback starts, then the given lines, a pause and the end line.
std::string Replay(const std::vector<std::string>& lines) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "PAUSE\r\nECHO \x1b[23;1H\r\n";
}

// What the viewer shows; compared whole.
struct TScreen {
    QImage Map, Side, Message;
    std::string Time;
    int Finished;
    std::vector<bool> Buttons;
    bool operator==(const TScreen& o) const {
        return Map == o.Map && Side == o.Side && Message == o.Message && Time == o.Time &&
               Finished == o.Finished && Buttons == o.Buttons;
    }
};

TScreen Capture(const TForm1& form) {
    return TScreen{PictureOf(*form.Image1),
                   PictureOf(*form.Image3),
                   PictureOf(*form.Image4),
                   form.Label1->Caption(),
                   form.Finished,
                   {form.Button1->Enabled(), form.Button2->Enabled(), form.Button3->Enabled(),
                    form.Button4->Enabled()}};
}

// File > Open of the replay, then Auto to its end line, through the real menu and button.
TScreen OpenAndPlay(TForm1& form, const std::string& path) {
    Chosen = path;
    form.R1->Click();
    form.Button3->Click();
    return Capture(form);
}

// Identity and times of a file: any write changes them.
struct TStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long Modified = 0, Changed = 0;
    bool operator==(const TStamp& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified == o.Modified && Changed == o.Changed;
    }
};

TStamp Stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return TStamp{true,
                  info.st_dev,
                  info.st_ino,
                  info.st_size,
                  info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                  info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// Runs the form's start-up with the given folder as the current directory.
TForm1* MakeFormIn(const std::string& folder) {
    const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || ::chdir(folder.c_str()) != 0)
        qFatal("cannot enter %s", folder.c_str());
    TForm1* form = MakeForm();
    if (::fchdir(home) != 0)
        qFatal("cannot go back");
    ::close(home);
    return form;
}

bool Shows(const QImage& image, const QRect& cell, QRgb color) {
    const std::vector<QRgb> colors = ColorsIn(image, cell);
    return std::find(colors.begin(), colors.end(), color | 0xFF000000u) != colors.end();
}

QRect Cell(int x, int y, int cells = 1) { return QRect(x, y, 8 * cells, 16); }

const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Yellow = qRgb(255, 255, 0),
           Green = qRgb(0, 255, 0);

// One hostile input: what to make, what to do with it and what must hold after.
struct THostile {
    std::vector<std::string> Watched;        // files that must stay unwritten
    std::function<TForm1*()> Act;            // makes or takes the form and acts
    std::function<void(TForm1&)> Check = {}; // the case's own outcome
};

} // namespace

Q_DECLARE_METATYPE(std::function<THostile(const std::string&)>)

using TMaker = std::function<THostile(const std::string&)>;

class HostileTest : public QObject {
    Q_OBJECT
    TScreen Expected;
    THookScope Hooks;

  private slots:
    void initTestCase() {
        Hooks.AnswerOpenDialog([](const TOpenDialog&) { return Chosen; });
        TErrorLog errors;
        TForm1* form = MakeForm();
        Expected = OpenAndPlay(*form, DemoReplay);
        QVERIFY(errors.Messages.empty());
        QCOMPARE(Expected.Finished, 1);
        // The demo sets the cursor before it draws, so what an earlier replay left in
        // the renderer cannot change it: the comparison after each case is fair.
        form->Renderer.CursorX = 42;
        form->Renderer.CursorY = -7;
        form->SideColumn = 1000;
        QVERIFY(OpenAndPlay(*form, DemoReplay) == Expected);
    }

    void survives_data() {
        QTest::addColumn<TMaker>("make");
        QTest::addColumn<QString>("outcome");    // drawn, ignored, or the error's text
        const std::string open = "は開けません"; // "ファイル <path> は開けません"
        auto openReplay = [](const std::string& path) {
            return [path] {
                TForm1* form = MakeForm();
                Chosen = path;
                form->R1->Click();
                return form;
            };
        };

        QTest::newRow("100 MB, one line, no terminator")
            << TMaker([openReplay](const std::string& dir) {
                   std::string text;
                   text.reserve(100u << 20);
                   while (text.size() < (100u << 20))
                       text += "ECHO \x1b[5;3HA\x1b[33mB PAUSE ";
                   const std::string path = dir + "/huge.bat";
                   WriteFile(path, text);
                   return THostile{{path}, openReplay(path), [size = text.size()](TForm1& f) {
                                       QCOMPARE(f.Lines->Count(), 1);
                                       QCOMPARE(f.Lines->Strings(0).size(), size);
                                       QCOMPARE(f.LineIndex, 25);
                                   }};
               })
            << "リストのインデックスが範囲を超えています (25)";

        QTest::newRow("only escape bytes") << TMaker([openReplay](const std::string& dir) {
            const std::string path = dir + "/escapes.bat";
            WriteFile(path, std::string(1 << 20, '\x1b'));
            return THostile{{path}, openReplay(path), [](TForm1& f) {
                                QCOMPARE(f.Lines->Count(), 1);
                                QVERIFY(
                                    AllPixels(PictureOf(*f.Image1), QRect(0, 0, 321, 320), Black));
                            }};
        }) << "リストのインデックスが範囲を超えています (25)";

        // No lines at all: the error at line 25, then Step has nothing to do.
        auto emptyList = [](TForm1& f) {
            QCOMPARE(f.Lines->Count(), 0);
            TErrorLog more;
            f.Button1->Click();
            f.Button2->Click();
            QCOMPARE(f.LineIndex, 25);
            QVERIFY(more.Messages.empty());
        };
        QTest::newRow("only NUL bytes") << TMaker([openReplay, emptyList](const std::string& dir) {
            const std::string path = dir + "/nul.bat";
            WriteFile(path, std::string(1 << 20, '\0'));
            return THostile{{path}, openReplay(path), emptyList};
        }) << "リストのインデックスが範囲を超えています (25)";
        QTest::newRow("NUL at byte 0 of a good replay")
            << TMaker([openReplay, emptyList](const std::string& dir) {
                   const std::string path = dir + "/nul0.bat";
                   WriteFile(path, std::string(1, '\0') + ReadFile(DemoReplay));
                   return THostile{{path}, openReplay(path), emptyList};
               })
            << "リストのインデックスが範囲を超えています (25)";

        // A lone lead byte or a lead byte with a trail that forms no character is one
        // blank cell; everything after it keeps its place.
        QTest::newRow("lone lead bytes and invalid trail bytes")
            << TMaker([openReplay](const std::string& dir) {
                   const std::string path = dir + "/sjis.bat";
                   WriteFile(path, Replay({
                                       "ECHO \x1b[5;3HA\x81",  // lead at the line end
                                       "ECHO \x1b[6;3H\x81 B", // lead, invalid trail
                                       "ECHO \x1b[8;3H\xfd\xfe\xff"
                                       "D",                           // bytes of no character
                                       "ECHO \x1b[10\x81;3HE",        // lead in a parameter
                                       "ECHO \x1b[7;3H\x82\x1b[33mC", // lead before an escape
                                       "ECHO \x1b[3;44H\x1b[K\x81\x1b[32mOK", // side pane
                                       "ECHO \x1b[23;1H\x1b[K\x9f\x7f"
                                       "msg\xe0", // message pane
                                   }));
                   return THostile{{path}, openReplay(path), [](TForm1& f) {
                                       const QImage& map = PictureOf(*f.Image1);
                                       QVERIFY(Shows(map, Cell(8, 48), White));
                                       QVERIFY(AllPixels(map, Cell(16, 48), Black));
                                       QVERIFY(AllPixels(map, Cell(8, 64, 2), Black));
                                       QVERIFY(Shows(map, Cell(24, 64), White));
                                       QVERIFY(Shows(map, Cell(8, 80), Yellow));
                                       QVERIFY(AllPixels(map, Cell(8, 96, 3), Black));
                                       QVERIFY(Shows(map, Cell(32, 96), White));
                                       QVERIFY(Shows(map, Cell(8, 128), White));
                                       const QImage& side = PictureOf(*f.Image3);
                                       QVERIFY(AllPixels(side, Cell(0, 32), Black));
                                       QVERIFY(Shows(side, Cell(8, 32, 2), Green));
                                       const QImage& message = PictureOf(*f.Image4);
                                       QVERIFY(AllPixels(message, Cell(0, 0, 2), Black));
                                       QVERIFY(Shows(message, Cell(16, 0, 3), White));
                                       QVERIFY(AllPixels(message, Cell(40, 0), Black));
                                   }};
               })
            << "drawn";

        // Auto stops at every other pause (the one after a pause is played as a line):
        // half a million rounds of event processing, then the end line.
        QTest::newRow("a million pause lines") << TMaker([](const std::string& dir) {
            std::string text;
            for (int i = 0; i < 25; ++i)
                text += "REM\r\n";
            for (int i = 0; i < 1000000; ++i)
                text += "PAUSE\r\n";
            text += "ECHO \x1b[23;1H\r\n";
            const std::string path = dir + "/pauses.bat";
            WriteFile(path, text);
            return THostile{{path},
                            [path] {
                                TForm1* form = MakeForm();
                                Chosen = path;
                                form->R1->Click();
                                form->Button3->Click();
                                return form;
                            },
                            [](TForm1& f) {
                                QCOMPARE(f.Finished, 1);
                                QCOMPARE(f.LineIndex, 1000025);
                                QVERIFY(
                                    AllPixels(PictureOf(*f.Image1), QRect(0, 0, 321, 320), Black));
                            }};
        }) << "ignored";

        // Parameters saturate at the limits of 32 bits: far-off text is clipped and
        // unknown colour codes change nothing (the yellow of the far-off "X" stays);
        // the lines after still draw.
        QTest::newRow("parameters of 5000 digits and +-2^31")
            << TMaker([openReplay](const std::string& dir) {
                   const std::string nines(5000, '9'), fours(5000, '4');
                   const std::string path = dir + "/params.bat";
                   WriteFile(path, Replay({
                                       "ECHO \x1b[" + nines + ";5HX",
                                       "ECHO \x1b[5;" + nines + "HX",
                                       "ECHO \x1b[-" + nines + ";-" + nines + "H\x1b[33mX",
                                       "ECHO \x1b[2147483648;2147483647HX",
                                       "ECHO \x1b[-2147483648;-2147483649H\x1b[33mX",
                                       "ECHO \x1b[2147483647;44H\x1b[KY",
                                       "ECHO \x1b[-2147483648;44H\x1b[KY",
                                       "ECHO \x1b[5;44H\x1b[" + fours + "mZ",
                                       "ECHO \x1b[6;3H\x1b[+2147483685;-2147483617;" + nines + "mW",
                                   }));
                   return THostile{{path}, openReplay(path), [](TForm1& f) {
                                       const QImage& map = PictureOf(*f.Image1);
                                       QVERIFY(Shows(map, Cell(8, 64), Yellow));
                                       QCOMPARE(ColorsIn(map, map.rect()).size(), std::size_t(2));
                                       QVERIFY(AllPixels(map, QRect(0, 0, 321, 64), Black));
                                       QVERIFY(AllPixels(map, QRect(0, 80, 321, 240), Black));
                                       const QImage& side = PictureOf(*f.Image3);
                                       QVERIFY(Shows(side, Cell(0, 64), Yellow));
                                       QVERIFY(AllPixels(side, QRect(0, 0, 305, 64), Black));
                                       QVERIFY(AllPixels(side, QRect(8, 64, 297, 273), Black));
                                       QCOMPARE(f.Renderer.Colors.ForeColor, clYellow);
                                   }};
               })
            << "drawn";

        QTest::newRow("10 MB of text after [5;44H ESC [K")
            << TMaker([openReplay](const std::string& dir) {
                   const std::string path = dir + "/side.bat";
                   WriteFile(path, Replay({std::string("ECHO ") + Escape + "[5;44H" + Escape +
                                           "[K" + std::string(10u << 20, 'X')}));
                   return THostile{{path}, openReplay(path), [](TForm1& f) {
                                       const QImage& side = PictureOf(*f.Image3);
                                       // Every cell of the row shows an X, up to the edge.
                                       for (int x = 0; x + 8 <= 305; x += 8)
                                           QVERIFY(Shows(side, Cell(x, 64), White));
                                       QVERIFY(AllPixels(side, QRect(0, 0, 305, 64), Black));
                                       QVERIFY(AllPixels(side, QRect(0, 80, 305, 257), Black));
                                       QCOMPARE(f.SideColumn, std::int32_t(10u << 20));
                                   }};
               })
            << "drawn";

        // CR alone ends a line as CR LF does: the demo plays the same.
        QTest::newRow("CR-only line ends") << TMaker([this](const std::string& dir) {
            std::string text = ReadFile(DemoReplay);
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
            const std::string path = dir + "/cr.bat";
            WriteFile(path, text);
            return THostile{{path},
                            [path] {
                                TForm1* form = MakeForm();
                                OpenAndPlay(*form, path);
                                return form;
                            },
                            [this](TForm1& f) { QVERIFY(Capture(f) == Expected); }};
        }) << "drawn";

        // Open fails before the line list is touched: the buttons stay as they were.
        auto untouched = [](TForm1& f) {
            QCOMPARE(f.Lines->Count(), 0);
            QVERIFY(!f.Button1->Enabled() && !f.Button4->Enabled());
        };
        QTest::newRow("a replay that is a folder")
            << TMaker([openReplay, untouched](const std::string& dir) {
                   const std::string path = dir + "/folder.bat";
                   ::mkdir(path.c_str(), 0755);
                   return THostile{{path}, openReplay(path), untouched};
               })
            << QString::fromStdString(open);
        QTest::newRow("a replay without read permission") << TMaker([untouched](
                                                                        const std::string& dir) {
            const std::string path = dir + "/locked.bat";
            WriteFile(path, ReadFile(DemoReplay));
            ::chmod(path.c_str(), 0);
            return THostile{{path},
                            [path] {
                                TForm1* form = MakeForm();
                                Chosen = path;
                                TUnprivileged nobody;
                                form->R1->Click();
                                return form;
                            },
                            [path, untouched](TForm1& f) {
                                untouched(f);
                                TUnprivileged nobody; // the file really is closed to it
                                QVERIFY(::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0);
                            }};
        }) << QString::fromStdString(open);

        // Restart reads again from disk; with the file gone the list stays empty and
        // the playback buttons do nothing until the next Open.
        QTest::newRow("a replay deleted between Open and Restart")
            << TMaker([](const std::string& dir) {
                   const std::string path = dir + "/gone.bat";
                   WriteFile(path, ReadFile(DemoReplay));
                   return THostile{{},
                                   [path] {
                                       TForm1* form = MakeForm();
                                       Chosen = path;
                                       form->R1->Click();
                                       form->Button1->Click();
                                       ::unlink(path.c_str());
                                       form->Button4->Click();
                                       return form;
                                   },
                                   [path](TForm1& f) {
                                       QCOMPARE(f.Lines->Count(), 0);
                                       QCOMPARE(f.BatchFileName, path);
                                       const TScreen before = Capture(f);
                                       const std::int32_t index = f.LineIndex;
                                       TErrorLog more;
                                       f.Button1->Click();
                                       f.Button2->Click();
                                       f.Button3->Click();
                                       QVERIFY(more.Messages.empty());
                                       QCOMPARE(f.LineIndex, index);
                                       QVERIFY(Capture(f) == before);
                                   }};
               })
            << QString::fromStdString(open);

        // A settings file that is no readable text file is passed over in silence.
        auto defaultFolder = [](TForm1& f) { QCOMPARE(f.OpenDialog1->InitialDir, std::string()); };
        QTest::newRow("tlm.ini that is a folder") << TMaker([defaultFolder](
                                                                const std::string& dir) {
            ::mkdir((dir + "/tlm.ini").c_str(), 0755);
            return THostile{{dir + "/tlm.ini"}, [dir] { return MakeFormIn(dir); }, defaultFolder};
        }) << "ignored";
        QTest::newRow("tlm.ini without read permission")
            << TMaker([defaultFolder](const std::string& dir) {
                   const std::string path = dir + "/tlm.ini";
                   WriteFile(path, "BaseDir=/srv/replays\n");
                   ::chmod(path.c_str(), 0);
                   return THostile{{path},
                                   [dir] {
                                       TUnprivileged nobody;
                                       return MakeFormIn(dir);
                                   },
                                   defaultFolder};
               })
            << "ignored";
        // Read in pieces of 249 bytes: the value ends with the first piece.
        QTest::newRow("tlm.ini of 10 MB without a line feed") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/tlm.ini";
            WriteFile(path, "BaseDir=/x" + std::string(10u << 20, 'a'));
            return THostile{{path},
                            [dir] { return MakeFormIn(dir); },
                            [](TForm1& f) {
                                QCOMPARE(f.OpenDialog1->InitialDir, "/x" + std::string(239, 'a'));
                            }};
        }) << "ignored";
    }

    void survives() {
        QFETCH(TMaker, make);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Open to "nobody" for the cases that drop root; the files keep their own modes.
        ::chmod(dir.path().toUtf8().constData(), 0755);
        THostile hostile = make(dir.path().toStdString());
        hostile.Watched.push_back(DemoReplay);
        std::vector<TStamp> before;
        for (const std::string& path : hostile.Watched)
            before.push_back(Stamp(path));

        TErrorLog errors;
        TForm1* form = hostile.Act();
        QVERIFY(form);
        if (outcome == "drawn" || outcome == "ignored") {
            QCOMPARE(errors.Messages, std::vector<std::string>());
        } else {
            QCOMPARE(errors.Messages.size(), std::size_t(1));
            QVERIFY2(QString::fromStdString(errors.Messages[0]).contains(outcome),
                     errors.Messages[0].c_str());
        }
        if (hostile.Check)
            hostile.Check(*form);
        if (QTest::currentTestFailed())
            return;

        // The viewer goes on: the demo plays as on a fresh form.
        errors.Messages.clear();
        QVERIFY(OpenAndPlay(*form, DemoReplay) == Expected);
        QCOMPARE(errors.Messages, std::vector<std::string>());

        for (std::size_t i = 0; i < hostile.Watched.size(); ++i)
            QVERIFY2(Stamp(hostile.Watched[i]) == before[i], hostile.Watched[i].c_str());
        // The files made for the case go with its folder, unlocked to be removable.
        for (const std::string& path : hostile.Watched)
            if (path != DemoReplay)
                ::chmod(path.c_str(), 0755);
    }
};

QTEST_MAIN(HostileTest)
#include "test_hostile.moc"
