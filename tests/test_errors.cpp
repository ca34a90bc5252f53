// Errors: the two platform messages with their paths and indexes, the one boundary every
// handler runs through, and the real error box after which the program goes on.
#include "support/TestSupport.h"

#include "base/Shortage.h"
#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Controls.h"
#include "gui/Dialogs.h"
#include "gui/Timer.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <stdexcept>

Q_DECLARE_METATYPE(std::string)

namespace {

// A replay of the given lines, joined with CR LF as the batch files are.
std::string Replay(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> Filler(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back("REM " + std::to_string(i));
    return lines;
}

// Answers the open dialog with a path while it lives.
class TAnswer {
  public:
    explicit TAnswer(const std::string& path) { Hooks.AnswerOpenDialog(path); }

  private:
    THookScope Hooks;
};

struct TShownBox {
    bool Seen = false;
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool Modal = false;
    QWidget* Parent = nullptr;
    Qt::TextFormat Format = Qt::AutoText;
    QSize Size;
    QRect Screen; // the screen's room for windows
};

// Runs the action with the real error box (or note box); the first message box it opens
// is read and closed.
TShownBox WithBox(const std::function<void()>& action, bool note = false) {
    THookScope realBox;
    if (note)
        realBox.CatchMessages(nullptr);
    else
        realBox.CatchErrors(nullptr);
    TShownBox shown;
    shown.Seen = WithModal<QMessageBox>(action, [&](QMessageBox* box) {
        shown.Text = box->text();
        shown.Title = box->windowTitle();
        shown.Icon = box->icon();
        shown.Modal = box->isModal();
        shown.Parent = box->parentWidget();
        shown.Format = box->textFormat();
        shown.Size = box->size();
        shown.Screen = box->screen()->availableGeometry();
        box->button(QMessageBox::Ok)->click();
    });
    return shown;
}

TShownBox WithErrorBox(const std::function<void()>& action) { return WithBox(action); }

// The box fits the screen and its text shows the start and the end of what it was given.
void FitsTheScreen(const TShownBox& shown, const QString& start, const QString& end) {
    QVERIFY(shown.Seen);
    QVERIFY2(shown.Size.width() <= shown.Screen.width() &&
                 shown.Size.height() <= shown.Screen.height() * 2 / 3,
             qPrintable(QString("%1 x %2").arg(shown.Size.width()).arg(shown.Size.height())));
    QVERIFY2(shown.Text.startsWith(start) && shown.Text.endsWith(end), qPrintable(shown.Text));
    QVERIFY(shown.Text.contains(QStringLiteral("…")));
}

bool AnyNonBlack(const QImage& image, const QRect& rect) {
    return !AllPixels(image, rect, qRgb(0, 0, 0));
}

} // namespace

class ErrorsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { MakeForm(); }

    // Open with a file that cannot be read: the path changes, nothing else does.
    void openWithAMissingFile() {
        TForm1* form = MakeForm();
        const std::string good = TempFile("good.bat", Replay([] {
                                              auto l = Filler(25);
                                              l.push_back("ECHO \x1b[2;2HA");
                                              l.push_back("PAUSE");
                                              return l;
                                          }()));
        {
            TAnswer answer(good);
            form->R1->Click();
        }
        QCOMPARE(form->Lines->Count(), 27);
        QVERIFY(AnyNonBlack(PictureOf(*form->Image1), QRect(0, 0, 8, 16)));

        TErrorLog errors;
        const std::string missing = TempDir() + "/no such replay.bat";
        {
            TAnswer answer(missing);
            form->R1->Click();
        }
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"ファイル " + missing + " は開けません"});
        QCOMPARE(form->BatchFileName, missing);
        QCOMPARE(form->Lines->Count(), 27);
        QCOMPARE(form->LineIndex, 26);
        QVERIFY(AnyNonBlack(PictureOf(*form->Image1), QRect(0, 0, 8, 16)));
        QVERIFY(form->Button1->Enabled());

        // The program goes on: the next Open works.
        {
            TAnswer answer(good);
            form->R1->Click();
        }
        QCOMPARE(errors.Messages.size(), std::size_t(1));
        QCOMPARE(form->BatchFileName, good);
    }

    // A path with a line break still makes one error line in the trace, while the box
    // shows the message as it is.
    void errorWithALineBreakIsOneTraceLine() {
        TForm1* form = MakeForm();
        TTraceLog trace;
        TErrorLog errors;
        const std::string missing = TempDir() + "/two\nlines\r.bat";
        {
            TAnswer answer(missing);
            form->R1->Click();
        }
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"ファイル " + missing + " は開けません"});
        QCOMPARE(trace.With("error "),
                 std::vector<std::string>{"error ファイル " + TempDir() +
                                          "/two\\x0alines\\x0d.bat は開けません"});
    }

    // Reading past the last line reports the index; what was done before stays.
    void indexErrorWhileOpening_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("pauseAt25");
        QTest::addColumn<int>("failingIndex"); // -1: no error
        QTest::newRow("empty file") << 0 << false << 25;
        QTest::newRow("10 lines") << 10 << false << 25;
        QTest::newRow("exactly 25 lines") << 25 << false << 25;
        QTest::newRow("no pause after line 25") << 30 << false << 30;
        QTest::newRow("pause at line 25") << 30 << true << -1;
    }
    void indexErrorWhileOpening() {
        QFETCH(int, lines);
        QFETCH(bool, pauseAt25);
        QFETCH(int, failingIndex);
        std::vector<std::string> content = Filler(lines);
        if (lines > 25)
            content[25] = pauseAt25 ? "ECHO PAUSE" : "ECHO \x1b[2;2HA";
        const std::string path = TempFile("short.bat", Replay(content));

        TForm1* form = MakeForm();
        TErrorLog errors;
        {
            TAnswer answer(path);
            form->R1->Click();
        }
        if (failingIndex < 0) {
            QVERIFY(errors.Messages.empty());
            QCOMPARE(form->LineIndex, 25);
            return;
        }
        QCOMPARE(errors.Messages,
                 std::vector<std::string>{"リストのインデックスが範囲を超えています (" +
                                          std::to_string(failingIndex) + ")"});
        QCOMPARE(form->LineIndex, failingIndex);
        QCOMPARE(form->BatchFileName, path);
        QCOMPARE(form->Lines->Count(), lines);
        for (TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
            QVERIFY(button->Enabled());
        // The line drawn before the failure stays on the map.
        QCOMPARE(AnyNonBlack(PictureOf(*form->Image1), QRect(0, 0, 8, 16)), lines > 25);
    }

    // Restart after the file went away: an empty list, and the playback commands then
    // do nothing until the next Open.
    void restartAfterTheFileWentAway() {
        auto content = Filler(25);
        content.push_back("PAUSE");
        content.push_back("ECHO \x1b[2;2HA");
        content.push_back("PAUSE");
        const std::string path = TempFile("gone.bat", Replay(content));
        TForm1* form = MakeForm();
        {
            TAnswer answer(path);
            form->R1->Click();
        }
        QCOMPARE(form->LineIndex, 25);
        QVERIFY(std::remove(path.c_str()) == 0);

        TErrorLog errors;
        form->Button4->Click();
        QCOMPARE(errors.Messages, std::vector<std::string>{"ファイル " + path + " は開けません"});
        QCOMPARE(form->Lines->Count(), 0);
        // The failed read changes no button: they stay as Open left them.
        for (TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
            QVERIFY(button->Enabled());
        form->Button1->Click();
        form->Button2->Click();
        form->Button3->Click();
        QCOMPARE(errors.Messages.size(), std::size_t(1));
        QCOMPARE(form->LineIndex, 25);
        QVERIFY(AllPixels(PictureOf(*form->Image1), QRect(0, 0, 321, 320), qRgb(0, 0, 0)));
    }

    // Whatever escapes a handler reaches the error box, from every button and menu item.
    void everyHandlerRunsThroughTheBoundary_data() {
        QTest::addColumn<std::string>("component");
        // 0 an Exception, 1 a std::exception, 2 no exception type, 3 memory run out
        QTest::addColumn<int>("thrown");
        for (const char* name : {"Button1", "Button2", "Button3", "Button4", "R1", "Exit1"}) {
            QTest::addRow("%s, Exception", name) << std::string(name) << 0;
            QTest::addRow("%s, std::exception", name) << std::string(name) << 1;
            QTest::addRow("%s, int", name) << std::string(name) << 2;
            QTest::addRow("%s, std::bad_alloc", name) << std::string(name) << 3;
        }
    }
    void everyHandlerRunsThroughTheBoundary() {
        QFETCH(std::string, component);
        QFETCH(int, thrown);
        TForm1* form = MakeForm();
        TNotifyEvent raise = [thrown] {
            if (thrown == 0)
                throw Exception("ハンドラの失敗");
            if (thrown == 1)
                throw std::out_of_range("handler failed");
            if (thrown == 3)
                throw std::bad_alloc();
            throw 42;
        };
        TErrorLog errors;
        if (component.rfind("Button", 0) == 0) {
            TButton* button = component == "Button1"   ? form->Button1
                              : component == "Button2" ? form->Button2
                              : component == "Button3" ? form->Button3
                                                       : form->Button4;
            button->SetEnabled(true);
            button->OnClick = raise;
            form->Show();
            QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
            QTest::mouseClick(WidgetOf(*button), Qt::LeftButton);
        } else {
            TMenuItem* item = component == "R1" ? form->R1 : form->Exit1;
            item->OnClick = raise;
            item->Click();
        }
        QCOMPARE(errors.Messages.size(), std::size_t(1));
        if (thrown == 0)
            QCOMPARE(errors.Messages[0], std::string("ハンドラの失敗"));
        else if (thrown == 1)
            QCOMPARE(errors.Messages[0], std::string("handler failed"));
        else if (thrown == 3)
            QCOMPARE(errors.Messages[0], std::string("メモリが足りません"));
        else
            QVERIFY(!errors.Messages[0].empty());
    }

    // A timer's handler runs through the boundary as well, and the timer goes on.
    void timerRunsThroughTheBoundary() {
        TErrorLog errors;
        TTimer timer(1);
        int ticks = 0;
        timer.OnTimer = [&] {
            if (++ticks == 1)
                throw Exception("ハンドラの失敗");
            timer.SetEnabled(false);
        };
        timer.SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 60000);
        QCOMPARE(ticks, 2);
        QCOMPARE(errors.Messages, std::vector<std::string>{"ハンドラの失敗"});
    }

    // A dialog field's change handler runs through the boundary too.
    void fieldChangeRunsThroughTheBoundary() {
        TErrorLog errors;
        TFieldDialog dialog(nullptr, "移動");
        const TFieldDialog::TField number = dialog.AddNumber("Number", "数", 0, 10, 1);
        dialog.OnChange = [](TFieldDialog::TField) { throw Exception("変更の失敗"); };
        dialog.SetNumber(number, 5);
        QCOMPARE(errors.Messages, std::vector<std::string>{"変更の失敗"});
        QCOMPARE(dialog.Number(number), 5);
    }

    // The real box: modal over the main window, the message as its text, the
    // application's title as its caption; closed, the program carries on.
    void realErrorBoxAndTheProgramGoesOn() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        int clicks = 0;
        form->Button1->SetEnabled(true);
        form->Button1->OnClick = [&clicks] {
            ++clicks;
            if (clicks == 1)
                throw Exception("リストのインデックスが範囲を超えています (99)");
        };
        TShownBox shown =
            WithErrorBox([&] { QTest::mouseClick(WidgetOf(*form->Button1), Qt::LeftButton); });
        QVERIFY(shown.Seen);
        QCOMPARE(shown.Text, QString("リストのインデックスが範囲を超えています (99)"));
        QCOMPARE(shown.Title, QString("Tallowmere"));
        QCOMPARE(shown.Icon, QMessageBox::Critical);
        QVERIFY(shown.Modal);
        QCOMPARE(shown.Parent, static_cast<QWidget*>(WindowOf(*form)));

        // Goes on: the window is there and the next click runs its handler.
        QVERIFY(WindowOf(*form)->isVisible());
        QTest::mouseClick(WidgetOf(*form->Button1), Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // File > Open with a missing path, through the real box, and then a good Open.
    void realErrorBoxFromTheMenu() {
        TForm1* form = MakeForm();
        form->Show();
        const std::string missing = TempDir() + "/missing.bat";
        TShownBox shown;
        {
            TAnswer answer(missing);
            shown = WithErrorBox([&] { form->R1->Click(); });
        }
        QVERIFY(shown.Seen);
        QCOMPARE(shown.Text, QString::fromStdString("ファイル " + missing + " は開けません"));
        QCOMPARE(shown.Title, QString("Tallowmere"));

        auto content = Filler(25);
        content.push_back("PAUSE");
        const std::string good = TempFile("after.bat", Replay(content));
        {
            TAnswer answer(good);
            shown = WithErrorBox([&] { form->R1->Click(); });
        }
        QVERIFY(!shown.Seen);
        QCOMPARE(form->Lines->Count(), 26);
        QVERIFY(form->Button1->Enabled());
    }

    // Out of memory for the steps every time they are tried: the last step, pressed for,
    // says so in the real box and goes nowhere; the replay still plays on.
    void outOfMemoryForTheSteps() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        std::vector<std::string> content = Filler(25);
        content.push_back("PAUSE");
        for (int step = 1; step <= 40; ++step) {
            content.push_back("ECHO \x1b[22;31HTIME: " + std::to_string(step));
            content.push_back("PAUSE");
        }
        TShortage shortage(TShortagePoint::StepPlay);
        OpenFile(form, TempFile("short of memory.bat", Replay(content)));
        const TShownBox shown =
            WithErrorBox([&] { QTest::keyClick(WindowOf(*form), Qt::Key_End); });
        QVERIFY(shown.Seen);
        QCOMPARE(shown.Text, QString("メモリが足りません"));
        QCOMPARE(shown.Icon, QMessageBox::Critical);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 0"));
        QTest::mouseClick(WidgetOf(*form->Button1), Qt::LeftButton);
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 1"));
    }

    // A long name or text is cut in the middle to what fits the screen, its start, its
    // end and the message's own words kept; so are too many lines. The trace keeps the
    // whole text.
    void longTextsFitTheScreen() {
        TForm1* form = MakeForm();
        form->Show();
        TTraceLog trace;
        const std::string folder = TempDir() + "/";
        const std::string longName = folder + std::string(8600, 'n') + "-end.bat";
        const std::string manyLines =
            folder + QString("line\n").repeated(1000).toStdString() + "last.bat";
        for (const std::string& name : {longName, manyLines}) {
            TShownBox shown;
            {
                TAnswer answer(name);
                shown = WithErrorBox([&] { form->R1->Click(); });
            }
            FitsTheScreen(shown, QString::fromStdString("ファイル " + folder),
                          QString::fromStdString((name == longName ? "-end.bat" : "last.bat") +
                                                 std::string(" は開けません")));
            QCOMPARE(trace.With("error ").back(),
                     "error ファイル " + TerminalText(name) + " は開けません");
        }
        const std::string text = std::string(10000, 'x') + "y";
        const std::string replay = TempFile("find.bat", Replay(Filler(25)) + "PAUSE\r\n");
        {
            TAnswer answer(replay);
            form->R1->Click();
        }
        const TShownBox shown = WithBox([&] { form->Navigation.FindText(text); }, true);
        FitsTheScreen(shown, "「xxx", "xy」は見つかりません。");
        QCOMPARE(trace.With("message ").back(), "message 「" + text + "」は見つかりません。");
    }

    // Message text is shown as it is, never as markup.
    void boxShowsPlainText() {
        TForm1* form = MakeForm();
        form->Show();
        const std::string path = TempDir() + "/<b>bold</b> & co.bat";
        TShownBox shown;
        {
            TAnswer answer(path);
            shown = WithErrorBox([&] { form->R1->Click(); });
        }
        QVERIFY(shown.Seen);
        QCOMPARE(shown.Format, Qt::PlainText);
        QCOMPARE(shown.Text, QString::fromStdString("ファイル " + path + " は開けません"));
    }
};

QTEST_MAIN(ErrorsTest)
#include "test_errors.moc"
