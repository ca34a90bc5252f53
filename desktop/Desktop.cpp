#include "desktop/Desktop.h"

#include "gui/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
std::mutex HeldLock; // Qt may log from a thread of its own
std::vector<THeldMessage> Held;
std::string NoDisplayLine;

void PassOn(const THeldMessage& message);

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    THeldMessage message{type,
                         context.file ? context.file : "",
                         context.function ? context.function : "",
                         context.category ? context.category : "",
                         context.line,
                         text};
    if (type != QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(HeldLock);
        Held.push_back(std::move(message));
        return;
    }
    // A fatal message while the application object is built means no platform could
    // start. Where no display was named that is all there is to say; where one was,
    // Qt's report of what went wrong with it comes first.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        const std::lock_guard<std::mutex> lock(HeldLock);
        for (const THeldMessage& held : Held)
            PassOn(held);
        PassOn(message);
    }
    std::fprintf(stderr, "%s\n", NoDisplayLine.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void PassOn(const THeldMessage& message) {
    const QMessageLogContext context(message.File.empty() ? nullptr : message.File.c_str(),
                                     message.Line,
                                     message.Function.empty() ? nullptr : message.Function.c_str(),
                                     message.Category.empty() ? nullptr : message.Category.c_str());
    // The previous handler would end the process on a fatal message.
    if (PreviousHandler && message.Type != QtFatalMsg) {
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
            {
                const std::lock_guard<std::mutex> lock(HeldLock);
                held.swap(Held);
            }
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
        QCoreApplication::installTranslator(translator.get())) {
        Translator = std::move(translator);
        Previous = std::make_unique<QLocale>();
        QLocale::setDefault(QLocale(QString::fromStdString(language)));
    }
}

// The application object may have gone first; the translator then leaves by itself.
TQtTranslation::~TQtTranslation() {
    if (Translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(Translator.get());
    if (Previous)
        QLocale::setDefault(*Previous);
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
