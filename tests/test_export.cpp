// Sharing a moment of a replay: the screen as text from the panes' cells, the client area
// as a picture on the clipboard and in PNG files, an animated GIF of steps decoded frame
// by frame against the window at each step, exports cancelled or failing, and the
// snapshot tool's text and animation.
#include "support/ExportRun.h"
#include "support/SnapRun.h"
#include "support/TestSupport.h"

#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "export/ExportDialog.h"
#include "export/Gif.h"
#include "export/ScreenText.h"
#include "gui/Application.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"
#include "tools/snap/SnapDriver.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <cctype>
#include <dirent.h>
#include <gif_lib.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

std::string S(const char* utf8) { return ToShiftJis(utf8); }

// What the panes hold after the lines, drawn by the renderer on panes of the window's
// sizes, reset as Open resets them.
TScreenState ScreenOf(const std::vector<std::string>& lines) {
    TCellCanvas map(321, 320), side(305, 337), message(633, 33);
    ResetPanes(map, side, message);
    TLineRenderer renderer(TPanes{map, side, message});
    for (const std::string& line : lines)
        renderer.RenderLine(line);
    return {{map.Cells(), map.Font, map.Brush},
            {side.Cells(), side.Font, side.Brush},
            {message.Cells(), message.Font, message.Brush},
            renderer.State};
}

// 25 lines, the rows given holding their text and the rest empty.
std::string Rows(const std::map<int, std::string>& rows) {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        if (row > 1)
            text += '\n';
        const auto found = rows.find(row);
        if (found != rows.end())
            text += found->second;
    }
    return text;
}

const std::string Time0 = std::string(30, ' ') + "TIME: 0";

QImage ClientPicture(const TForm1& form) {
    return ClientOf(form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The window made the active one, as the snapshot tool does for every key it presses.
void ActivateForKey(const TForm1& form) {
    QMainWindow* const window = WindowOf(form);
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
}

// Tab as the snapshot tool presses it: to the widget with the focus.
void PressTab(const TForm1& form) {
    ActivateForKey(form);
    QMainWindow* const window = WindowOf(form);
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QTest::keyClick(target, Qt::Key_Tab);
}

struct TDecoded {
    std::vector<QImage> Frames;
    std::vector<int> Delays;
    int Loops = 0;
};

// The frames as Qt's own GIF reader composes them.
TDecoded Decode(const std::string& path) {
    TDecoded decoded;
    QImageReader reader(QString::fromStdString(path), "gif");
    decoded.Loops = reader.loopCount();
    for (;;) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        decoded.Frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        decoded.Delays.push_back(reader.nextImageDelay());
    }
    return decoded;
}

void CompareFrames(const TDecoded& decoded, const std::vector<QImage>& expected) {
    QCOMPARE(decoded.Frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QString difference = PictureDifference(decoded.Frames[i], expected[i]);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("frame %1: %2").arg(i).arg(difference)));
    }
}

// The rectangle of the pixels that differ between two pictures (empty when none).
QRect Changed(const QImage& a, const QImage& b) {
    QRect rect;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                rect |= QRect(x, y, 1, 1);
    return rect;
}

// The file as giflib reads it: each image's rectangle and pixels, each frame stored only
// where it differs from the one before and transparent where it does not.
void CheckStoredRectangles(const std::string& path, const std::vector<QImage>& expected) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    QVERIFY(gif);
    QCOMPARE(DGifSlurp(gif), GIF_OK);
    QCOMPARE(std::size_t(gif->ImageCount), expected.size());
    QCOMPARE(gif->SWidth, expected[0].width());
    QCOMPARE(gif->SHeight, expected[0].height());
    // The eight text colours are in the file's table.
    QVERIFY(gif->SColorMap);
    for (QRgb color :
         {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255),
          qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)}) {
        bool found = false;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            found = found || qRgb(c.Red, c.Green, c.Blue) == color;
        }
        QVERIFY2(found, qPrintable(QString::number(color, 16)));
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const QRect stored(image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                           image.ImageDesc.Height);
        GraphicsControlBlock control{};
        QCOMPARE(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        QCOMPARE(control.DisposalMode, DISPOSE_DO_NOT);
        if (i == 0) {
            QCOMPARE(stored, expected[0].rect());
            continue;
        }
        QRect changed = Changed(expected[std::size_t(i) - 1], expected[std::size_t(i)]);
        if (changed.isEmpty())
            changed = QRect(0, 0, 1, 1);
        QCOMPARE(stored, changed);
        QVERIFY(control.TransparentColor >= 0);
        const ColorMapObject* table =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        QVERIFY(control.TransparentColor < table->ColorCount);
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x) {
                const QPoint at = stored.topLeft() + QPoint(x, y);
                const bool same =
                    expected[std::size_t(i) - 1].pixel(at) == expected[std::size_t(i)].pixel(at);
                const int index = image.RasterBits[y * stored.width() + x];
                QCOMPARE(index == control.TransparentColor, same);
            }
    }
    DGifCloseFile(gif, &error);
}

// A replay whose label grows under the legend and the buttons and shrinks again, whose
// messages run under the buttons, with colours, double-byte text and a step that
// changes nothing.
std::string Crafted() {
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += "REM head\r\n";
    replay += "ECHO \x1b[3;5H\x1b[33m" + S("金貨") + "\x1b[5;5H@\r\nPAUSE\r\n";
    replay += "ECHO \x1b[22;31HTIME: 1\r\n"
              "ECHO \x1b[23;1H\x1b[K" +
              S("コボルドの攻撃を受けた。コボルドの攻撃を受けた。コボルドの攻撃") + "\r\nPAUSE\r\n";
    replay += "ECHO \x1b[22;31HTIME: 123456789012345678901234567890123456789\r\n"
              "ECHO \x1b[3;44H\x1b[K" +
              S("レベル") + " \x1b[32m5\r\nPAUSE\r\n";
    replay += "PAUSE\r\n"; // nothing changes
    replay += "ECHO \x1b[22;31HTIME: 2\r\nECHO \x1b[24;1H\x1b[K" + std::string(79, 'm') +
              "\r\nECHO \x1b[2;2H\x1b[7;31mk\r\nPAUSE\r\n";
    replay += "ECHO \x1b[10;10H\x1b[36m!\r\nECHO \x1b[23;1H\r\n";
    return replay;
}

// The frames through the writer on its own, each changed all over and shown 40 ms, into
// a file; false when it cannot be made.
bool WriteGif(const std::string& path, const std::vector<QImage>& frames) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    {
        TGifWriter writer(
            [file](const unsigned char* bytes, std::size_t size) {
                return std::fwrite(bytes, 1, size, file) == size;
            },
            frames.front().size());
        for (const QImage& frame : frames)
            writer.Add(frame, frame.rect(), 40);
        writer.Finish();
    }
    return std::fclose(file) == 0;
}

} // namespace

class ExportTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }

    void screenText_data() {
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::addColumn<std::string>("caption");
        QTest::addColumn<std::string>("text");
        QTest::newRow("nothing drawn")
            << std::vector<std::string>{} << std::string("TIME: 0") << Rows({{22, Time0}});
        QTest::newRow("map cell is row y + 2, column x + 2")
            << std::vector<std::string>{"ECHO \x1b[5;3HA", "ECHO \x1b[2;2H\x1b[31mxy"}
            << std::string("TIME: 0") << Rows({{2, " xy"}, {5, "  A"}, {22, Time0}});
        QTest::newRow("the map's spare pixel column holds no cell")
            << std::vector<std::string>{"ECHO \x1b[21;40H\x1b[33mxyz"} << std::string("TIME: 0")
            << Rows({{21, std::string(39, ' ') + "xy"}, {22, Time0}});
        QTest::newRow("side rows with double-byte text")
            << std::vector<std::string>{"ECHO \x1b[1;44H\x1b[7;37m " + S("アリサ　剣士") + " ",
                                        "ECHO \x1b[3;44H\x1b[K" + S("レベル") + " \x1b[33m5" +
                                            "\x1b[37m  " + S("金貨　") + "12"}
            << std::string("TIME: 0")
            << Rows({{1, std::string(44, ' ') + "アリサ  剣士"},
                     {3, std::string(43, ' ') + "レベル 5  金貨  12"},
                     {22, Time0}});
        QTest::newRow("side cells past column 80 are dropped")
            << std::vector<std::string>{"ECHO \x1b[4;44H\x1b[K" + std::string(36, 'a') + "bcd",
                                        "ECHO \x1b[5;44H\x1b[K" + std::string(36, 'a') + S("あ")}
            << std::string("TIME: 0")
            << Rows({{4, std::string(43, ' ') + std::string(36, 'a') + "b"},
                     {5, std::string(43, ' ') + std::string(36, 'a')},
                     {22, Time0}});
        QTest::newRow("both message rows, column 80 included")
            << std::vector<std::string>{"ECHO \x1b[23;1H\x1b[K" + S("コボルドが現れた！"),
                                        "ECHO \x1b[24;1H\x1b[K" + std::string(79, 'm') + "Z!"}
            << std::string("TIME: 0")
            << Rows({{22, Time0}, {23, "コボルドが現れた！"}, {24, std::string(79, 'm') + "Z"}});
        QTest::newRow("a half drawn over leaves a blank")
            << std::vector<std::string>{"ECHO \x1b[6;3H" + S("漢字"), "ECHO \x1b[6;4Hx",
                                        "ECHO \x1b[7;3H" + S("漢字"), "ECHO \x1b[7;5Hy",
                                        "ECHO \x1b[8;3H" + S("漢"),   "ECHO \x1b[8;3Hz"}
            << std::string("TIME: 0")
            << Rows({{6, "   x字"}, {7, "  漢y"}, {8, "  z"}, {22, Time0}});
        QTest::newRow("double-byte text at columns 79-80 of a message row and a side row")
            << std::vector<std::string>{"ECHO \x1b[23;1H\x1b[K" + std::string(78, 'm') + S("漢"),
                                        "ECHO \x1b[7;44H\x1b[K" + std::string(35, 's') + S("■")}
            << std::string("TIME: 0")
            << Rows({{7, std::string(43, ' ') + std::string(35, 's') + "■"},
                     {22, Time0},
                     {23, std::string(78, 'm') + "漢"}});
        QTest::newRow("invalid and control bytes, blanks of both widths")
            << std::vector<std::string>{"ECHO \x1b[9;3Ha\x85\x40"
                                        "b\x01"
                                        "c\x81\x40"
                                        "d  ",
                                        "ECHO \x1b[10;3H\x81"}
            << std::string("TIME: 0") << Rows({{9, "  a @b c  d"}, {22, Time0}});
        QTest::newRow("the time label from column 31, double-byte text two columns")
            << std::vector<std::string>{} << std::string("時間: 12")
            << Rows({{22, std::string(30, ' ') + "時間: 12"}});
        QTest::newRow("the time label and side text on row 22")
            << std::vector<std::string>{"ECHO \x1b[22;44H\x1b[Kside"} << std::string("TIME: 7")
            << Rows({{22, std::string(30, ' ') + "TIME: 7" + std::string(6, ' ') + "side"}});
        QTest::newRow("a long time label ends at column 80")
            << std::vector<std::string>{} << std::string("TIME: " + std::string(60, '9'))
            << Rows({{22, std::string(30, ' ') + "TIME: " + std::string(44, '9')}});
    }
    void screenText() {
        QFETCH(std::vector<std::string>, lines);
        QFETCH(std::string, caption);
        QFETCH(std::string, text);
        const std::string got = ScreenText(ScreenOf(lines), caption);
        QCOMPARE(QString::fromStdString(got), QString::fromStdString(text));
    }

    // Ctrl+C copies the screen's text, Ctrl+Shift+C the client area's picture; the
    // context menu has both with their keys.
    void copyKeys() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        for (int i = 0; i < 10; ++i)
            form->Button1->Click();
        QVERIFY(ShowActive(form));
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        QTest::keyClick(WindowOf(*form), Qt::Key_C, Qt::ControlModifier);
        const std::string text = clipboard->text().toStdString();
        QCOMPARE(text, form->Sharing.ScreenText());
        QVERIFY(text.find("コボルドが現れた！") != std::string::npos);
        QVERIFY(text.find("TIME: 20") != std::string::npos);
        QTest::keyClick(WindowOf(*form), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), ClientPicture(*form));
        QCOMPARE(MenuItemOf(*form, "CopyText1")->ShortCutTexts(),
                 std::vector<std::string>{"Ctrl+C"});
        QCOMPARE(MenuItemOf(*form, "CopyPicture1")->ShortCutTexts(),
                 std::vector<std::string>{"Ctrl+Shift+C"});
        const std::string keys = form->KeyList();
        for (const TMenuItem* item :
             {MenuItemOf(*form, "CopyText1"), MenuItemOf(*form, "CopyPicture1"),
              MenuItemOf(*form, "SavePicture1"), MenuItemOf(*form, "ExportGif1")}) {
            bool inMenu = false;
            for (int i = 0; i < ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Count(); ++i)
                inMenu = inMenu || ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Item(i) == item;
            QVERIFY(inMenu);
            QVERIFY(keys.find(item->ShortCutTexts().at(0)) != std::string::npos);
        }
    }

    // Every key of the context menu is its own: none takes another command's.
    void keysClashWithNothing() {
        TForm1* form = MakeForm();
        std::vector<std::string> all;
        std::set<const TMenuItem*> seen; // the context menu holds File's entries too
        std::function<void(const TMenuItem*)> collect = [&](const TMenuItem* item) {
            if (!seen.insert(item).second)
                return;
            for (const std::string& key : item->ShortCutTexts())
                all.push_back(key);
            for (int i = 0; i < item->Count(); ++i)
                collect(item->Item(i));
        };
        for (int i = 0; i < ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Count(); ++i)
            collect(ComponentOf<TPopupMenu>(*form, "PopupMenu1")->Item(i));
        collect(form->R1);
        collect(form->Exit1);
        std::vector<std::string> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    }

    // The picture saved is the client area as the window showed it when asked, written
    // whole; the next save dialog starts in the folder of the last file saved.
    void savePicture() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Button1->Click();
        const QImage shown = ClientPicture(*form);
        const std::string folder = FreshFolder("pictures");
        const std::string path = folder + "/step1.png";
        std::vector<std::string> offered;
        {
            TErrorLog errors;
            THookScope hooks;
            hooks.AnswerSaveDialog([&](const TSaveDialog& dialog) {
                offered.push_back(dialog.InitialDir + "|" + dialog.FileName);
                return std::optional<std::string>(path);
            });
            MenuItemOf(*form, "SavePicture1")->Click();
            QCOMPARE(errors.Messages, std::vector<std::string>{});
            QCOMPARE(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32),
                     shown);
            QCOMPARE(Names(folder), std::vector<std::string>{"step1.png"});
            MenuItemOf(*form, "SavePicture1")->Click();
        }
        QCOMPARE(offered, (std::vector<std::string>{"|demo-1.png", folder + "|demo-1.png"}));
        // A cancelled dialog writes nothing.
        {
            THookScope hooks;
            hooks.AnswerSaveDialog([](const TSaveDialog&) { return std::nullopt; });
            ::unlink(path.c_str());
            MenuItemOf(*form, "SavePicture1")->Click();
            QCOMPARE(Names(folder), std::vector<std::string>{});
        }
    }

    // The dialogs themselves: the save dialog offers the name and adds the extension to a
    // name typed without it; the export dialog offers the range and the frame time and
    // keeps the range a range.
    void realDialogs() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        for (int i = 0; i < 4; ++i)
            form->Button1->Click();
        const std::string folder = FreshFolder("real-dialogs");
        QVERIFY(WithModal<QFileDialog>(
            [&] { MenuItemOf(*form, "SavePicture1")->Click(); },
            [&](QFileDialog* dialog) {
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(dialog->defaultSuffix(), QString("png"));
                QCOMPARE(dialog->selectedFiles().value(0).section('/', -1), QString("demo-4.png"));
                dialog->setDirectory(QString::fromStdString(folder));
                // A name typed without its extension.
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                name->selectAll();
                QTest::keyClicks(name, "shot");
                QMetaObject::invokeMethod(dialog, "accept");
            }));
        QCOMPARE(Names(folder), std::vector<std::string>{"shot.png"});

        THookScope hooks;
        const std::string path = folder + "/range.gif";
        hooks.AnswerSaveDialog(
            [&](const TSaveDialog&) { return std::optional<std::string>(path); });
        hooks.OnProgress([](int, int) { return true; });
        QVERIFY(WithModal<QDialog>([&] { MenuItemOf(*form, "ExportGif1")->Click(); },
                                   [&](QDialog* dialog) {
                                       const QList<QSpinBox*> boxes =
                                           dialog->findChildren<QSpinBox*>();
                                       QCOMPARE(boxes.size(), 3);
                                       QCOMPARE(boxes[0]->value(), 4);
                                       QCOMPARE(boxes[1]->value(), form->Playback.Position().Last);
                                       QCOMPARE(boxes[2]->value(), 500);
                                       boxes[1]->setValue(6);
                                       boxes[0]->setValue(9); // past the end: the end follows
                                       QCOMPARE(boxes[1]->value(), 9);
                                       boxes[0]->setValue(7);
                                       boxes[2]->setValue(40);
                                       dialog->accept();
                                   }));
        const TDecoded decoded = Decode(path);
        QCOMPARE(decoded.Frames.size(), std::size_t(3));
        QCOMPARE(decoded.Delays, (std::vector<int>{40, 40, 40}));
        CompareFrames(decoded, WindowAtSteps(form, 7, 9, ClientPicture));
    }

    // Typed key by key, a field's number is taken once its editing ends: 300 typed into
    // the last step leaves the first where it was (not dragged to 3 on the way); a frame
    // time under the limit is shown moved up to it.
    void exportDialogTakesTypedNumbers() {
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM\r\n";
        for (int step = 0; step < 320; ++step)
            replay += "ECHO \x1b[2;2H" + std::to_string(step) + "\r\nPAUSE\r\n";
        replay += "ECHO \x1b[23;1H\r\n";
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("typed.bat", replay));
        form->Playback.GoToStep(50);
        THookScope hooks;
        hooks.AnswerSaveDialog([](const TSaveDialog&) { return std::nullopt; });
        const TExportDialog* export1 = ComponentOf<TExportDialog>(*form, "ExportDialog1");
        QString frameShown;
        auto typeInto = [&](const char* field, const char* keys) {
            return WithModal<QDialog>(
                [&] { MenuItemOf(*form, "ExportGif1")->Click(); },
                [&](QDialog* dialog) {
                    auto* box = dialog->findChild<QSpinBox*>(field);
                    QVERIFY(box);
                    box->setFocus();
                    box->selectAll();
                    QTest::keyClicks(box, keys);
                    QCOMPARE(dialog->findChild<QSpinBox*>("FirstStep")->value(), 50);
                    QTest::keyClick(box, Qt::Key_Return);
                    frameShown = dialog->findChild<QSpinBox*>("FrameMs")->text();
                });
        };
        QVERIFY(typeInto("LastStep", "300"));
        QCOMPARE(export1->Choice.First, 50);
        QCOMPARE(export1->Choice.Last, 300);
        QVERIFY(typeInto("FrameMs", "5"));
        QCOMPARE(frameShown, QString("20 ms"));
        QCOMPARE(export1->Choice.FrameMs, 20);
        QCOMPARE(export1->Choice.First, 50);
        // Past the last step: the last, shown so.
        QVERIFY(typeInto("LastStep", "9999"));
        QCOMPARE(export1->Choice.Last, 320);
    }

    // Each field's label carries its access key to the field: the label's buddy is it.
    void dialogAccessKeys() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        THookScope hooks;
        hooks.AnswerSaveDialog([](const TSaveDialog&) { return std::nullopt; });
        std::map<std::string, std::string> buddies;
        QVERIFY(WithModal<QDialog>([&] { MenuItemOf(*form, "ExportGif1")->Click(); },
                                   [&](QDialog* dialog) {
                                       for (const QLabel* label : dialog->findChildren<QLabel*>())
                                           if (label->buddy())
                                               buddies[label->text().toStdString()] =
                                                   label->buddy()->objectName().toStdString();
                                   }));
        QCOMPARE(buddies, (std::map<std::string, std::string>{{"最初のステップ(&F):", "FirstStep"},
                                                              {"最後のステップ(&L):", "LastStep"},
                                                              {"1 コマの時間(&T):", "FrameMs"}}));
    }

    // Once a picture or an animation is written, a short note names the file; a folder
    // that is not there is told in the viewer's own words.
    void notesNameTheFile() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Button1->Click();
        const std::string folder = FreshFolder("noted");
        THookScope hooks;
        std::vector<std::string> notes;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        std::string answer = folder + "/noted.png";
        hooks.AnswerSaveDialog(
            [&](const TSaveDialog&) { return std::optional<std::string>(answer); });
        MenuItemOf(*form, "SavePicture1")->Click();
        QCOMPARE(notes, std::vector<std::string>{"画像を保存しました: " + answer});
        answer = folder + "/noted.gif";
        hooks.Answer<TExportDialog>([](TExportDialog& dialog) {
            dialog.Choice = TExportChoice{1, 3, 100};
            return true;
        });
        hooks.OnProgress([](int, int) { return true; });
        MenuItemOf(*form, "ExportGif1")->Click();
        QCOMPARE(notes.back(), "GIF アニメを書き出しました: " + answer + " (3 コマ)");
        QCOMPARE(Names(folder), (std::vector<std::string>{"noted.gif", "noted.png"}));
        answer = folder + "/not-there/shot.png";
        TErrorLog errors;
        MenuItemOf(*form, "SavePicture1")->Click();
        QCOMPARE(errors.Messages, std::vector<std::string>{
                                      "ファイル " + answer +
                                      " に書き込めません (ファイルまたはフォルダーがありません)"});
        QCOMPARE(notes.size(), std::size_t(2));
    }

    // A long export shows its progress in a dialog while the window goes on handling
    // events; its cancel button stops it and leaves no file.
    void progressDialogCancels() {
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM head\r\n";
        for (int step = 0; step < 6000; ++step)
            replay += "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" +
                      std::to_string(2 + step % 39) + "H\x1b[3" + std::to_string(step % 8) +
                      "m@\r\nECHO \x1b[23;1H\x1b[K" + std::string(std::size_t(step % 70), 'x') +
                      "\r\nECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\nPAUSE\r\n";
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("long.bat", replay));
        const std::string folder = FreshFolder("progress");
        const std::optional<QString> label =
            CancelledExport(form, "ExportGif1", folder + "/long.gif");
        QVERIFY(label);
        QVERIFY2(label->contains("0 〜 5999"), qPrintable(*label));
        QCOMPARE(Names(folder), std::vector<std::string>{});
    }

    // The frames are the window at each step, pixel for pixel, whatever the window
    // shows meanwhile; each stores only what changed; the window stays where it was.
    void exportedFramesAreTheWindowAtEachStep_data() {
        QTest::addColumn<std::string>("replay");
        QTest::addColumn<int>("presses"); // Step presses before the export
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("demo, all steps") << Demo << 0 << 0 << 43;
        QTest::newRow("demo, a range from a later position") << Demo << 20 << 7 << 26;
        QTest::newRow("label and messages under the legend and buttons")
            << TempFile("crafted.bat", Crafted()) << 0 << 0 << 5;
        QTest::newRow("from past the end, the buttons off")
            << TempFile("crafted.bat", Crafted()) << 7 << 2 << 5;
    }
    void exportedFramesAreTheWindowAtEachStep() {
        QFETCH(std::string, replay);
        QFETCH(int, presses);
        QFETCH(int, first);
        QFETCH(int, last);
        TForm1* form = MakeForm();
        OpenFile(form, replay);
        for (int i = 0; i < presses; ++i)
            form->Button1->Click();
        const QImage before = ClientPicture(*form);
        const TPlayback::TPosition position = form->Playback.Position();
        const std::string path = FreshFolder("frames") + "/steps.gif";
        const TExportRun run = RunExport(form, "ExportGif1", path, TExportChoice{first, last, 250});
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QVERIFY(run.Written);
        // The window is as it was: nothing moved.
        QCOMPARE(form->Playback.Position().Step, position.Step);
        QCOMPARE(form->Playback.Position().Exact, position.Exact);
        QVERIFY(PictureDifference(ClientPicture(*form), before).isEmpty());

        // Loop, delays and transparency are GIF89a's.
        QCOMPARE(ReadFile(path).substr(0, 6), std::string("GIF89a"));
        const TDecoded decoded = Decode(path);
        const std::vector<QImage> expected = WindowAtSteps(form, first, last, ClientPicture);
        CompareFrames(decoded, expected);
        for (int delay : decoded.Delays)
            QCOMPARE(delay, 250);
        QCOMPARE(decoded.Loops, -1); // for ever
        CheckStoredRectangles(path, expected);
    }

    // What the window does during the export changes nothing in it.
    void windowUsedDuringExport() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string path = FreshFolder("meanwhile") + "/steps.gif";
        const TExportRun run =
            RunExport(form, "ExportGif1", path, TExportChoice{0, 12, 100}, [form](int done, int) {
                if (done == 3)
                    form->Button1->Click();
                if (done == 6)
                    form->Playback.GoToStep(30);
                return true;
            });
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QCOMPARE(form->Playback.Position().Step, 30);
        CompareFrames(Decode(path), WindowAtSteps(form, 0, 12, ClientPicture));
    }

    // The dialog offers the current step to the last and a frame as long as Auto's
    // step at its pace, half a second when it runs as fast as it can.
    void exportDefaults_data() {
        QTest::addColumn<int>("slower"); // presses of Slower from the fastest pace
        QTest::addColumn<int>("frameMs");
        QTest::newRow("as fast as possible") << 0 << 500;
        QTest::newRow("60 a second, as short as GIF keeps well") << 1 << 20;
        QTest::newRow("10 a second") << 3 << 100;
        QTest::newRow("1 a second") << 6 << 1000;
    }
    void exportDefaults() {
        QFETCH(int, slower);
        QFETCH(int, frameMs);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        for (int i = 0; i < 5; ++i)
            form->Button1->Click();
        for (int i = 0; i < slower; ++i)
            MenuItemOf(*form, "Slower1")->Click();
        const TExportRun run = RunExport(form, "ExportGif1", FreshFolder("defaults") + "/d.gif",
                                         std::nullopt, [](int done, int) { return done < 2; });
        QVERIFY(run.Offered);
        QCOMPARE(run.Offered->First, 5);
        QCOMPARE(run.Offered->Last, form->Playback.Position().Last);
        QCOMPARE(run.Offered->FrameMs, frameMs);
    }

    // The frame time taken is offered again by the next export while the program runs,
    // whatever the pace.
    void exportRemembersTheFrameTime() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string folder = FreshFolder("remembered");
        const TExportRun first =
            RunExport(form, "ExportGif1", folder + "/a.gif", TExportChoice{0, 3, 250});
        QVERIFY(first.Written);
        QCOMPARE(first.Offered->FrameMs, 500);
        MenuItemOf(*form, "Slower1")->Click();
        const TExportRun second = RunExport(form, "ExportGif1", folder + "/b.gif", std::nullopt);
        QVERIFY(second.Written);
        QCOMPARE(second.Offered->FrameMs, 250);
    }

    // Cancelled part way, the export leaves no file, not even a temporary one, and an
    // existing file as it was.
    void cancelLeavesNoFile() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string folder = FreshFolder("cancel");
        const std::string path = folder + "/c.gif";
        int told = 0;
        const TExportRun run = RunExport(form, "ExportGif1", path, TExportChoice{0, 43, 100},
                                         [&](int done, int total) {
                                             told = done;
                                             return !(done == 10 && total == 44);
                                         });
        QCOMPARE(told, 10);
        QCOMPARE(run.Errors, std::vector<std::string>{});
        QCOMPARE(Names(folder), std::vector<std::string>{});
        WriteFile(path, "old");
        RunExport(form, "ExportGif1", path, TExportChoice{0, 43, 100},
                  [](int done, int) { return done < 20; });
        QCOMPARE(Names(folder), std::vector<std::string>{"c.gif"});
        QCOMPARE(ReadFile(path), std::string("old"));
        // Complete, it replaces the file.
        QVERIFY(RunExport(form, "ExportGif1", path, TExportChoice{0, 3, 100}).Written);
        QCOMPARE(Decode(path).Frames.size(), std::size_t(4));
        QCOMPARE(Names(folder), std::vector<std::string>{"c.gif"});
    }

    // A folder that cannot take the file gives the error box, and nothing else changes:
    // no file, the window where it was, the next dialog in the folder it was in.
    void unwritableFolder_data() {
        QTest::addColumn<std::string>("kind");
        QTest::newRow("gif") << std::string("gif");
        QTest::newRow("png") << std::string("png");
    }
    void unwritableFolder() {
        QFETCH(std::string, kind);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        for (int i = 0; i < 3; ++i)
            form->Button1->Click();
        const QImage before = ClientPicture(*form);
        const std::string caption = form->Label1->Caption();
        const std::string readOnly = FreshFolder("read-only");
        ::chmod(readOnly.c_str(), 0555);
        std::vector<std::string> folders = {"/nonexistent-folder", TempFile("plain-file", "x")};
        // Root writes anywhere: the read-only folder is tried as a user without its rights.
        std::unique_ptr<TUnprivileged> unprivileged;
        for (int round = 0; round < 3; ++round) {
            if (round == 2) {
                unprivileged = std::make_unique<TUnprivileged>();
                if (!unprivileged->Active())
                    break;
            }
            const std::string& folder = round == 2 ? readOnly : folders[std::size_t(round)];
            const std::string path = folder + "/out." + kind;
            std::vector<std::string> errors;
            std::vector<std::string> offered;
            {
                TErrorLog log;
                THookScope hooks;
                hooks.AnswerSaveDialog([&](const TSaveDialog& dialog) {
                    offered.push_back(dialog.InitialDir);
                    return std::optional<std::string>(path);
                });
                hooks.Answer<TExportDialog>([](TExportDialog&) { return true; });
                hooks.OnProgress([](int, int) { return true; });
                (kind == "gif" ? MenuItemOf(*form, "ExportGif1")
                               : MenuItemOf(*form, "SavePicture1"))
                    ->Click();
                (kind == "gif" ? MenuItemOf(*form, "ExportGif1")
                               : MenuItemOf(*form, "SavePicture1"))
                    ->Click();
                errors = log.Messages;
            }
            QCOMPARE(errors.size(), std::size_t(2));
            QVERIFY2(errors[0].find(path) != std::string::npos, errors[0].c_str());
            QCOMPARE(offered, (std::vector<std::string>{"", ""}));
            QVERIFY(::access(path.c_str(), F_OK) != 0);
            QCOMPARE(form->Playback.Position().Step, 3);
            QCOMPARE(form->Label1->Caption(), caption);
            QVERIFY(PictureDifference(ClientPicture(*form), before).isEmpty());
        }
        unprivileged.reset();
        QCOMPARE(Names(readOnly), std::vector<std::string>{});
    }

    // Without steps there is nothing to export, and nothing is asked.
    void exportWithoutReplay() {
        TForm1* form = MakeForm();
        const TExportRun run =
            RunExport(form, "ExportGif1", FreshFolder("none") + "/n.gif", std::nullopt);
        QVERIFY(!run.Offered);
        QVERIFY(!run.Written);
    }

    // The snapshot tool: the text after the last action, and a frame after start-up,
    // after each action and at each pause auto-play passes.
    void snapText() {
        const std::string folder = FreshFolder("snap-text");
        QCOMPARE(Snap({"--text", folder + "/screen.txt", "open=" + Demo, "step", "step"}), 0);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Button1->Click();
        form->Button1->Click();
        QCOMPARE(ReadFile(folder + "/screen.txt"), form->Sharing.ScreenText());
        QCOMPARE(Names(folder), std::vector<std::string>{"screen.txt"});
    }

    void snapAnimation() {
        const std::string folder = FreshFolder("snap-gif");
        const std::string autoReplay = FixturePath("playback/auto.bat");
        QCOMPARE(Snap({"--gif", folder + "/run.gif", "--frame-ms", "120", "--png",
                       folder + "/last.png", "open=" + autoReplay, "step", "auto"}),
                 0);
        const TDecoded decoded = Decode(folder + "/run.gif");
        // The same run on a window of the test's own, grabbed where the tool grabs it:
        // start-up, each action, each pause of auto-play.
        std::vector<QImage> expected;
        TakeOpenStepAuto(autoReplay,
                         [&](TForm1& form) { expected.push_back(ClientPicture(form)); });
        QCOMPARE(expected.size(), std::size_t(3 + 4 + 1)); // the pauses of steps 2 to 5
        CompareFrames(decoded, expected);
        QCOMPARE(decoded.Frames.back(), QImage(QString::fromStdString(folder + "/last.png"))
                                            .convertToFormat(QImage::Format_RGB32));
        for (int delay : decoded.Delays)
            QCOMPARE(delay, 120);
        std::vector<std::string> names = Names(folder);
        QCOMPARE(names, (std::vector<std::string>{"last.png", "run.gif"}));
    }

    // Every frame is the client area as the window shows it then: the buttons as the end
    // of the replay leaves them, each caption, the focus moved from button to button,
    // the seek strip over it hidden and shown again, and the window zoomed and back.
    void snapFramesShowTheWindow() {
        const std::string folder = FreshFolder("snap-frames");
        const std::vector<std::string> actions = {
            "step",  "step",   "key=B",   "step",    "key=B", "step",       "last",    "back",
            "step",  "zoom=2", "step",    "zoom=1",  "step",  "fullscreen", "step",    "fullscreen",
            "first", "step",   "restart", "key=Tab", "step",  "key=Tab",    "key=Tab", "step"};
        std::vector<std::string> arguments = {"--gif", folder + "/run.gif", "open=" + Demo};
        arguments.insert(arguments.end(), actions.begin(), actions.end());
        QCOMPARE(Snap(arguments), 0);
        const TDecoded decoded = Decode(folder + "/run.gif");

        TForm1* form = MakeForm();
        auto shown = [form] {
            return ClientPictureOf(*form).convertToFormat(QImage::Format_RGB32);
        };
        std::vector<QImage> expected{shown()};
        OpenFile(form, Demo);
        expected.push_back(shown());
        bool disabled = false, focused = false;
        for (const std::string& action : actions) {
            if (action == "step")
                form->Button1->Click();
            else if (action == "restart")
                form->Button4->Click();
            else if (action == "key=B") {
                ActivateForKey(*form);
                MenuItemOf(*form, "SeekBar1")->Click();
            } else if (action == "key=Tab")
                PressTab(*form);
            else if (action == "fullscreen")
                MenuItemOf(*form, "FullScreen1")->Click();
            else if (action.rfind("zoom=", 0) == 0)
                MenuItemOf(*form, "Zoom" + action.substr(5))->Click();
            else
                MenuItemOf(*form,
                           std::string(1, char(std::toupper(action[0]))) + action.substr(1) + "1")
                    ->Click();
            disabled = disabled || !form->Button1->Enabled();
            focused = focused || qobject_cast<QPushButton*>(QApplication::focusWidget());
            expected.push_back(shown());
        }
        QVERIFY(disabled); // the run saw the buttons of the last step
        QVERIFY(focused);  // and a button with the focus
        CompareFrames(decoded, expected);
    }

    void snapArguments_data() {
        QTest::addColumn<std::vector<std::string>>("arguments");
        QTest::newRow("frame time without an animation")
            << std::vector<std::string>{"--frame-ms", "100", "step"};
        QTest::newRow("frame time too short")
            << std::vector<std::string>{"--gif", "a.gif", "--frame-ms", "5", "step"};
        QTest::newRow("frame time not a number")
            << std::vector<std::string>{"--gif", "a.gif", "--frame-ms", "fast", "step"};
        QTest::newRow("animation not named .gif")
            << std::vector<std::string>{"--gif", "a.png", "step"};
        QTest::newRow("text twice")
            << std::vector<std::string>{"--text", "a.txt", "--text", "b.txt", "step"};
        QTest::newRow("step of 19 digits") << std::vector<std::string>{"goto=9223372036854775807"};
        QTest::newRow("time not a number") << std::vector<std::string>{"time=-1"};
    }
    void snapArguments() {
        QFETCH(std::vector<std::string>, arguments);
        std::string error;
        QVERIFY(!ParseSnapArguments(arguments, error));
        QVERIFY(!error.empty());
    }

    // A frame's transparent index lies inside its table also when the colours fill a
    // power of two exactly: the file's table of the eight text colours, a frame's own
    // table of sixteen colours new to the file.
    void writerTransparentIndex() {
        const QRgb text[] = {qRgb(0, 0, 0),     qRgb(255, 0, 0),    qRgb(0, 255, 0),
                             qRgb(255, 255, 0), qRgb(0, 0, 255),    qRgb(255, 0, 255),
                             qRgb(0, 255, 255), qRgb(255, 255, 255)};
        QImage first(16, 8, QImage::Format_RGB32);
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 8; ++y)
                first.setPixel(x, y, text[(x + y) % 8]);
        QImage second = first.copy();
        second.setPixel(3, 3, text[(3 + 3 + 1) % 8]);
        QImage third = second.copy();
        for (int i = 0; i < 16; ++i)
            third.setPixel(i, 5, qRgb(10 + i, 20, 30));
        const std::vector<QImage> frames = {first, second, third};
        const std::string path = FreshFolder("transparent") + "/t.gif";
        QVERIFY(WriteGif(path, frames));
        QCOMPARE(ReadFile(path).substr(0, 6), std::string("GIF89a"));
        CompareFrames(Decode(path), frames);
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        QVERIFY(gif);
        QCOMPARE(DGifSlurp(gif), GIF_OK);
        QCOMPARE(gif->ImageCount, 3);
        QVERIFY(gif->SColorMap);
        QVERIFY(!gif->SavedImages[1].ImageDesc.ColorMap);
        QVERIFY(gif->SavedImages[2].ImageDesc.ColorMap); // a table of its own
        for (int i = 1; i < gif->ImageCount; ++i) {
            GraphicsControlBlock control{};
            QCOMPARE(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
            const ColorMapObject* table = gif->SavedImages[i].ImageDesc.ColorMap
                                              ? gif->SavedImages[i].ImageDesc.ColorMap
                                              : gif->SColorMap;
            QVERIFY(control.TransparentColor >= 0);
            QVERIFY2(control.TransparentColor < table->ColorCount,
                     qPrintable(QString("frame %1: index %2 of %3")
                                    .arg(i)
                                    .arg(control.TransparentColor)
                                    .arg(table->ColorCount)));
        }
        DGifCloseFile(gif, &error);
    }

    // A region as the window's paint events can sum it, holding a rectangle of no
    // height between two that changed: the frame is stored as it is, the empty one
    // taking no room.
    void writerRegionWithEmptyRectangle() {
        QImage first(64, 48, QImage::Format_RGB32);
        first.fill(qRgb(0, 0, 255));
        QImage second = first.copy();
        for (int x = 4; x < 20; ++x)
            for (int y = 2; y < 10; ++y)
                second.setPixel(x, y, qRgb(255, 255, 0));
        for (int x = 30; x < 60; ++x)
            for (int y = 20; y < 40; ++y)
                second.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 255));
        const QRect rects[] = {QRect(0, 0, 64, 12), QRect(24, 16, 8, -15), QRect(28, 18, 34, 24)};
        QRegion changed;
        changed.setRects(rects, 3);
        const std::string path = FreshFolder("emptyrect") + "/e.gif";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        QVERIFY(file);
        {
            TGifWriter writer(
                [file](const unsigned char* bytes, std::size_t size) {
                    return std::fwrite(bytes, 1, size, file) == size;
                },
                first.size());
            writer.Add(first, first.rect(), 40);
            writer.Add(second, changed, 40);
            writer.Finish();
        }
        QCOMPARE(std::fclose(file), 0);
        CompareFrames(Decode(path), {first, second});
        CheckStoredRectangles(path, {first, second});
    }

    // However many workers compress the frames, the file is the same, its frames in
    // order: hundreds of small changes, some frames unchanged, now and then one whole.
    void writerThreadsMakeTheSameFile() {
        const QRgb colours[] = {qRgb(0, 0, 0),   qRgb(255, 0, 0),     qRgb(0, 255, 0),
                                qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(90, 90, 90)};
        QRandomGenerator random(7);
        std::vector<QImage> frames;
        std::vector<QRegion> changes;
        QImage picture(80, 48, QImage::Format_RGB32);
        picture.fill(colours[0]);
        for (int i = 0; i < 600; ++i) {
            QRegion changed;
            const int rects = i % 97 == 50 ? 0 : random.bounded(1, 4);
            for (int r = 0; r < rects; ++r) {
                const QRect rect(random.bounded(80), random.bounded(48), random.bounded(1, 24),
                                 random.bounded(1, 16));
                const QRect inside = rect & picture.rect();
                for (int y = inside.top(); y <= inside.bottom(); ++y)
                    for (int x = inside.left(); x <= inside.right(); ++x)
                        if (random.bounded(3) != 0)
                            picture.setPixel(x, y, colours[random.bounded(6)]);
                changed += rect;
            }
            if (i % 151 == 100) {
                picture.fill(colours[random.bounded(6)]);
                changed = picture.rect();
            }
            frames.push_back(picture.copy());
            changes.push_back(changed);
        }
        std::vector<std::string> files;
        for (int threads : {1, 3, 16}) {
            std::string bytes;
            TGifWriter writer(
                [&bytes](const unsigned char* data, std::size_t size) {
                    bytes.append(reinterpret_cast<const char*>(data), size);
                    return true;
                },
                picture.size(), TGifWriter::TOptions{false, threads});
            for (std::size_t i = 0; i < frames.size(); ++i)
                writer.Add(frames[i], changes[i], 40);
            writer.Finish();
            files.push_back(bytes);
        }
        QVERIFY(files[0] == files[1]);
        QVERIFY(files[0] == files[2]);
        const std::string path = TempFile("threads.gif", files[0]);
        CompareFrames(Decode(path), frames);
        CheckStoredRectangles(path, frames);
    }

    // GIF keeps hundredths of a second: a frame time goes to the nearest one.
    void frameDelayRounds() {
        const std::pair<int, int> cases[] = {{25, 3}, {24, 2}, {26, 3},   {20, 2},      {15, 2},
                                             {14, 1}, {1, 1},  {505, 51}, {60000, 6000}};
        for (const auto& [ms, hundredths] : cases)
            QCOMPARE(TGifWriter::Hundredths(ms), hundredths);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string path = FreshFolder("delay") + "/d.gif";
        QCOMPARE(RunExport(form, "ExportGif1", path, TExportChoice{0, 3, 25}).Errors,
                 std::vector<std::string>{});
        QCOMPARE(Decode(path).Delays, (std::vector<int>{30, 30, 30, 30}));
    }

    // The writer on its own: pictures with more colours than the file's table and a
    // frame that changes nothing, decoded as they were given.
    void writerColours() {
        // 256 colours: the file's table is full, with no index left for transparency.
        QImage first(64, 8, QImage::Format_RGB32);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 8; ++y)
                first.setPixel(x, y, qRgb(x * 4, y % 4 * 60, 7));
        QImage second = first.copy();
        // 200 colours of its own: a table of its own for that frame.
        for (int i = 0; i < 200; ++i)
            second.setPixel(i % 64, i / 64 + 2, qRgb(1, i, 255 - i));
        QImage third = second.copy();
        const std::string path = FreshFolder("writer") + "/w.gif";
        QVERIFY(WriteGif(path, {first, second, third}));
        CompareFrames(Decode(path), {first, second, third});
        // More than 256 colours in one frame cannot be held exactly.
        QImage many(32, 32, QImage::Format_RGB32);
        for (int i = 0; i < 32 * 32; ++i)
            many.setPixel(i % 32, i / 32, qRgb(i & 255, i >> 8, 0));
        TGifWriter writer([](const unsigned char*, std::size_t) { return true; }, many.size());
        QVERIFY_THROWS_EXCEPTION(Exception, writer.Add(many, many.rect(), 40));
        // A sink that fails fails the file.
        TGifWriter failing([](const unsigned char*, std::size_t) { return false; }, first.size());
        bool thrown = false;
        try {
            failing.Add(first, first.rect(), 40);
            failing.Add(second, second.rect(), 40);
            failing.Finish();
        } catch (const Exception&) {
            thrown = true;
        }
        QVERIFY(thrown);
    }
};

QTEST_MAIN(ExportTest)
#include "test_export.moc"
