// The window on a real X server with a window manager (Xvfb and openbox): what only a
// window manager shows. The program starts the display, then runs itself on it; without
// Xvfb or openbox every test skips.
#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/Panel.h"
#include "gui/QtAccess.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QWindow>
#include <QtTest>

namespace {

const char* const DisplayVariable = "TLM_TEST_MANAGED_DISPLAY";
const QSize ScreenSize(1600, 1000);

QString Demo() { return QStringLiteral(TLM_SOURCE_DIR "/examples/demo.bat"); }

QProcessEnvironment Here() { return QProcessEnvironment::systemEnvironment(); }

// What xwininfo says of the window's native window.
QString InfoOf(const QWidget& window) {
    return Output(QStandardPaths::findExecutable("xwininfo"),
                  {"-id", QString::number(window.windowHandle()->winId())}, Here());
}

// Whether the X server shows the window now (mapped, and its parents too).
bool Viewable(const QWidget& window) { return InfoOf(window).contains("Map State: IsViewable"); }

// Where the X server has the window's top-left, on the screen.
QPoint AbsoluteOf(const QWidget& window) {
    const QString info = InfoOf(window);
    const QRegularExpression x(R"(Absolute upper-left X:\s+(-?\d+))");
    const QRegularExpression y(R"(Absolute upper-left Y:\s+(-?\d+))");
    const QRegularExpressionMatch left = x.match(info), top = y.match(info);
    return left.hasMatch() && top.hasMatch()
               ? QPoint(left.captured(1).toInt(), top.captured(1).toInt())
               : QPoint(-100000, -100000);
}

// Presses the key as the user does, through the X server to the window that has the
// keyboard focus.
void Press(const QString& key) {
    QProcess xdotool;
    xdotool.start(QStandardPaths::findExecutable("xdotool"), {"key", "--clearmodifiers", key});
    QVERIFY(xdotool.waitForFinished(PatienceMs));
    QCOMPARE(xdotool.exitCode(), 0);
}

// Clicks the left button at the point of the screen, as the user does.
void ClickAt(const QPoint& global) {
    QProcess xdotool;
    xdotool.start(QStandardPaths::findExecutable("xdotool"),
                  {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                   "click", "1"});
    QVERIFY(xdotool.waitForFinished(PatienceMs));
    QCOMPARE(xdotool.exitCode(), 0);
}

// A note window shown with the text, whatever shows it (a tooltip or a window of its own).
QWidget* NoteShowing(const QString& text) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() &&
                                                         label->windowType() == Qt::ToolTip &&
                                                         label->text().contains(text))
            return label;
    return nullptr;
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        const QString display = qEnvironmentVariable(DisplayVariable);
        if (display.startsWith("none"))
            QSKIP(qPrintable(display));
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        Form = MakeForm();
        Form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*Form), PatienceMs));
        // Placed by the manager in its frame, where the form asked.
        QVERIFY(QTest::qWaitFor(
            [&] { return WindowOf(*Form)->frameGeometry().topLeft() == QPoint(195, 105); },
            PatienceMs));
    }

    // The note naming the saved picture is still shown half a second after the save
    // dialog has closed and handed the window its activation back.
    void noteOutlivesTheSaveDialog() {
        OpenFile(Form, Demo().toStdString());
        // The dialog offers the replay's name and step in the working folder; Return in
        // the name's field takes it, as the user does.
        QDir::setCurrent(QString::fromStdString(TempDir()));
        const QString path = QString::fromStdString(TempDir()) + "/demo-0.png";
        QFile::remove(path);
        const bool asked = WithModal<QFileDialog>(
            [&] { MenuItemOf(*Form, "SavePicture1")->Click(); },
            [&](QFileDialog* dialog) {
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                name->setFocus();
                QVERIFY(QTest::qWaitFor(
                    [&] { return QApplication::activeWindow() == dialog && name->hasFocus(); },
                    PatienceMs));
                Press("Return");
                QVERIFY(QTest::qWaitFor([&] { return !dialog->isVisible(); }, PatienceMs));
            });
        QVERIFY(asked);
        QElapsedTimer sinceClosed;
        sinceClosed.start();
        QVERIFY(QFileInfo(path).isFile());
        const QString text = "画像を保存しました: " + path;
        QVERIFY2(NoteShowing(text), "no note after the dialog closed");
        // On the screen as the server sees it, then shown all along until half a second
        // has gone by.
        const auto viewable = [&] {
            QWidget* note = NoteShowing(text);
            return note && Viewable(*note);
        };
        QVERIFY2(QTest::qWaitFor(viewable, PatienceMs), "the note never reached the screen");
        QVERIFY(QTest::qWaitFor([&] { return sinceClosed.elapsed() >= 500 || !viewable(); },
                                PatienceMs));
        QWidget* note = NoteShowing(text);
        QVERIFY2(note, "the note went with the dialog");
        QVERIFY(Viewable(*note));
        QVERIFY(sinceClosed.elapsed() >= 500);
        // Over the bottom of the client area.
        const QRect client(ClientOf(*Form)->mapToGlobal(QPoint(0, 0)), ClientOf(*Form)->size());
        QVERIFY(client.contains(note->geometry().bottomLeft()));
    }

    // Leaving full screen, by F11 or by Escape, puts the frame where it stood, its title
    // bar on the screen.
    void leavingFullScreenRestoresTheFrame_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("F11") << QString("F11");
        QTest::newRow("Escape") << QString("Escape");
    }
    void leavingFullScreenRestoresTheFrame() {
        QFETCH(QString, key);
        QMainWindow* window = WindowOf(*Form);
        const QPoint client = AbsoluteOf(*window);
        const QRect frame = window->frameGeometry();
        QVERIFY(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, PatienceMs));
        Press("F11");
        QVERIFY(QTest::qWaitFor(
            [&] { return window->isFullScreen() && AbsoluteOf(*window) == QPoint(0, 0); },
            PatienceMs));
        Press(key);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !window->isFullScreen() && AbsoluteOf(*window) == client &&
                       window->frameGeometry() == frame;
            },
            PatienceMs));
        QCOMPARE(AbsoluteOf(*window), client);
        QCOMPARE(window->frameGeometry(), frame);
        QVERIFY(window->frameGeometry().top() >= 0);
    }

    // On a screen of 1600 × 1000 the window fits at ×1 and ×2 (1300 × 786 and its menu
    // and frame), not at ×3 (1950 × 1179).
    void zoomFitsTheScreen() {
        QCOMPARE(WindowOf(*Form)->screen()->availableGeometry().size(), ScreenSize);
        for (int factor : {1, 2})
            QVERIFY2(Form->FitsScreen(factor), qPrintable(QString("x%1").arg(factor)));
        for (int factor : {3, 4})
            QVERIFY2(!Form->FitsScreen(factor), qPrintable(QString("x%1").arg(factor)));
        QCOMPARE(Form->LargestFittingZoom(), 2);
    }

    // A frame that its new size would take past the screen's edge moves back onto it,
    // as little as it takes.
    void zoomKeepsTheFrameOnTheScreen() {
        QMainWindow* window = WindowOf(*Form);
        window->move(1000, 400);
        QVERIFY(QTest::qWaitFor(
            [&] { return window->frameGeometry().topLeft() == QPoint(1000, 400); }, PatienceMs));
        Form->SetWindowZoom(2);
        const QRect screen(QPoint(0, 0), ScreenSize);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return ClientOf(*Form)->width() == 1300 &&
                       screen.contains(window->frameGeometry()) &&
                       AbsoluteOf(*window) == window->geometry().topLeft();
            },
            PatienceMs));
        // Against the right and bottom edges, the title bar on the screen.
        QCOMPARE(window->frameGeometry().right(), screen.right());
        QCOMPARE(window->frameGeometry().bottom(), screen.bottom());
        QVERIFY(window->frameGeometry().top() >= 0);
    }

    // At ×2 the panel would want more than the screen's width for a line of 80 cells: its
    // frame is as wide as the screen and stands on it, wherever it stood before.
    void panelFrameStaysOnTheScreen() {
        OpenFile(Form, Demo().toStdString());
        Form->Story.ShowPanel();
        QWidget* panel = Form->Story.Panel().Window();
        QVERIFY(QTest::qWaitForWindowExposed(panel, PatienceMs));
        QVERIFY(QTest::qWaitFor([&] { return panel->frameGeometry() != panel->geometry(); },
                                PatienceMs));
        panel->move(700, 500);
        QVERIFY(QTest::qWaitFor(
            [&] { return panel->frameGeometry().topLeft() == QPoint(700, 500); }, PatienceMs));
        // At ×1 a line of 80 cells shows whole, without scrolling sideways.
        auto* matches = panel->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        QVERIFY(QTest::qWaitFor([&] { return panel->frameGeometry().width() < 1000; }, PatienceMs));
        QCOMPARE(matches->horizontalScrollBar()->maximum(), 0);
        const int font = panel->font().pixelSize();
        Form->SetWindowZoom(2);
        QCOMPARE(panel->font().pixelSize(), 2 * font);
        const QRect screen(QPoint(0, 0), ScreenSize);
        const auto onScreen = [&] {
            return panel->frameGeometry().width() == screen.width() &&
                   screen.contains(panel->frameGeometry()) &&
                   AbsoluteOf(*panel) == panel->geometry().topLeft();
        };
        QVERIFY2(QTest::qWaitFor(onScreen, PatienceMs),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(panel->frameGeometry().x())
                                .arg(panel->frameGeometry().y())
                                .arg(panel->frameGeometry().width())
                                .arg(panel->frameGeometry().height())));
        QCOMPARE(panel->frameGeometry().left(), 0);
        QVERIFY(panel->frameGeometry().top() >= 0);
    }

    // The factors that do not fit are off, their tooltips saying why; Ctrl+3 does nothing.
    void zoomEntriesThatDoNotFitAreOff() {
        for (int factor = 1; factor <= TForm::MaxZoom; ++factor) {
            const TMenuItem* item = MenuItemOf(*Form, "Zoom" + std::to_string(factor));
            QCOMPARE(item->Enabled(), factor <= 2);
            QCOMPARE(item->Hint().empty(), factor <= 2);
        }
        QCOMPARE(MenuItemOf(*Form, "Zoom3")->Hint(),
                 std::string("×3 の窓はこの画面に収まりません"));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == WindowOf(*Form); },
                                PatienceMs));
        QTest::keyClick(WindowOf(*Form), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(Form->Zoom(), 1);
        QTest::keyClick(WindowOf(*Form), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(Form->Zoom(), 2);
    }

    // The viewer started with --zoom 4 opens at ×2, the largest that fits, and says so.
    void zoomTooLargeStartsAtTheLargestThatFits() {
        QProcess viewer;
        auto stop = qScopeGuard([&] { EndProgram(viewer); });
        viewer.setWorkingDirectory(QString::fromStdString(TempDir()));
        viewer.start(TLM_VIEWER, {"--zoom", "4"});
        const QString info = QStandardPaths::findExecutable("xwininfo");
        const QString note = "×4 の窓は画面に収まらないため ×2 で開きました";
        QString tree;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         tree = Output(info, {"-root", "-tree"}, Here());
                         return tree.contains(note) &&
                                QRegularExpression(R"("Tallowmere": \([^)]*\)  1300x)")
                                    .match(tree)
                                    .hasMatch();
                     },
                     PatienceMs),
                 qPrintable(tree));
    }

    // A click on a button leaves the keys to the window: Space then plays and pauses,
    // whichever button was clicked; Tab then Space presses the button Tab reached.
    void spaceAfterAClickIsAuto() {
        // Started with a replay, as from the command line: the buttons are on when the
        // window first becomes active.
        Form = MakeForm();
        OpenFile(Form, Demo().toStdString());
        Form->Show();
        QMainWindow* window = WindowOf(*Form);
        QVERIFY(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, PatienceMs));
        const int last = Form->Playback.Steps().Last();
        QVERIFY(last > 5);
        QWidget* step = WidgetOf(*Form->Button1);
        ClickAt(step->mapToGlobal(step->rect().center()));
        QVERIFY(QTest::qWaitFor([&] { return Form->Playback.Position().Step == 1; }, PatienceMs));
        Press("space");
        QVERIFY(QTest::qWaitFor(
            [&] { return Form->Playback.Position().Step != 1 && !Form->Playback.AutoRunning(); },
            PatienceMs));
        QCOMPARE(Form->Playback.Position().Step, last);
        // Tab reaches ▶, and Space presses it.
        Form->Playback.GoToStep(3);
        Press("Tab");
        QVERIFY(QTest::qWaitFor([&] { return step->hasFocus(); }, PatienceMs));
        Press("space");
        QVERIFY(QTest::qWaitFor([&] { return Form->Playback.Position().Step != 3; }, PatienceMs));
        QCOMPARE(Form->Playback.Position().Step, 4);
    }

    // A click on a match in the panel, then F3 there: the window goes to the next match.
    void f3AfterAClickOnAMatch() {
        OpenFile(Form, Demo().toStdString());
        QVERIFY(Form->Navigation.FindText("回復の薬") == TFindResult::Found);
        Form->Story.Settle();
        const TMatchList& list = *Form->Story.Matches();
        QVERIFY(list.Count() >= 2);
        Form->Story.ShowPanel();
        QWidget* panel = Form->Story.Panel().Window();
        QVERIFY(QTest::qWaitForWindowExposed(panel, PatienceMs));
        auto* matches = panel->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        const QRect first = matches->visualRect(matches->model()->index(0, 0));
        ClickAt(matches->viewport()->mapToGlobal(first.center()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QApplication::activeWindow() == panel &&
                       Form->Playback.Position().Step == list.At(0).Step;
            },
            PatienceMs));
        Press("F3");
        QVERIFY(QTest::qWaitFor([&] { return matches->currentIndex().row() == 1; }, PatienceMs));
        QCOMPARE(Form->Playback.Position().Step, list.At(1).Step);
    }

    // Alt and a menu's letter, from the panel's filter or a list, open that menu of the
    // main window, which becomes the active one; nothing is typed into the filter.
    void altLetterFromThePanelOpensTheWindowsMenu() {
        OpenFile(Form, Demo().toStdString());
        Form->Story.ShowPanel();
        TPanel& panel = Form->Story.Panel();
        QWidget* window = panel.Window();
        QVERIFY(QTest::qWaitForWindowExposed(window, PatienceMs));
        auto* filter = window->findChild<QLineEdit*>("Panel1Filter1");
        auto* matches = window->findChild<QTableView*>("Panel1List0");
        QVERIFY(filter && matches);
        QMenu* go = TQtAccess::Action(*MenuItemOf(*Form, "Go1"))->menu();
        QMenu* view = TQtAccess::Action(*MenuItemOf(*Form, "View1"))->menu();
        QVERIFY(go && view);
        const auto focusIn = [&](QWidget* widget) {
            window->activateWindow();
            widget->setFocus();
            return QTest::qWaitFor(
                [&] { return QApplication::activeWindow() == window && widget->hasFocus(); },
                PatienceMs);
        };
        const auto opens = [&](const QString& key, QMenu* menu) {
            Press(key);
            const bool opened = QTest::qWaitFor(
                [&] {
                    return QApplication::activePopupWidget() == menu &&
                           QApplication::activeWindow() == WindowOf(*Form);
                },
                PatienceMs);
            menu->close();
            return opened && QTest::qWaitFor([&] { return !menu->isVisible(); }, PatienceMs);
        };
        panel.ShowTab(1);
        QVERIFY(focusIn(filter));
        Press("3");
        QVERIFY(QTest::qWaitFor([&] { return filter->text() == "3"; }, PatienceMs));
        QVERIFY(opens("alt+g", go));
        QCOMPARE(filter->text(), QString("3"));
        QVERIFY(focusIn(filter));
        QVERIFY(opens("alt+v", view));
        QCOMPARE(filter->text(), QString("3"));
        panel.ShowTab(0);
        QVERIFY(focusIn(matches));
        QVERIFY(opens("alt+g", go));
    }

    // A dialog opened by a key pressed in the panel (Ctrl+G, F1) gives the activation
    // back to the panel as it closes, not to the main window.
    void dialogFromThePanelGivesItsActivationBack_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("Ctrl+G") << QString("ctrl+g");
        QTest::newRow("F1") << QString("F1");
    }
    void dialogFromThePanelGivesItsActivationBack() {
        QFETCH(QString, key);
        OpenFile(Form, Demo().toStdString());
        Form->Story.ShowPanel();
        QWidget* panel = Form->Story.Panel().Window();
        QVERIFY(QTest::qWaitForWindowExposed(panel, PatienceMs));
        panel->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, PatienceMs));
        bool closed = false;
        const bool asked = WithModal<QDialog>(
            [&] {
                Press(key);
                QVERIFY(QTest::qWaitFor([&] { return closed; }, PatienceMs));
            },
            [&](QDialog* dialog) {
                QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; },
                                        PatienceMs));
                Press("Escape");
                closed = QTest::qWaitFor([&] { return !dialog->isVisible(); }, PatienceMs);
            });
        QVERIFY(asked);
        QVERIFY(closed);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, PatienceMs));
    }

  private:
    TForm1* Form = nullptr;
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(DisplayVariable)) {
        // The display first; the tests then run in a process of their own on it.
        QCoreApplication app(argc, argv);
        TManagedDisplay display(ScreenSize);
        if (!display.Missing && display.Display.isEmpty()) {
            qCritical("%s", qPrintable(display.Why));
            return 1;
        }
        QProcessEnvironment environment = display.Environment;
        environment.insert(DisplayVariable,
                           display.Missing ? "none: " + display.Why : display.Display);
        QProcess tests;
        tests.setProcessEnvironment(environment);
        tests.setProcessChannelMode(QProcess::ForwardedChannels);
        tests.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        tests.waitForFinished(-1);
        return tests.exitStatus() == QProcess::NormalExit ? tests.exitCode() : 1;
    }
    QApplication app(argc, argv);
    WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowmanager.moc"
