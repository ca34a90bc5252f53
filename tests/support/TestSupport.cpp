#include "support/TestSupport.h"

#include "base/Trace.h"
#include "gui/Application.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

TForm1* MakeForm() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    Application->Initialize(argc, argv);
    // Installed once, under every scope a test opens; a test of the real error box puts
    // an empty handler in its place.
    static THookScope failOnErrors;
    static const bool installed = [] {
        failOnErrors.CatchErrors([](const std::string& message) {
            QTest::qFail(("unexpected error: " + message).c_str(), __FILE__, __LINE__);
        });
        return true;
    }();
    static_cast<void>(installed);
    Application->DestroyForms();
    Form1 = nullptr;
    Application->CreateForm(Form1);
    return Form1;
}

void OpenFile(TForm1* form, const std::string& path) {
    THookScope hooks;
    hooks.AnswerOpenDialog(path);
    form->R1->Click();
}

bool ShowActive(TForm1* form) {
    form->Show();
    WindowOf(*form)->activateWindow();
    return QTest::qWaitForWindowActive(WindowOf(*form));
}

void TakeOpenStepAuto(const std::string& replay, const std::function<void(TForm1&)>& take) {
    TForm1* form = MakeForm();
    take(*form);
    OpenFile(form, replay);
    take(*form);
    form->Button1->Click();
    take(*form);
    {
        THookScope hooks;
        hooks.OnPause([&] { take(*form); });
        form->Button3->Click();
    }
    take(*form);
}

const std::vector<std::string> StartUpTrace = {
    "enable Button1 0",
    "enable Button2 0",
    "enable Button3 0",
    "enable Button4 0",
    "fill Image1 0 0 321 320 #000000",
    "fill Image3 0 0 305 337 #000000",
    "fill Image4 0 0 633 33 #000000",
    "label Label1 TIME: 0",
    "fill Image2 0 0 80 9 #ff00ff",
    "fill Image2 81 0 113 9 #00ff00",
    "fill Image2 113 0 137 9 #00ffff",
    "fill Image2 137 0 153 9 #ffff00",
    "fill Image2 153 0 161 9 #ffffff",
    "label Label2 HP Min--      50%          --Max",
    "label Label3 Tallowmere Ver0.50",
};

TTraceLog::TTraceLog() {
    Hooks.TraceTo([this](const std::string& line) { Lines.push_back(line); });
}

std::vector<std::string> TTraceLog::With(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

TErrorLog::TErrorLog() {
    Hooks.CatchErrors([this](const std::string& message) { Messages.push_back(message); });
}

std::vector<QRgb> ColorsIn(const QImage& image, const QRect& rect) {
    std::vector<QRgb> colors;
    QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            QRgb c = image.pixel(x, y) | 0xFF000000u;
            if (std::find(colors.begin(), colors.end(), c) == colors.end())
                colors.push_back(c);
        }
    std::sort(colors.begin(), colors.end());
    return colors;
}

bool AllPixels(const QImage& image, const QRect& rect, QRgb color) {
    std::vector<QRgb> colors = ColorsIn(image, rect);
    return colors.size() == 1 && colors[0] == (color | 0xFF000000u);
}

TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const std::string& folder, const std::function<void()>& inChild,
                       int timeoutMs) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, arguments);
    TProgramRun run;
    run.Finished = process.waitForFinished(timeoutMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// 65534: the usual unprivileged "nobody".
TUnprivileged::TUnprivileged() : WasRoot(::geteuid() == 0) {
    if (!WasRoot)
        return;
    if (::setegid(65534) != 0)
        return;
    if (::seteuid(65534) != 0) {
        if (::setegid(0) != 0)
            qFatal("cannot take root's group back");
        return;
    }
    Switched = true;
}

TUnprivileged::~TUnprivileged() {
    if (Switched && (::seteuid(0) != 0 || ::setegid(0) != 0))
        qFatal("cannot take root back");
}

std::optional<bool> AsUnprivileged(const std::string& path, const std::function<bool()>& check) {
    TUnprivileged user;
    // Make sure the file is really closed to this user before trusting the result.
    if (!user.Active() || ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0)
        return std::nullopt;
    return check();
}

bool TTerminal::Open() {
    if (Master >= 0)
        return true;
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0)
        return false;
    const char* name = ::ptsname(Master);
    if (!name)
        return false;
    Path = name;
    // End-of-file marks queued on the terminal side: a read that should never have been
    // made returns at once, so the test fails instead of waiting forever.
    const std::string marks(64, '\x04');
    return ::write(Master, marks.data(), marks.size()) == static_cast<ssize_t>(marks.size());
}

std::string TTerminal::Received() {
    std::string received;
    char buffer[4096];
    pollfd ready{Master, POLLIN, 0};
    while (Master >= 0 && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t got = ::read(Master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

TTerminal::~TTerminal() {
    if (Master >= 0)
        ::close(Master);
}

TMemoryLimit::TMemoryLimit(std::size_t headroom) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0)
        return;
    Soft = limit.rlim_cur;
    Hard = limit.rlim_max;
    // The process's data size, "VmData:  1234 kB".
    const std::string status = ReadFile("/proc/self/status");
    const std::size_t at = status.find("VmData:");
    if (at == std::string::npos)
        return;
    const unsigned long long used = std::stoull(status.substr(at + 7)) * 1024;
    limit.rlim_cur = used + headroom;
    if (limit.rlim_cur > limit.rlim_max)
        return;
    Set = ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

TMemoryLimit::~TMemoryLimit() {
    if (!Set)
        return;
    struct rlimit limit {};
    limit.rlim_cur = Soft;
    limit.rlim_max = Hard;
    if (::setrlimit(RLIMIT_DATA, &limit) != 0)
        qFatal("cannot lift the data limit");
}

QString Output(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(PatienceMs);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

namespace {

// Starts Xvfb on a display of its own and gives its name once it takes clients; empty
// when none could be had. The server claims the number itself, so runs side by side never
// share one; numbers from 60 leave the usual displays alone.
QString StartDisplay(QProcess& server, const QString& xvfb, QSize screen) {
    const int first = 60 + int(QCoreApplication::applicationPid() % 200);
    const QString size = QString("%1x%2x24").arg(screen.width()).arg(screen.height());
    for (int number = first; number < first + 50; ++number) {
        server.start(xvfb, {QString(":%1").arg(number), "-displayfd", "1", "-screen", "0", size,
                            "-nolisten", "tcp"});
        // It prints the number once it takes clients, or ends when the number is taken.
        const bool answered = QTest::qWaitFor(
            [&] { return server.canReadLine() || server.state() == QProcess::NotRunning; },
            PatienceMs);
        if (answered && server.canReadLine())
            return ":" + QString::fromLatin1(server.readLine()).trimmed();
        server.kill();
        server.waitForFinished(PatienceMs);
    }
    return QString();
}

} // namespace

TManagedDisplay::TManagedDisplay(QSize screen)
    : Environment(QProcessEnvironment::systemEnvironment()) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString manager = QStandardPaths::findExecutable("openbox");
    WindowInfo = QStandardPaths::findExecutable("xwininfo");
    Property = QStandardPaths::findExecutable("xprop");
    if (xvfb.isEmpty() || manager.isEmpty() || WindowInfo.isEmpty() || Property.isEmpty()) {
        Why = "needs Xvfb, openbox, xwininfo and xprop";
        Missing = true;
        return;
    }
    // A display and a manager that has taken its screen. Now and then, on a machine
    // busy with other displays, the manager cannot reach a server that has just
    // announced itself; the display is then made again (at most three times), and the
    // last attempt's words are what the failure tells.
    Environment.insert("QT_QPA_PLATFORM", "xcb");
    bool managed = false;
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
        for (QProcess* process : {&Manager, &Server}) {
            process->kill();
            process->waitForFinished(PatienceMs);
        }
        const QString display = StartDisplay(Server, xvfb, screen);
        if (display.isEmpty()) {
            Why = "no display of its own for Xvfb";
            return;
        }
        Environment.insert("DISPLAY", display);
        Manager.setProcessEnvironment(Environment);
        Manager.setProcessChannelMode(QProcess::MergedChannels);
        Manager.start(manager, {});
        // A window mapped before the manager has taken the screen is adopted afterwards
        // and placed anew. A manager that ended has given up.
        managed =
            QTest::qWaitFor(
                [&] {
                    return Manager.state() == QProcess::NotRunning ||
                           Output(Property, {"-root", "_NET_SUPPORTING_WM_CHECK"}, Environment)
                               .contains("window id");
                },
                PatienceMs) &&
            Manager.state() != QProcess::NotRunning;
        Why = "openbox never took the screen " + display + ": " +
              QString::fromLocal8Bit(Manager.readAll()) +
              QString::fromLocal8Bit(Server.readAllStandardError());
        if (managed) {
            Display = display;
            Why.clear();
        }
    }
}

void EndProgram(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(PatienceMs)) {
        process.kill();
        process.waitForFinished(PatienceMs);
    }
}

TManagedDisplay::~TManagedDisplay() {
    // Asked to end, the server takes its lock and socket away with it.
    for (QProcess* process : {&Manager, &Server})
        EndProgram(*process);
}
