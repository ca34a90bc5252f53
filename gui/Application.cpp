#include "gui/Application.h"

#include "base/Background.h"
#include "base/Trace.h"
#include "base/Types.h"
#include "gui/Controls.h"
#include "gui/Fonts.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "gui/Zoomed.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <new>

namespace {
TApplication TheApplication;

// Tells the background work when the window has input to handle: raised as a key, a click
// or the wheel reaches it, lowered as the loop waits for events again.
class TInputWatch : public QObject {
  public:
    explicit TInputWatch(QCoreApplication* application) : QObject(application) {
        application->installEventFilter(this);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                    [] { LowerInput(); });
    }
    ~TInputWatch() override { LowerInput(); }
    TInputWatch(const TInputWatch&) = delete;
    TInputWatch& operator=(const TInputWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            RaiseInput();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() = default;

// Runs among the static destructors, when Qt's own may have gone: deleting widgets then
// is not safe, so whatever the program did not shut down is left to the process's end.
TApplication::~TApplication() {
    AwaitImagePlugins();
    for (std::unique_ptr<TForm>& form : Forms)
        static_cast<void>(form.release());
    static_cast<void>(OwnApp.release());
}

void TApplication::Shutdown() {
    AwaitImagePlugins();
    DestroyForms();
    OwnApp.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
    if (!QApplication::instance()) {
        // Read while Qt starts and the window is built, for its first font.
        ReadFontConfigurationAhead();
        OwnApp = std::make_unique<QApplication>(argc, argv);
        // Qt asks every image format plugin whether it reads a picture before it reads
        // one itself, and the style's icons are read as the menu bar is made: the plugins
        // are loaded meanwhile, on a thread of their own (Qt hands their objects to the
        // main thread).
        AwaitImagePlugins();
        ImagePlugins = std::thread([] {
            QByteArray signature("\x89PNG\r\n\x1a\n", 8);
            QBuffer picture(&signature);
            picture.open(QIODevice::ReadOnly);
            static_cast<void>(QImageReader(&picture, "png").canRead());
        });
    }
    static QPointer<TInputWatch> input;
    if (!input)
        input = new TInputWatch(QCoreApplication::instance());
    // Forms must go before the Qt application, whoever made it.
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine([] { Application->DestroyForms(); });
    }
}

void TApplication::AwaitImagePlugins() {
    if (ImagePlugins.joinable())
        ImagePlugins.join();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) { Forms.push_back(std::move(form)); }

void TApplication::DestroyForms() {
    while (!Forms.empty())
        Forms.pop_back();
}

int TApplication::Run() {
    // The window is built by now, its menu bar with it: the plugins have long been loaded.
    AwaitImagePlugins();
    if (TForm* form = MainForm())
        form->Show();
    return QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A copy, made only when there is one (Auto asks at every pause): the hook may put
    // another in its place while it runs.
    if (const TPauseHook& hook = DriverHooks().Pause) {
        const TPauseHook pause = hook;
        pause();
    }
}

void TApplication::ProcessMessagesUntil(std::chrono::steady_clock::time_point deadline,
                                        const std::function<bool()>& stop) {
    // A timer wakes the wait at the deadline; events that come before it run at once.
    QTimer wake;
    wake.setSingleShot(true);
    while (!stop()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        wake.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TApplication::ProcessMessagesUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Wake() {
    // An event of no kind, that no object handles: the loop's wait returns for it.
    if (QCoreApplication* application = QCoreApplication::instance())
        QCoreApplication::postEvent(application, new QEvent(QEvent::None));
}

void TApplication::ShowException(const std::exception& error) {
    ShowException(std::string(error.what()));
}

namespace {

// The widest a message box grows on a screen (as Qt's own box sizes itself), less room
// for its icon and margins: the widest a line of its text may be without being wrapped
// at any character.
int TextWidthOn(const QScreen& screen) {
    const int width = screen.availableGeometry().width();
    const int box = width <= 1024 ? width : std::min(width - 480, 1000);
    return std::max(box - 160, 200);
}

// The text as a box on the screen can show it: a line wider than the screen allows cut
// in the middle with "…", and of more lines than fit the middle ones given up for one
// "…". A long name or text keeps its start and its end, and the message's own words
// around them.
QString FittedText(const QString& text, const QFontMetrics& metrics, const QScreen& screen) {
    QStringList lines = text.split('\n');
    // A third of the screen for the text leaves the box, its button and its frame room.
    const int most =
        std::max(4, screen.availableGeometry().height() / 3 / std::max(1, metrics.lineSpacing()));
    if (lines.size() > most) {
        const int head = most / 2, tail = most - head - 1;
        lines =
            lines.mid(0, head) + QStringList{QStringLiteral("…")} + lines.mid(lines.size() - tail);
    }
    const int width = TextWidthOn(screen);
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines.join('\n');
}

// Rows split by line feeds, cells by tabs, as a table of plain text.
QString TableOf(const QString& rows) {
    QString html = "<table cellspacing=\"0\" cellpadding=\"3\">";
    for (const QString& row : rows.split('\n', Qt::SkipEmptyParts)) {
        html += "<tr>";
        for (const QString& cell : row.split('\t'))
            html += "<td style=\"white-space: pre\">" + cell.toHtmlEscaped() + "</td>";
        html += "</tr>";
    }
    return html + "</table>";
}

enum class TBoxText { Plain, Table, Question };

// A modal box over the main window: the application's title as caption, the text as it
// is, shortened only where it would not fit the screen; a table (rows by line feeds,
// cells by tabs) as one; a question with Yes and No. True when the user said yes.
bool ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& message,
             TBoxText kind = TBoxText::Plain) {
    QWidget* parent = nullptr;
    if (TForm* form = Application->MainForm())
        parent = WindowOf(*form);
    const bool question = kind == TBoxText::Question;
    QMessageBox box(icon, QString::fromStdString(title), QString(),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    FollowZoom(box, nullptr);
    const QString text = QString::fromStdString(message);
    if (kind == TBoxText::Table) {
        box.setTextFormat(Qt::RichText);
        box.setText(TableOf(text));
    } else {
        box.setTextFormat(Qt::PlainText);
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        box.setText(screen ? FittedText(text, QFontMetrics(box.font()), *screen) : text);
    }
    if (question)
        box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// A note traced, then handed to a driver that takes the messages, or shown in a box.
void Tell(const std::string& title, const std::string& text, TBoxText kind) {
    Trace("message " + text);
    if (const TErrorHandler messages = DriverHooks().Messages)
        messages(text);
    else
        ShowBox(QMessageBox::Information, title, text, kind);
}

} // namespace

void TApplication::ShowException(const std::string& message) {
    Trace("error " + message);
    if (const TErrorHandler errors = DriverHooks().Errors)
        errors(message);
    else
        ShowBox(QMessageBox::Critical, Title, message);
}

void TApplication::ShowMessage(const std::string& message) {
    Tell(Title, message, TBoxText::Plain);
}

void TApplication::ShowTable(const std::string& rows) { Tell(Title, rows, TBoxText::Table); }

bool TApplication::Ask(const std::string& question) {
    Trace("message " + question);
    if (const TQuestionHook answer = DriverHooks().Questions)
        return answer(question);
    if (const TErrorHandler messages = DriverHooks().Messages) {
        messages(question);
        return false;
    }
    return ShowBox(QMessageBox::Question, Title, question, TBoxText::Question);
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // Whatever ran short, the user reads it in the program's words, not the library's.
        Application->ShowException(EOutOfMemory());
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::string("不明なエラーが発生しました"));
    }
}

TBusyCursor::TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }

TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
