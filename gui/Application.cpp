#include "gui/Application.h"

#include "gui/Controls.h"
#include "gui/QtAccess.h"
#include "gui/Trace.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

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
    if (OnProcessMessages)
        OnProcessMessages();
}

void TApplication::ShowException(const std::exception& error) {
    ShowException(std::string(error.what()));
}

void TApplication::ShowException(const std::string& message) {
    Trace("error " + message);
    if (OnException) {
        OnException(message);
        return;
    }
    QWidget* parent = nullptr;
    if (TForm* form = MainForm())
        parent = WindowOf(*form);
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title),
                    QString::fromStdString(message), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
