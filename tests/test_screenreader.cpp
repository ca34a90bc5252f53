// The viewer as a screen reader reads it: over AT-SPI, on a real X server with a window
// manager (Xvfb and openbox) and a D-Bus session of its own, whose accessibility bus D-Bus
// starts when the reader asks for it. The reader is tests/screenreader.py on Debian's
// pyatspi; each test runs one of its checks on a viewer of its own. Without the packages
// (python3-pyatspi, at-spi2-core, dbus-daemon, Xvfb, openbox) every test skips.
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

const char* const DisplayVariable = "TLM_TEST_READER_DISPLAY";
const QSize ScreenSize(1600, 1000);
// Debian's interpreter, the one python3-pyatspi is installed for.
const QString Python = "/usr/bin/python3";

QString Demo() { return QStringLiteral(TLM_SOURCE_DIR "/examples/demo.bat"); }

// What the reader's side needs and this machine lacks, by package; empty when it is all
// here.
QString MissingPackages() {
    QStringList missing;
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        missing << "dbus-daemon";
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        missing << "dbus-bin (dbus-run-session)";
    if (QStandardPaths::findExecutable("at-spi-bus-launcher", {"/usr/libexec"}).isEmpty() ||
        !QFileInfo::exists("/usr/share/dbus-1/services/org.a11y.Bus.service"))
        missing << "at-spi2-core";
    QProcess probe;
    probe.start(Python, {"-c", "import pyatspi"});
    if (!probe.waitForFinished(PatienceMs) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        missing << "python3-pyatspi";
    return missing.join(", ");
}

} // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        const QString display = qEnvironmentVariable(DisplayVariable);
        if (display.startsWith("none"))
            QSKIP(qPrintable(display));
        // Accessible from the start, as under a desktop whose screen reader is on.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        Viewer.setProcessEnvironment(environment);
        Viewer.setWorkingDirectory(QString::fromStdString(TempDir()));
        Viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        Viewer.start(TLM_VIEWER, {Demo()});
        QVERIFY(Viewer.waitForStarted(PatienceMs));
    }
    void cleanup() { EndProgram(Viewer); }

    // Each pane reads as copy-as-text gives its rows, and the time label as its caption,
    // at every step from the opening screen to the end of the demo's first fight, Step
    // pressed through its action as a screen reader presses it.
    void panesReadAsCopyAsText() { Check("panes"); }

    // Every button and label is named and described in Japanese; the buttons by what
    // they do, not by their glyphs.
    void controlsAreNamedInJapanese() { Check("names"); }

    // A new message tells its old text gone and the new one, and a new time the label's
    // new name, as a reader listening for changes hears them.
    void changesAreTold() { Check("changes"); }

  private:
    // Runs the reader's check on the viewer, failing with all it said when it fails.
    void Check(const QString& check) {
        QProcess reader;
        reader.setProcessChannelMode(QProcess::MergedChannels);
        reader.start(Python, {TLM_SOURCE_DIR "/tests/screenreader.py", check,
                              QString::number(Viewer.processId()), TLM_SNAP, Demo()});
        auto stop = qScopeGuard([&] {
            if (reader.state() != QProcess::NotRunning) {
                reader.kill();
                reader.waitForFinished(PatienceMs);
            }
        });
        // Each of its waits has a deadline of its own: this one only keeps a hung call
        // from holding the suite.
        QVERIFY(reader.waitForStarted(PatienceMs));
        reader.waitForFinished(4 * PatienceMs);
        const QString said = QString::fromUtf8(reader.readAll());
        QVERIFY2(reader.state() == QProcess::NotRunning, qPrintable("still reading:\n" + said));
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
                 qPrintable(said));
        QVERIFY2(Viewer.state() == QProcess::Running, "the viewer ended while read");
    }

    QProcess Viewer;
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(DisplayVariable)) {
        // The display and the session bus first; the tests then run in a process of their
        // own inside them, and the bus, with the accessibility bus it started, ends with it.
        QCoreApplication app(argc, argv);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString program = QCoreApplication::applicationFilePath();
        QStringList arguments = app.arguments().mid(1);
        const QString missing = MissingPackages();
        std::unique_ptr<TManagedDisplay> display;
        if (!missing.isEmpty()) {
            environment.insert(DisplayVariable, "none: needs " + missing);
        } else {
            display = std::make_unique<TManagedDisplay>(ScreenSize);
            if (!display->Missing && display->Display.isEmpty()) {
                qCritical("%s", qPrintable(display->Why));
                return 1;
            }
            environment = display->Environment;
            // Its own buses, whatever the session that runs the suite has.
            environment.remove("AT_SPI_BUS_ADDRESS");
            environment.insert(DisplayVariable,
                               display->Missing ? "none: " + display->Why : display->Display);
            if (!display->Missing) {
                arguments.prepend(program);
                arguments.prepend("--");
                program = QStandardPaths::findExecutable("dbus-run-session");
            }
        }
        QProcess tests;
        tests.setProcessEnvironment(environment);
        tests.setProcessChannelMode(QProcess::ForwardedChannels);
        tests.start(program, arguments);
        tests.waitForFinished(-1);
        return tests.exitStatus() == QProcess::NormalExit ? tests.exitCode() : 1;
    }
    QCoreApplication app(argc, argv);
    ScreenReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenreader.moc"
