#include "gui/Application.h"

#include "gui/Controls.h"
#include "gui/Trace.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

namespace {
TApplication TheApplication;
}

TApplication* Application = &TheApplication;

TApplication::TApplication() = default;

TApplication::~TApplication() { Shutdown(); }

void TApplication::Shutdown() {
    DestroyForms();
    OwnApp.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
    if (!QApplication::instance())
        OwnApp = std::make_unique<QApplication>(argc, argv);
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

void TApplication::ShowException(const std::exception& error) { ShowException(std::string(error.what())); }

void TApplication::ShowException(const std::string& message) {
    Trace("error " + message);
    if (OnException) {
        OnException(message);
        return;
    }
    QWidget* parent = nullptr;
    if (TForm* form = MainForm())
        parent = form->Window();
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
