#include "gui/Desktop.h"

#include "gui/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A message Qt gave while it started, kept with copies of its context.
struct THeldMessage {
    QtMsgType Type;
    std::string File, Function, Category;
    int Line;
    QString Text;
};

QtMessageHandler PreviousHandler = nullptr;
std::vector<THeldMessage> Held;
std::string NoDisplayLine;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // A fatal message while the application object is built means no platform
        // could start: say so plainly, without Qt's plugin report or a core dump.
        std::fprintf(stderr, "%s\n", NoDisplayLine.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    Held.push_back({type, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

void PassOn(const THeldMessage& message) {
    const QMessageLogContext context(message.File.empty() ? nullptr : message.File.c_str(),
                                     message.Line,
                                     message.Function.empty() ? nullptr : message.Function.c_str(),
                                     message.Category.empty() ? nullptr : message.Category.c_str());
    if (PreviousHandler) {
        PreviousHandler(message.Type, context, message.Text);
    } else {
        const QString line = qFormatLogMessage(message.Type, context, message.Text);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

} // namespace

void InitializeOnDisplay(int& argc, char** argv, const std::string& noDisplayMessage) {
    NoDisplayLine = noDisplayMessage;
    Held.clear();
    struct THolding {
        THolding() { PreviousHandler = qInstallMessageHandler(HoldMessage); }
        ~THolding() {
            qInstallMessageHandler(PreviousHandler);
            std::vector<THeldMessage> held;
            held.swap(Held);
            for (const THeldMessage& message : held)
                PassOn(message);
        }
    } holding;
    Application->Initialize(argc, argv);
}

TQtTranslation::TQtTranslation(const std::string& language) {
    if (!QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load("qtbase_" + QString::fromStdString(language),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        Translator = std::move(translator);
}

// The application object may have gone first; the translator then leaves by itself.
TQtTranslation::~TQtTranslation() {
    if (Translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(Translator.get());
}

void SetDesktopIdentity(const std::string& name) {
    const QString id = QString::fromStdString(name);
    QGuiApplication::setDesktopFileName(id);
    if (QIcon::hasThemeIcon(id))
        QGuiApplication::setWindowIcon(QIcon::fromTheme(id));
}

void WhenRunning(std::function<void()> handler) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handler = std::move(handler)] { RunGuarded(handler); },
        Qt::QueuedConnection);
}
