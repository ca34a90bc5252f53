#include "gui/Application.h"

#include "base/Trace.h"
#include "gui/Controls.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

namespace {
TApplication TheApplication;
}

TApplication* Application = &TheApplication;

TApplication::TApplication() = default;

// Runs among the static destructors, when Qt's own may have gone: deleting widgets then
// is not safe, so whatever the program did not shut down is left to the process's end.
TApplication::~TApplication() {
    for (std::unique_ptr<TForm>& form : Forms)
        static_cast<void>(form.release());
    static_cast<void>(OwnApp.release());
}

void TApplication::Shutdown() {
    DestroyForms();
    OwnApp.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
    if (!QApplication::instance())
        OwnApp = std::make_unique<QApplication>(argc, argv);
    // Forms must go before the Qt application, whoever made it.
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine([] { Application->DestroyForms(); });
    }
}

void TApplication::AddForm(std::unique_ptr<TForm> form) { Forms.push_back(std::move(form)); }

void TApplication::DestroyForms() {
    while (!Forms.empty())
        Forms.pop_back();
}

int TApplication::Run() {
    if (TForm* form = MainForm())
        form->Show();
    return QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A copy: the hook may put another in its place while it runs.
    if (const TPauseHook pause = DriverHooks().Pause)
        pause();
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

void TApplication::ShowException(const std::exception& error) {
    ShowException(std::string(error.what()));
}

namespace {

// A modal box over the main window: the application's title as caption, the text as it is.
void ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& message) {
    QWidget* parent = nullptr;
    if (TForm* form = Application->MainForm())
        parent = WindowOf(*form);
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(message),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
    Trace("message " + message);
    if (const TErrorHandler messages = DriverHooks().Messages)
        messages(message);
    else
        ShowBox(QMessageBox::Information, Title, message);
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::string("不明なエラーが発生しました"));
    }
}
