// The viewer as a desktop program: its command line, files dropped on the window, the
// start without a display, and Qt's dialogs in Japanese.
#include "support/TestSupport.h"

#include "app/Program.h"
#include "base/Types.h"
#include "gui/Application.h"
#include "gui/OpenDialogLook.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include <sstream>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A current folder whose tlm.ini names a folder for the open dialog, for the test's span.
class TSettingsFolder {
  public:
    explicit TSettingsFolder(const std::string& baseDir) : Old(QDir::currentPath()) {
        const QString path = QString::fromStdString(TempDir()) + "/start";
        QDir().mkpath(path);
        QDir::setCurrent(path);
        WriteFile("tlm.ini", "BaseDir=" + baseDir + "\n");
    }
    ~TSettingsFolder() { QDir::setCurrent(Old); }
    TSettingsFolder(const TSettingsFolder&) = delete;
    TSettingsFolder& operator=(const TSettingsFolder&) = delete;

  private:
    const QString Old;
};

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// Runs the program's main in this process. Once the window is shown and the work queued
// at start has run, check looks at it; then File > Exit ends the run. A window still open
// after GuardMs is closed, and the run ends with status 99.
TRun RunMain(const std::vector<std::string>& arguments, const std::function<void()>& check) {
    std::vector<std::string> words{"tallowmere"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Application->DestroyForms();
    Form1 = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!Form1 || !WindowOf(*Form1)->isVisible())
            return;
        poll.stop();
        // Queued behind what the start queued, so that has run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                check();
                Form1->Exit1->Click();
            },
            Qt::QueuedConnection);
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QApplication::exit(99);
    });
    guard.start(GuardMs);

    std::ostringstream out, err;
    TRun run;
    run.Status = TallowmereMain(int(words.size()), argv.data(), out, err);
    run.Out = out.str();
    run.Err = err.str();
    Form1 = nullptr;
    return run;
}

// The trace of a File > Open of the file right after start-up, without the start-up's.
std::vector<std::string> OpenFromMenuTrace(const std::string& path,
                                           std::vector<std::string>& errors) {
    TForm1* form = MakeForm();
    TTraceLog trace;
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    hooks.CatchErrors([&](const std::string& message) { errors.push_back(message); });
    form->R1->Click();
    return trace.Lines;
}

std::vector<std::string> AfterStartUp(const std::vector<std::string>& trace) {
    if (trace.size() < StartUpTrace.size() ||
        !std::equal(StartUpTrace.begin(), StartUpTrace.end(), trace.begin()))
        return {"(no start-up trace)"};
    return {trace.begin() + std::ptrdiff_t(StartUpTrace.size()), trace.end()};
}

QString Joined(const std::vector<std::string>& lines) {
    QString out;
    for (const std::string& line : lines)
        out += QString::fromStdString(line) + "\n";
    return out;
}

QUrl FileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// A drag over the map pane that ends in a drop, delivered to the window as the window
// system delivers it. accepted: whether the window took the drag while it moved.
struct TDragResult {
    bool EnterAccepted = false, MoveAccepted = false, DropAccepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

TDragResult DragAndDrop(TForm1* form, QMimeData* data,
                        Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
    QWindow* window = WindowOf(*form)->windowHandle();
    const QPoint over = WidgetOf(*form->Image1)->mapTo(WindowOf(*form), QPoint(100, 100));
    TDragResult result;
    QDragEnterEvent enter(over, possible, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    result.EnterAccepted = enter.isAccepted();
    QDragMoveEvent move(over + QPoint(4, 4), possible, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    result.MoveAccepted = move.isAccepted();
    // Sent even after a refusal: a drop must then change nothing either.
    QDropEvent drop(QPointF(over + QPoint(4, 4)), possible, data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    result.DropAccepted = drop.isAccepted();
    result.Action = drop.dropAction();
    return result;
}

TForm1* ShownForm() {
    TForm1* form = MakeForm();
    form->Show();
    if (!QTest::qWaitForWindowExposed(WindowOf(*form)))
        qFatal("the main window was never shown");
    return form;
}

std::string Buttons(const TForm1* form) {
    std::string states;
    for (const TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
        states += button->Enabled() ? '1' : '0';
    return states;
}

QPushButton* AcceptButton(QFileDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// The headings and the texts that do not fit their column (names beside their icons).
QStringList CutTexts(const QTreeView& tree) {
    QStringList cut;
    const QAbstractItemModel* model = tree.model();
    const QHeaderView* header = tree.header();
    for (int column = 0; column < header->count(); ++column) {
        const QString heading = model->headerData(column, Qt::Horizontal).toString();
        if (header->fontMetrics().horizontalAdvance(heading) + 8 > header->sectionSize(column))
            cut << heading;
        const int icon = column == 0 ? tree.iconSize().width() + 8 : 0;
        for (int row = 0; row < model->rowCount(tree.rootIndex()); ++row) {
            const QString text = model->index(row, column, tree.rootIndex()).data().toString();
            if (tree.fontMetrics().horizontalAdvance(text) + 8 + icon > header->sectionSize(column))
                cut << text;
        }
    }
    return cut;
}

// Whether the dialog's list of the folder shows the file.
bool Lists(const QFileDialog* dialog, const QString& file) {
    const auto* tree = dialog->findChild<QTreeView*>("treeView");
    if (!tree)
        return false;
    const QAbstractItemModel* model = tree->model();
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
        if (model->index(row, 0, tree->rootIndex()).data().toString() == file)
            return true;
    return false;
}

// The names of places beside the list that do not fit it.
QStringList CutPlaces(const QListView& places) {
    QStringList cut;
    for (int row = 0; places.model() && row < places.model()->rowCount(); ++row) {
        const QString name = places.model()->index(row, 0).data().toString();
        const int icon = places.iconSize().isValid()
                             ? places.iconSize().width()
                             : places.style()->pixelMetric(QStyle::PM_SmallIconSize);
        if (places.fontMetrics().horizontalAdvance(name) + icon + 8 > places.viewport()->width())
            cut << name;
    }
    return cut;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    // Before the program's main has run, Qt's dialogs speak English: the Japanese ones
    // below come from what main loads.
    void initTestCase() {
        TForm1* form = ShownForm();
        QString accept;
        WithModal<QFileDialog>([form] { form->R1->Click(); },
                               [&](QFileDialog* dialog) {
                                   if (QPushButton* button = AcceptButton(dialog))
                                       accept = button->text();
                               });
        QCOMPARE(accept, QString("&Open"));
        Application->DestroyForms();
    }

    // kind: "open" loads the replay as File > Open would (the same trace after the same
    // start, the same errors); "none" never makes a window.
    void commandLine_data() {
        QTest::addColumn<std::vector<std::string>>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("out");    // what standard output starts with
        QTest::addColumn<std::string>("err");    // what standard error starts with
        QTest::addColumn<std::string>("opened"); // "": no file opened
        const std::string demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";
        const std::string missing = TempDir() + "/missing.bat";
        const std::string folder = TempDir();
        const std::string usage = "Usage: tallowmere [options] [FILE]\n";
        QTest::newRow("file") << std::vector<std::string>{demo} << 0 << std::string()
                              << std::string() << demo;
        // A name that is no UTF-8 (Shift-JIS bytes, as the replays' own machines wrote
        // them) opens by its exact bytes.
        const std::string shiftJis = TempFile("\x83\x65\x83\x58\x83\x67.bat", ReadFile(demo));
        QTest::newRow("file named in Shift-JIS bytes")
            << std::vector<std::string>{shiftJis} << 0 << std::string() << std::string()
            << shiftJis;
        QTest::newRow("missing file")
            << std::vector<std::string>{missing} << 0 << std::string() << std::string() << missing;
        QTest::newRow("folder") << std::vector<std::string>{folder} << 0 << std::string()
                                << std::string() << folder;
        QTest::newRow("file after --")
            << std::vector<std::string>{"--", demo} << 0 << std::string() << std::string() << demo;
        QTest::newRow("no file") << std::vector<std::string>{} << 0 << std::string()
                                 << std::string() << std::string();
        QTest::newRow("two files")
            << std::vector<std::string>{demo, demo} << 2 << std::string()
            << std::string("tallowmere: Too many arguments") << std::string();
        QTest::newRow("unknown option")
            << std::vector<std::string>{"--frobnicate", demo} << 2 << std::string()
            << "tallowmere: Unknown option 'frobnicate'.\n" + usage << std::string();
        QTest::newRow("Qt's own option")
            << std::vector<std::string>{"-platform", "offscreen"} << 2 << std::string()
            << std::string("tallowmere: Unknown option") << std::string();
        QTest::newRow("--help") << std::vector<std::string>{"--help"} << 0 << usage << std::string()
                                << std::string();
        QTest::newRow("zoom past the largest")
            << std::vector<std::string>{"--zoom", "9", demo} << 2 << std::string()
            << std::string("tallowmere: --zoom takes one of 1, 2, 3, 4, not '9'.\n")
            << std::string();
        for (const auto& [row, zooms] :
             std::vector<std::pair<const char*, std::vector<std::string>>>{
                 {"zoom twice", {"--zoom", "2", "--zoom", "3"}},
                 {"zoom twice, alike", {"--zoom=2", demo, "--zoom", "2"}},
                 {"zoom twice, the second too large", {"--zoom", "2", "--zoom", "9"}},
                 {"zoom twice, with --help", {"--help", "--zoom", "1", "--zoom", "2"}}})
            QTest::newRow(row) << zooms << 2 << std::string()
                               << "tallowmere: --zoom is given more than once.\n" + usage
                               << std::string();
        QTest::newRow("zoom without a factor")
            << std::vector<std::string>{"--zoom"} << 2 << std::string()
            << std::string("tallowmere: Missing value after '--zoom'.") << std::string();
        QTest::newRow("file after a zoom") << std::vector<std::string>{"--zoom", "2", demo} << 0
                                           << std::string() << std::string() << demo;
        QTest::newRow("-h, with a file")
            << std::vector<std::string>{"-h", demo} << 0 << usage << std::string() << std::string();
        QTest::newRow("--version")
            << std::vector<std::string>{"--version"} << 0 << std::string("tallowmere 0.50\n")
            << std::string() << std::string();
    }
    // --zoom N: the window at that factor from the start, its View entry checked.
    void zoomFromTheCommandLine() {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--zoom", "3"}, std::vector<std::string>{"--zoom=2"}}) {
            const int factor = arguments.size() == 2 ? 3 : 2;
            int zoom = 0;
            bool checked = false;
            const TRun run = RunMain(arguments, [&] {
                zoom = Form1->Zoom();
                checked = MenuItemOf(*Form1, "Zoom" + std::to_string(factor))->Checked();
            });
            QCOMPARE(run.Status, 0);
            QCOMPARE(zoom, factor);
            QVERIFY(checked);
        }
    }

    void commandLine() {
        QFETCH(std::vector<std::string>, arguments);
        QFETCH(int, status);
        QFETCH(std::string, out);
        QFETCH(std::string, err);
        QFETCH(std::string, opened);
        const std::string baseDir = TempDir();
        TSettingsFolder settings(baseDir);
        const bool window = status == 0 && out.empty();

        std::vector<std::string> menuTrace, menuErrors;
        if (!opened.empty())
            menuTrace = OpenFromMenuTrace(opened, menuErrors);
        Application->DestroyForms();

        TErrorLog errors;
        TTraceLog trace;
        bool madeWindow = false;
        std::string batchFileName, initialDir, buttons;
        const TRun run = RunMain(arguments, [&] {
            madeWindow = true;
            batchFileName = Form1->BatchFileName;
            initialDir = Form1->OpenDialog1->InitialDir;
            buttons = Buttons(Form1);
        });

        QCOMPARE(run.Status, status);
        QVERIFY2(run.Out.compare(0, out.size(), out) == 0, run.Out.c_str());
        QVERIFY2(run.Err.compare(0, err.size(), err) == 0, run.Err.c_str());
        if (out.empty())
            QCOMPARE(run.Out, std::string());
        if (err.empty())
            QCOMPARE(run.Err, std::string());
        if (status == 2)
            QVERIFY2(run.Err.find("\n" + std::string("Usage: tallowmere [options] [FILE]\n")) !=
                         std::string::npos,
                     run.Err.c_str());
        QCOMPARE(madeWindow, window);
        if (!window) {
            QVERIFY(trace.Lines.empty());
            QVERIFY(errors.Messages.empty());
            return;
        }
        // The dialog keeps the folder of the settings file.
        QCOMPARE(initialDir, baseDir);
        if (opened.empty()) {
            QCOMPARE(AfterStartUp(trace.Lines), std::vector<std::string>{});
            QCOMPARE(batchFileName, std::string());
            QCOMPARE(buttons, std::string("0000"));
            QVERIFY(errors.Messages.empty());
            return;
        }
        QCOMPARE(batchFileName, opened);
        QCOMPARE(Joined(AfterStartUp(trace.Lines)), Joined(menuTrace));
        QCOMPARE(errors.Messages, menuErrors);
        if (opened == TempDir() || opened.find("missing") != std::string::npos) {
            QCOMPARE(errors.Messages, std::vector<std::string>{EFOpenError(opened).what()});
            QCOMPARE(buttons, std::string("0000"));
        } else {
            QVERIFY(errors.Messages.empty());
            QCOMPARE(buttons, std::string("1111"));
        }
    }

    // The program's main shows Qt's open dialog in Japanese, about 800 by 500 with room
    // for its columns, in the settings file's folder; one Escape closes it.
    void openDialogInJapanese() {
        const std::string examples = std::string(TLM_SOURCE_DIR) + "/examples";
        TSettingsFolder settings(examples);
        TErrorLog errors;
        QString accept, cancel, directory;
        QSize size;
        bool closedByOneEscape = false;
        int nameWidth = 0, otherWidths = 0, listWidth = 0, rows = 0;
        const TRun run = RunMain({}, [&] {
            WithModal<QFileDialog>(
                [] { Form1->R1->Click(); },
                [&](QFileDialog* dialog) {
                    if (QPushButton* button = AcceptButton(dialog))
                        accept = button->text();
                    auto* box = dialog->findChild<QDialogButtonBox*>();
                    if (box && box->button(QDialogButtonBox::Cancel))
                        cancel = box->button(QDialogButtonBox::Cancel)->text();
                    directory = dialog->directory().absolutePath();
                    size = dialog->size();
                    if (auto* tree = dialog->findChild<QTreeView*>("treeView")) {
                        QTRY_VERIFY_WITH_TIMEOUT(tree->model()->rowCount(tree->rootIndex()) > 0,
                                                 PatienceMs);
                        rows = tree->model()->rowCount(tree->rootIndex());
                        QTRY_VERIFY2_WITH_TIMEOUT(CutTexts(*tree).isEmpty(),
                                                  qPrintable(CutTexts(*tree).join(", ")),
                                                  PatienceMs);
                        nameWidth = tree->header()->sectionSize(0);
                        if (auto* places = dialog->findChild<QListView*>("sidebar"))
                            QTRY_VERIFY2_WITH_TIMEOUT(CutPlaces(*places).isEmpty(),
                                                      qPrintable(CutPlaces(*places).join(", ")),
                                                      PatienceMs);
                        listWidth = tree->viewport()->width();
                        for (int column = 1; column < tree->header()->count(); ++column)
                            otherWidths += tree->header()->sectionSize(column);
                    }
                    // The key goes where the user's would: to the focus, once the
                    // dialog has it.
                    QVERIFY(QTest::qWaitForWindowActive(dialog, PatienceMs));
                    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                                 dialog->isAncestorOf(QApplication::focusWidget()),
                                             PatienceMs);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    closedByOneEscape = !dialog->isVisible();
                });
        });
        QCOMPARE(run.Status, 0);
        QCOMPARE(accept, QString("開く(&O)"));
        QCOMPARE(cancel, QString("キャンセル"));
        QCOMPARE(directory, QDir(QString::fromStdString(examples)).absolutePath());
        QCOMPARE(size, QSize(OpenDialogWidth, OpenDialogHeight));
        QVERIFY(rows > 0);
        // The name has all the room the others leave.
        QCOMPARE(nameWidth, listWidth - otherWidths);
        QVERIFY(closedByOneEscape);
        QVERIFY(errors.Messages.empty());
    }

    // Nothing is written that the user did not ask for: a session with the real dialogs
    // (a replay chosen in the open dialog, steps, jumps, a find that shows its note, the
    // save dialog cancelled, Exit) run with HOME and XDG_CONFIG_HOME in an empty folder
    // leaves it empty. The session runs in a child of this test, so that every path Qt
    // takes from them is the child's from its start.
    void writesNothingUnasked() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.remove(name);
        environment.insert("TLM_QUIET_SESSION", "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"quietSession"});
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains("PASS   : DesktopTest::quietSession()"), qPrintable(output));
        QStringList written;
        QDirIterator entries(home.path(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            written << entries.next();
        QCOMPARE(written, QStringList());
    }
    // The session itself, run by the test above in a process of its own.
    void quietSession() {
        if (!qEnvironmentVariableIsSet("TLM_QUIET_SESSION"))
            QSKIP("run by writesNothingUnasked in a process of its own");
        const std::string demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";
        bool chosen = false, noted = false, saveShown = false;
        const TRun run = RunMain({}, [&] {
            chosen = WithModal<QFileDialog>([] { Form1->R1->Click(); },
                                            [&](QFileDialog* dialog) {
                                                auto* name =
                                                    dialog->findChild<QLineEdit*>("fileNameEdit");
                                                QPushButton* accept = AcceptButton(dialog);
                                                QVERIFY(name && accept);
                                                name->setText(QString::fromStdString(demo));
                                                QTRY_VERIFY(accept->isEnabled());
                                                QTest::mouseClick(accept, Qt::LeftButton);
                                            });
            QCOMPARE(Form1->BatchFileName, demo);
            Form1->Button1->Click();
            Form1->Button1->Click();
            MenuItemOf(*Form1, "Last1")->Click();
            MenuItemOf(*Form1, "First1")->Click();
            noted =
                WithModal<QMessageBox>([] { Form1->Navigation.FindText("no such text anywhere"); },
                                       [](QMessageBox* box) { box->accept(); });
            saveShown = WithModal<QFileDialog>([] { MenuItemOf(*Form1, "SavePicture1")->Click(); },
                                               [](QFileDialog* dialog) { dialog->reject(); });
        });
        QCOMPARE(run.Status, 0);
        QVERIFY(chosen && noted && saveShown);
    }

    // The open dialog names the kinds of its entries in Japanese as well, whatever the
    // system's language: a folder in Qt's translation, a replay by its MIME type's
    // Japanese comment. The default locale is given back when main ends.
    void openDialogNamesKindsInJapanese() {
        const QString folder = QString::fromStdString(TempDir()) + "/kinds";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + "/sub"));
        const QString replay = folder + "/replay.bat";
        WriteFile(replay.toStdString(), "@echo off\r\necho \x1b[1;1H\x83\x65\r\npause\r\n");
        const QLocale system = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto restore = qScopeGuard([&] { QLocale::setDefault(system); });
        const QMimeType type = QMimeDatabase().mimeTypeForFile(replay);
        const QString english = type.comment();
        TSettingsFolder settings(folder.toStdString());
        QString header, folderKind, replayKind, japanese;
        const TRun run = RunMain({}, [&] {
            WithModal<QFileDialog>(
                [] { Form1->R1->Click(); },
                [&](QFileDialog* dialog) {
                    auto* tree = dialog->findChild<QTreeView*>("treeView");
                    QVERIFY(tree);
                    const auto kindOf = [tree](const QString& name) {
                        const QAbstractItemModel* model = tree->model();
                        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                            const QModelIndex entry = model->index(row, 0, tree->rootIndex());
                            if (entry.data().toString() == name)
                                return entry.siblingAtColumn(2).data().toString();
                        }
                        return QString();
                    };
                    // The kinds come from the model's own thread once it has looked.
                    QTRY_VERIFY_WITH_TIMEOUT(
                        !kindOf("sub").isEmpty() && !kindOf("replay.bat").isEmpty(), PatienceMs);
                    folderKind = kindOf("sub");
                    replayKind = kindOf("replay.bat");
                    header = tree->model()->headerData(2, Qt::Horizontal).toString();
                    japanese = type.comment();
                });
        });
        QCOMPARE(run.Status, 0);
        QCOMPARE(header, QString("タイプ"));
        QCOMPARE(folderKind, QString("フォルダ"));
        QCOMPARE(replayKind, japanese);
        QVERIFY2(replayKind != english && replayKind.front() >= QChar(0x3040),
                 qPrintable(replayKind + " / " + english));
        QCOMPARE(QLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Typing a name opens its completion list; one Escape then still closes the dialog
    // and chooses nothing.
    void escapeWithCompletionShown() {
        const std::string examples = std::string(TLM_SOURCE_DIR) + "/examples";
        TSettingsFolder settings(examples);
        bool listShown = false, closed = false;
        const TRun run = RunMain({}, [&] {
            WithModal<QFileDialog>([] { Form1->R1->Click(); },
                                   [&](QFileDialog* dialog) {
                                       auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                                       QVERIFY(name && name->completer());
                                       // The completion draws on the folder's listing,
                                       // which is read in the background: typed before
                                       // it is there, the name completes to nothing.
                                       QTRY_VERIFY_WITH_TIMEOUT(Lists(dialog, "demo.bat"),
                                                                PatienceMs);
                                       QTest::keyClicks(name, "dem");
                                       QWidget* list = name->completer()->popup();
                                       QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), PatienceMs);
                                       listShown = true;
                                       QTest::keyClick(list, Qt::Key_Escape);
                                       closed = !dialog->isVisible();
                                       QCOMPARE(dialog->result(), int(QDialog::Rejected));
                                   });
            QVERIFY(Form1->BatchFileName.empty());
        });
        QCOMPARE(run.Status, 0);
        QVERIFY(listShown);
        QVERIFY(closed);
    }

    // Started where no window system answers, the viewer says so in one line and ends
    // with status 1; what needs no window still works there.
    void withoutDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // status 2: how it starts; else all of it
        const QString line = QString(NoDisplayMessage) + "\n";
        QTest::newRow("window") << QString() << QStringList{} << 1 << QString() << line;
        QTest::newRow("window with a file")
            << QString() << QStringList{QString(TLM_SOURCE_DIR) + "/examples/demo.bat"} << 1
            << QString() << line;
        // A display named but not there: Qt's report of it comes before the line.
        QTest::newRow("display not there")
            << QString(":4093") << QStringList{} << 1 << QString() << line;
        QTest::newRow("--version") << QString() << QStringList{"--version"} << 0
                                   << QString("tallowmere 0.50\n") << QString();
        QTest::newRow("two files") << QString() << QStringList{"a.bat", "b.bat"} << 2 << QString()
                                   << QString("tallowmere: Too many arguments");
    }
    void withoutDisplay() {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("WAYLAND_DISPLAY");
        viewer.setProcessEnvironment(environment);
        viewer.start(TLM_VIEWER, arguments);
        QVERIFY(viewer.waitForFinished(PatienceMs));
        const QString shownOut = QString::fromUtf8(viewer.readAllStandardOutput());
        const QString shownErr = QString::fromUtf8(viewer.readAllStandardError());
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), status);
        QCOMPARE(shownOut, out);
        if (status == 2) {
            QVERIFY2(shownErr.startsWith(err), qPrintable(shownErr));
        } else if (!display.isEmpty()) {
            QVERIFY2(shownErr.endsWith(err), qPrintable(shownErr));
            QVERIFY2(shownErr.contains(display), qPrintable(shownErr));
        } else {
            QCOMPARE(shownErr, err);
        }
    }

    // Started without standard output, what is meant for it fails and says so on
    // standard error, which nothing Qt opens has taken the place of.
    void closedStandardOutput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err"); // all of standard error
        const QString cannot = "tallowmere: cannot write to standard output\n";
        QTest::newRow("--version") << QStringList{"--version"} << 1 << cannot;
        QTest::newRow("--help") << QStringList{"--help"} << 1 << cannot;
        QTest::newRow("no display") << QStringList{} << 1 << QString(NoDisplayMessage) + "\n";
    }
    void closedStandardOutput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, err);
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("WAYLAND_DISPLAY");
        viewer.setProcessEnvironment(environment);
        viewer.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        viewer.start(TLM_VIEWER, arguments);
        QVERIFY(viewer.waitForFinished(PatienceMs));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), status);
        QCOMPARE(QString::fromUtf8(viewer.readAllStandardError()), err);
    }

    // One local file dropped on the window opens as File > Open would; anything else is
    // refused while it is dragged and a drop of it changes nothing.
    void drop_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("opened"); // "": refused
        const std::string one = FixturePath("playback/auto.bat");
        const std::string other = FixturePath("playback/other.bat");
        QTest::newRow("one file") << QList<QUrl>{FileUrl(one)} << QString() << one;
        QTest::newRow("one file, with its name as text")
            << QList<QUrl>{FileUrl(one)} << QString::fromStdString(one) << one;
        QTest::newRow("one file, localhost")
            << QList<QUrl>{QUrl("file://localhost" + FileUrl(one).path())} << QString() << one;
        QTest::newRow("two files")
            << QList<QUrl>{FileUrl(one), FileUrl(other)} << QString() << std::string();
        QTest::newRow("text") << QList<QUrl>{} << QString::fromStdString(one) << std::string();
        QTest::newRow("folder") << QList<QUrl>{FileUrl(FixturePath("playback"))} << QString()
                                << std::string();
        QTest::newRow("missing file")
            << QList<QUrl>{FileUrl(TempDir() + "/gone.bat")} << QString() << std::string();
        QTest::newRow("remote file")
            << QList<QUrl>{QUrl("https://example.org/replay.bat")} << QString() << std::string();
        QTest::newRow("file on another host")
            << QList<QUrl>{QUrl("file://elsewhere" + FileUrl(one).path())} << QString()
            << std::string();
        // Named by its own bytes, which need not be text: Shift-JIS, as the replays are.
        const std::string named = TempDir() + "/\x83\x65\x83\x58\x83\x67.bat";
        WriteFile(named, ReadFile(one));
        QTest::newRow("one file named in Shift-JIS")
            << QList<QUrl>{QUrl::fromEncoded(
                   "file://" + QByteArray::fromStdString(named).toPercentEncoding("/"))}
            << QString() << named;
    }
    void drop() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(std::string, opened);
        std::vector<std::string> menuErrors;
        const std::vector<std::string> menuTrace =
            opened.empty() ? std::vector<std::string>{} : OpenFromMenuTrace(opened, menuErrors);

        TForm1* form = ShownForm();
        QVERIFY(WindowOf(*form)->acceptDrops());
        TTraceLog trace;
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        const TDragResult result = DragAndDrop(form, &data);
        const bool taken = !opened.empty();
        QCOMPARE(result.EnterAccepted, taken);
        QCOMPARE(result.MoveAccepted, taken);
        QCOMPARE(result.DropAccepted, taken);
        if (!taken) {
            QCOMPARE(trace.Lines, std::vector<std::string>{});
            QCOMPARE(form->BatchFileName, std::string());
            QCOMPARE(Buttons(form), std::string("0000"));
            return;
        }
        // Offered a move, the window takes a copy: the source must never delete it.
        QCOMPARE(result.Action, Qt::CopyAction);
        QCOMPARE(form->BatchFileName, opened);
        QCOMPARE(Joined(trace.Lines), Joined(menuTrace));
        QVERIFY(menuErrors.empty());
    }

    // A file dropped on a drag that offers only a link is still taken, as a link; one
    // that offers only a move is refused.
    void dropActions() {
        const std::string one = FixturePath("playback/auto.bat");
        TForm1* form = ShownForm();
        QMimeData data;
        data.setUrls({FileUrl(one)});
        TDragResult moved = DragAndDrop(form, &data, Qt::MoveAction);
        QVERIFY(!moved.EnterAccepted);
        QVERIFY(!moved.DropAccepted);
        QCOMPARE(form->BatchFileName, std::string());
        TDragResult linked = DragAndDrop(form, &data, Qt::LinkAction);
        QVERIFY(linked.DropAccepted);
        QCOMPARE(linked.Action, Qt::LinkAction);
        QCOMPARE(form->BatchFileName, one);
    }

    // A file that cannot be read, dropped, gives the error box File > Open gives.
    void dropUnreadable() {
        // In a folder every user may pass through, so the file is seen but not read.
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ExeGroup |
                                                         QFile::ExeOther));
        const std::string path = folder.path().toStdString() + "/locked.bat";
        WriteFile(path, "ECHO\r\n");
        QVERIFY(QFile::setPermissions(QString::fromStdString(path), QFile::WriteOwner));
        TForm1* form = ShownForm();
        QMimeData data;
        data.setUrls({FileUrl(path)});
        std::optional<bool> failed = AsUnprivileged(path, [&] {
            TErrorLog errors;
            DragAndDrop(form, &data);
            return errors.Messages == std::vector<std::string>{EFOpenError(path).what()};
        });
        if (!failed)
            QSKIP("this machine lets every user read the file");
        QVERIFY(*failed);
        QCOMPARE(form->BatchFileName, path);
        QCOMPARE(Buttons(form), std::string("0000"));
    }

    // Dropped while auto-play waits at a pause, the file opens inside the running
    // command, just as File > Open there does: the same trace, auto-play ended.
    void dropDuringAutoPlay() {
        const std::string first = FixturePath("playback/auto.bat");
        const std::string other = FixturePath("playback/other.bat");
        auto session = [&](const std::function<void(TForm1*)>& openOther) {
            TForm1* form = ShownForm();
            {
                THookScope hooks;
                hooks.AnswerOpenDialog(first);
                form->R1->Click();
            }
            TTraceLog trace;
            int waits = 0;
            THookScope hooks;
            hooks.OnPause([&] {
                if (++waits == 1)
                    openOther(form);
            });
            form->Button3->Click();
            return std::make_tuple(trace.Lines, waits, form->AutoPlay, Buttons(form),
                                   form->BatchFileName);
        };
        const auto byMenu = session([&](TForm1* form) {
            THookScope hooks;
            hooks.AnswerOpenDialog(other);
            form->R1->Click();
        });
        const auto byDrop = session([&](TForm1* form) {
            QMimeData data;
            data.setUrls({FileUrl(other)});
            QVERIFY(DragAndDrop(form, &data).DropAccepted);
        });
        QCOMPARE(Joined(std::get<0>(byDrop)), Joined(std::get<0>(byMenu)));
        QCOMPARE(std::get<1>(byDrop), 1);
        QCOMPARE(std::get<2>(byDrop), 0);
        QCOMPARE(std::get<3>(byDrop), std::string("1111"));
        QCOMPARE(std::get<4>(byDrop), other);
    }
};

QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"
