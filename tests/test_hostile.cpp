// Hostile replays and settings files: each is drawn, ignored or answered with an error
// box; the viewer then still plays the demo replay exactly as a fresh one does, and no
// replay or settings file is ever written. The short cases are one table, the longer
// ones tests of their own, all through the same after-check. The inputs are made in a
// temporary folder for each case and removed with it.
#include "support/StrictJson.h"
#include "support/TestSupport.h"

#include "app/Settings.h"
#include "base/Files.h"
#include "base/StringList.h"
#include "export/ExportDialog.h"
#include "gui/Application.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

const char* const Escape = "\x1b";
const std::string DemoReplay = TLM_SOURCE_DIR "/examples/demo.bat";

std::optional<std::string> Chosen;

// The 25 lines before playback starts, then the given lines, a pause and the end line.
std::string Replay(const std::vector<std::string>& lines) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "PAUSE\r\nECHO \x1b[23;1H\r\n";
}

// What the viewer shows; compared whole.
struct TScreen {
    QImage Map, Side, Message;
    std::string Time;
    int Finished;
    std::vector<bool> Buttons;
    bool operator==(const TScreen& o) const {
        return Map == o.Map && Side == o.Side && Message == o.Message && Time == o.Time &&
               Finished == o.Finished && Buttons == o.Buttons;
    }
};

TScreen Capture(const TForm1& form) {
    return TScreen{PictureOf(*form.Image1),
                   PictureOf(*form.Image3),
                   PictureOf(*form.Image4),
                   form.Label1->Caption(),
                   form.Finished,
                   {form.Button1->Enabled(), form.Button2->Enabled(), form.Button3->Enabled(),
                    form.Button4->Enabled()}};
}

// File > Open of the replay, then Auto to its end line, through the real menu and button.
TScreen OpenAndPlay(TForm1& form, const std::string& path) {
    Chosen = path;
    form.R1->Click();
    form.Button3->Click();
    return Capture(form);
}

// Identity and times of a file: any write changes them.
struct TStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long Modified = 0, Changed = 0;
    bool operator==(const TStamp& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified == o.Modified && Changed == o.Changed;
    }
};

TStamp Stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return TStamp{true,
                  info.st_dev,
                  info.st_ino,
                  info.st_size,
                  info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                  info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// Runs the form's start-up with the given folder as the current directory.
TForm1* MakeFormIn(const std::string& folder) {
    const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || ::chdir(folder.c_str()) != 0)
        qFatal("cannot enter %s", folder.c_str());
    TForm1* form = MakeForm();
    if (::fchdir(home) != 0)
        qFatal("cannot go back");
    ::close(home);
    return form;
}

bool Shows(const QImage& image, const QRect& cell, QRgb color) {
    const std::vector<QRgb> colors = ColorsIn(image, cell);
    return std::find(colors.begin(), colors.end(), color | 0xFF000000u) != colors.end();
}

QRect Cell(int x, int y, int cells = 1) { return QRect(x, y, 8 * cells, 16); }

const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Yellow = qRgb(255, 255, 0),
           Green = qRgb(0, 255, 0);

// One hostile input: what to make, what to do with it and what must hold after.
struct THostile {
    std::vector<std::string> Watched;        // files that must stay unwritten
    std::function<TForm1*()> Act;            // makes or takes the form and acts
    std::function<void(TForm1&)> Check = {}; // the case's own outcome
};

// Creates the form and opens the replay through File > Open.
std::function<TForm1*()> OpenReplay(const std::string& path) {
    return [path] {
        TForm1* form = MakeForm();
        Chosen = path;
        form->R1->Click();
        return form;
    };
}

// Creates the form, opens the replay and plays it with Auto.
std::function<TForm1*()> PlayReplay(const std::string& path) {
    return [path] {
        TForm1* form = MakeForm();
        OpenAndPlay(*form, path);
        return form;
    };
}

// Another program that appends to a file whenever someone reads from it, up to 64 MB,
// while it lives.
class TAppender {
  public:
    explicit TAppender(const std::string& path) : Path(path) {
        Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Notify < 0 || ::inotify_add_watch(Notify, path.c_str(), IN_ACCESS) < 0)
            return;
        Worker = std::thread([this] { Run(); });
    }
    ~TAppender() {
        Stop = true;
        if (Worker.joinable())
            Worker.join();
        if (Notify >= 0)
            ::close(Notify);
    }
    TAppender(const TAppender&) = delete;
    TAppender& operator=(const TAppender&) = delete;
    // Bytes appended so far; -1 when the reads cannot be watched.
    long long Appended() const { return Worker.joinable() ? Bytes.load() : -1; }

  private:
    void Run() {
        std::string chunk;
        while (chunk.size() < (1u << 20))
            chunk += "ECHO \x1b[4;4HGROWN\r\n";
        const int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        while (!Stop && fd >= 0) {
            pollfd ready{Notify, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0)
                continue;
            char events[4096];
            while (::read(Notify, events, sizeof events) > 0) {
            }
            if (Bytes < (64 << 20) && ::write(fd, chunk.data(), chunk.size()) > 0)
                Bytes += static_cast<long long>(chunk.size());
        }
        if (fd >= 0)
            ::close(fd);
    }
    const std::string Path;
    int Notify = -1;
    std::atomic<bool> Stop{false};
    std::atomic<long long> Bytes{0};
    std::thread Worker;
};

// Swaps "tlm.ini" in folder between a link to "file.ini" and a link to the FIFO, as fast
// as it can, while it lives. A start-up that stops making progress for 3 s is stuck on
// the FIFO: it is released by a writer and marked.
class TSwapper {
  public:
    TSwapper(const std::string& folder, const std::string& fifo)
        : Folder(folder), Fifo(fifo), Worker([this] { Run(); }) {}
    ~TSwapper() {
        Stop = true;
        Worker.join();
    }
    TSwapper(const TSwapper&) = delete;
    TSwapper& operator=(const TSwapper&) = delete;
    void Progress() { Last = Now(); }
    bool Stuck() const { return Hung; }

  private:
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Run() {
        const std::string next = Folder + "/next.ini", name = Folder + "/tlm.ini";
        for (bool fifo = true; !Stop; fifo = !fifo) {
            ::unlink(next.c_str());
            if (::symlink(fifo ? "fifo.ini" : "file.ini", next.c_str()) == 0)
                ::rename(next.c_str(), name.c_str());
            if (Now() - Last > 3000) {
                Hung = true;
                const int writer = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
        }
    }
    const std::string Folder, Fifo;
    std::atomic<bool> Stop{false}, Hung{false};
    std::atomic<long long> Last{Now()};
    std::thread Worker;
};

// Open failed before the line list was touched: the buttons stay as they were.
void Untouched(TForm1& f) {
    QCOMPARE(f.Lines->Count(), 0);
    QVERIFY(!f.Button1->Enabled() && !f.Button4->Enabled());
}

// No lines at all: the error at line 25, then Step and Skip have nothing to do.
void EmptyList(TForm1& f) {
    QCOMPARE(f.Lines->Count(), 0);
    TErrorLog more;
    f.Button1->Click();
    f.Button2->Click();
    QCOMPARE(f.LineIndex, 25);
    QVERIFY(more.Messages.empty());
}

// A list that stays empty after Restart failed: every playback button does nothing.
void NothingToPlay(TForm1& f) {
    QCOMPARE(f.Lines->Count(), 0);
    const TScreen before = Capture(f);
    const std::int32_t index = f.LineIndex;
    TErrorLog more;
    f.Button1->Click();
    f.Button2->Click();
    f.Button3->Click();
    QVERIFY(more.Messages.empty());
    QCOMPARE(f.LineIndex, index);
    QVERIFY(Capture(f) == before);
}

// The demo, loaded and played before, is still the replay loaded.
void DemoKept(TForm1& f) {
    TStringList demo;
    demo.SetText(ReadFile(DemoReplay));
    QCOMPARE(f.Lines->Count(), demo.Count());
    QCOMPARE(f.Finished, 1);
}

// The settings file left the dialog's folder at the platform default.
void DefaultFolder(TForm1& f) { QCOMPARE(f.OpenDialog1->InitialDir, std::string()); }

void MakeLink(const std::string& target, const std::string& name) {
    if (::symlink(target.c_str(), name.c_str()) != 0)
        qFatal("cannot link %s", name.c_str());
}

// A file of the given size whose bytes after prefix are a hole.
void WriteSparse(const std::string& path, const std::string& prefix, off_t size) {
    WriteFile(path, prefix);
    if (::truncate(path.c_str(), size) != 0)
        qFatal("cannot extend %s", path.c_str());
}

const std::string OpenError = "は開けません"; // "ファイル <path> は開けません"
const std::string IndexError25 = "リストのインデックスが範囲を超えています (25)";
const std::string NotAFile = "通常のファイルではありません";

// Creates the form, opens the demo and plays a step, then saves the picture or exports
// the steps from there through the real menu entry, its dialogs answered with path;
// around runs just before and just after.
std::function<TForm1*()> SaveTo(const std::string& path, const char* entry,
                                std::function<void(bool before)> around = {}) {
    return [=] {
        TForm1* form = MakeForm();
        Chosen = DemoReplay;
        form->R1->Click();
        form->Button1->Click();
        THookScope hooks;
        hooks.AnswerSaveDialog([path](const TSaveDialog&) { return std::optional(path); });
        hooks.Answer<TExportDialog>([](TExportDialog& dialog) {
            dialog.Choice.Last = dialog.Choice.First + 2;
            return true;
        });
        hooks.OnProgress([](int, int) { return true; });
        if (around)
            around(true);
        MenuItemOf(*form, entry)->Click();
        if (around)
            around(false);
        return form;
    };
}

// The process's own standard output taken onto a pipe of the test's for a while, so that
// what reaches fd 1 then can be read. Both ends are non-blocking: a write that would fill
// the pipe fails rather than hang the test.
class TStdoutPipe {
  public:
    void Take() {
        std::fflush(stdout);
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            qFatal("cannot make a pipe");
        Saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (Saved < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0)
            qFatal("cannot put a pipe on standard output");
        ::close(ends[1]);
        Read = ends[0];
    }
    // Puts the real standard output back and returns what arrived in the pipe meanwhile.
    std::string Restore() {
        std::fflush(stdout);
        if (::dup2(Saved, STDOUT_FILENO) < 0)
            qFatal("cannot restore standard output");
        ::close(Saved);
        std::string arrived;
        char buffer[4096];
        for (ssize_t got; (got = ::read(Read, buffer, sizeof buffer)) > 0;)
            arrived.append(buffer, static_cast<std::size_t>(got));
        ::close(Read);
        return arrived;
    }

  private:
    int Saved = -1, Read = -1;
};

// Whether a file was read from while it lives.
class TReadWatch {
  public:
    explicit TReadWatch(const std::string& path)
        : Notify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        Watching = Notify >= 0 && ::inotify_add_watch(Notify, path.c_str(), IN_ACCESS) >= 0;
    }
    ~TReadWatch() {
        if (Notify >= 0)
            ::close(Notify);
    }
    TReadWatch(const TReadWatch&) = delete;
    TReadWatch& operator=(const TReadWatch&) = delete;
    bool Watching = false;
    bool Read() const {
        char events[4096];
        return ::read(Notify, events, sizeof events) > 0;
    }

  private:
    int Notify;
};

// Where a link leads; empty when it is none.
std::string LinkOf(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The process other than this one that holds the FIFO open; 0 when none does.
pid_t WriterOf(const std::string& fifo) {
    for (const std::string& process : Names("/proc")) {
        if (process.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(process) == ::getpid())
            continue;
        const std::string fds = "/proc/" + process + "/fd";
        for (const std::string& fd : Names(fds))
            if (LinkOf(fds + "/" + fd) == fifo)
                return static_cast<pid_t>(std::stol(process));
    }
    return 0;
}

// How many temporary files the process holds in the folder: unnamed ones ("#INODE
// (deleted)" in /proc), or hidden named ones.
int TemporariesOf(pid_t process, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    int count = 0;
    for (const std::string& fd : Names(fds)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink((fds + "/" + fd).c_str(), target, sizeof target);
        const std::string name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (name.rfind(folder + "/#", 0) == 0 || name.rfind(folder + "/.", 0) == 0)
            ++count;
    }
    return count;
}

// The type of what is at path itself (S_IFREG, S_IFIFO, ...; a link is S_IFLNK); 0 when
// there is nothing.
mode_t TypeAt(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void MakeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        qFatal("cannot make the FIFO %s", path.c_str());
}

// A Unix socket bound to a name in a folder; the name stays after it is closed.
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        qFatal("cannot make the socket %s", path.c_str());
    ::close(fd);
}

// The reading end of a FIFO on a thread of its own while it lives: it takes all it is
// sent, or, leaving early, one byte and goes.
class TFifoReader {
  public:
    // afterFirst runs once the first bytes are read, the writer waiting on the rest.
    TFifoReader(const std::string& path, bool leaveEarly, std::function<void()> afterFirst = {})
        : Path(path), AfterFirst(std::move(afterFirst)),
          Worker([this, leaveEarly] { Run(leaveEarly); }) {}
    ~TFifoReader() {
        // A writer that never came leaves the reader waiting in its open: one of the
        // test's own lets it go.
        while (!Done) {
            const int writer = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
            std::this_thread::yield();
        }
        Worker.join();
    }
    TFifoReader(const TFifoReader&) = delete;
    TFifoReader& operator=(const TFifoReader&) = delete;
    // What was read, once the writer is done.
    std::string Text() {
        while (!Done)
            std::this_thread::yield();
        return Bytes;
    }

  private:
    void Run(bool leaveEarly) {
        const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        for (ssize_t got;
             fd >= 0 && (got = ::read(fd, buffer, leaveEarly ? 1 : sizeof buffer)) > 0;) {
            Bytes.append(buffer, static_cast<std::size_t>(got));
            if (AfterFirst)
                std::exchange(AfterFirst, nullptr)();
            if (leaveEarly)
                break;
        }
        if (fd >= 0)
            ::close(fd);
        Done = true;
    }
    const std::string Path;
    std::function<void()> AfterFirst;
    std::string Bytes;
    std::atomic<bool> Done{false};
    std::thread Worker;
};

// A replay whose one drawn line is 2 MB: its trace is far more than any pipe holds.
std::string WriteLongReplay(const std::string& path) {
    WriteFile(path, Replay({"ECHO \x1b[5;44H\x1b[K" + std::string(2u << 20, 'X')}));
    return path;
}

using TToolRun = TProgramRun;

// The snapshot tool as a program in the folder.
TToolRun RunSnap(const std::string& folder, const QStringList& arguments,
                 const std::function<void()>& inChild = {}, const QString& program = TLM_SNAP) {
    return RunProgram(program, arguments, folder, inChild);
}

// One output of the snapshot tool aimed at something hostile: what to run in the case's
// folder, and what must hold after.
struct TOutputCase {
    QStringList Arguments;
    int Status = 0;
    std::string Err;                                 // a part of standard error; "": none
    std::function<void(const TToolRun&)> Check = {}; // the case's own outcome
    std::shared_ptr<void> During = {};               // lives while the tool runs
    std::function<void()> InChild = {};
    std::string Skip = {}; // why this machine cannot show the case
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

const QStringList DemoStep = {Q("open=" + DemoReplay), "step"};

// Why a case run as another user cannot be shown here: root keeps its rights, or the tool
// and the demo lie where that user cannot reach them (a build in a folder closed to it).
std::string WhyNotAsOtherUser() {
    TUnprivileged nobody;
    if (!nobody.Active())
        return "root cannot give up its rights";
    if (::faccessat(AT_FDCWD, TLM_SNAP, X_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, DemoReplay.c_str(), R_OK, AT_EACCESS) != 0)
        return "the tool or the demo is out of the unprivileged user's reach";
    return {};
}

// The bytes an output option writes for the demo's first step, written to a regular file.
std::string Reference(const std::string& dir, const QString& option) {
    const std::string name = dir + "/reference" +
                             (option == "--png"    ? ".png"
                              : option == "--gif"  ? ".gif"
                              : option == "--cast" ? ".cast"
                                                   : ".txt");
    const TToolRun run = RunSnap(dir, QStringList{option, Q(name)} + DemoStep);
    if (run.Status != 0)
        qFatal("the reference run failed: %s", run.Err.c_str());
    const std::string bytes = ReadFile(name);
    ::unlink(name.c_str());
    return bytes;
}

// A file's bytes with the carriage returns a terminal adds before each line feed taken out.
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

} // namespace

Q_DECLARE_METATYPE(std::function<THostile(const std::string&)>)
Q_DECLARE_METATYPE(std::function<TOutputCase(const std::string&)>)

using TMaker = std::function<THostile(const std::string&)>;
using TOutputMaker = std::function<TOutputCase(const std::string&)>;

class HostileTest : public QObject {
    Q_OBJECT
    TScreen Expected;
    THookScope Hooks;
    TTerminal Terminal;

    // The case in a fresh folder, then the after-check: the outcome (drawn, ignored or
    // the error's text), the case's own check, the demo played as on a fresh form, and
    // every watched file as it was.
    void Survive(const TMaker& make, const QString& outcome) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Open to "nobody" for the cases that drop root; the files keep their own modes.
        ::chmod(dir.path().toUtf8().constData(), 0755);
        THostile hostile = make(dir.path().toStdString());
        hostile.Watched.push_back(DemoReplay);
        std::vector<TStamp> before;
        for (const std::string& path : hostile.Watched)
            before.push_back(Stamp(path));

        TErrorLog errors;
        TForm1* form = hostile.Act();
        QVERIFY(form);
        if (outcome == "drawn" || outcome == "ignored") {
            QCOMPARE(errors.Messages, std::vector<std::string>());
        } else {
            QCOMPARE(errors.Messages.size(), std::size_t(1));
            QVERIFY2(QString::fromStdString(errors.Messages[0]).contains(outcome),
                     errors.Messages[0].c_str());
        }
        if (hostile.Check)
            hostile.Check(*form);
        if (QTest::currentTestFailed())
            return;

        // The viewer goes on: the demo plays as on a fresh form.
        errors.Messages.clear();
        QVERIFY(OpenAndPlay(*form, DemoReplay) == Expected);
        QCOMPARE(errors.Messages, std::vector<std::string>());

        for (std::size_t i = 0; i < hostile.Watched.size(); ++i)
            QVERIFY2(Stamp(hostile.Watched[i]) == before[i], hostile.Watched[i].c_str());
        // The files made for the case go with its folder, unlocked to be removable.
        for (const std::string& path : hostile.Watched)
            if (path != DemoReplay)
                ::chmod(path.c_str(), 0755);
    }

    // The output case of the test's row, run in a fresh folder; refuseUnnamed: the tool
    // may make no unnamed file.
    void Output(bool refuseUnnamed) {
        QFETCH(TOutputMaker, make);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Open to "nobody" for the case that drops root.
        ::chmod(root.path().toUtf8().constData(), 0755);
        const std::string dir = root.path().toStdString() + "/case";
        QVERIFY(::mkdir(dir.c_str(), 0755) == 0);
        TOutputCase output = make(dir);
        if (!output.Skip.empty())
            QSKIP(output.Skip.c_str());
        const std::function<void()> inChild = output.InChild;
        const TToolRun run = RunSnap(dir, output.Arguments, [inChild, refuseUnnamed] {
            if (inChild)
                inChild();
            if (refuseUnnamed && !RefuseUnnamedFiles())
                ::_exit(98);
        });
        output.During.reset();
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, output.Status);
        if (output.Err.empty())
            QCOMPARE(run.Err, std::string());
        else
            QVERIFY2(run.Err.find(output.Err) != std::string::npos, run.Err.c_str());
        QCOMPARE(HiddenIn(dir), std::vector<std::string>{});
        if (output.Check)
            output.Check(run);
    }

  private slots:
    void initTestCase() {
        Hooks.AnswerOpenDialog([](const TOpenDialog&) { return Chosen; });
        TErrorLog errors;
        TForm1* form = MakeForm();
        Expected = OpenAndPlay(*form, DemoReplay);
        QVERIFY(errors.Messages.empty());
        QCOMPARE(Expected.Finished, 1);
        // The demo sets the cursor before it draws, so what an earlier replay left in
        // the renderer cannot change it: the comparison after each case is fair.
        form->Renderer.State.CursorX = 42;
        form->Renderer.State.CursorY = -7;
        form->SideColumn = 1000;
        QVERIFY(OpenAndPlay(*form, DemoReplay) == Expected);
        QVERIFY(Terminal.Open());
    }

    void survives_data() {
        QTest::addColumn<TMaker>("make");
        QTest::addColumn<QString>("outcome"); // drawn, ignored, or the error's text
        const QString open = QString::fromStdString(OpenError);
        const QString index25 = QString::fromStdString(IndexError25);

        QTest::newRow("only escape bytes") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/escapes.bat";
            WriteFile(path, std::string(1 << 20, '\x1b'));
            return THostile{{path}, OpenReplay(path), [](TForm1& f) {
                                QCOMPARE(f.Lines->Count(), 1);
                                QVERIFY(
                                    AllPixels(PictureOf(*f.Image1), QRect(0, 0, 321, 320), Black));
                            }};
        }) << index25;
        QTest::newRow("only NUL bytes") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/nul.bat";
            WriteFile(path, std::string(1 << 20, '\0'));
            return THostile{{path}, OpenReplay(path), EmptyList};
        }) << index25;
        QTest::newRow("NUL at byte 0 of a good replay") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/nul0.bat";
            WriteFile(path, std::string(1, '\0') + ReadFile(DemoReplay));
            return THostile{{path}, OpenReplay(path), EmptyList};
        }) << index25;

        // Holes read as NUL bytes: the text ends where the first one starts, and what
        // comes after a NUL is never kept.
        QTest::newRow("8 GB of holes") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/holes.bat";
            WriteSparse(path, "", off_t(8) << 30);
            return THostile{{path}, OpenReplay(path), [](TForm1& f) {
                                EmptyList(f);
                                QVERIFY(f.Lines->Capacity() < 4096);
                            }};
        }) << index25;
        auto demoKeptAlone = [](TForm1& f) {
            QCOMPARE(f.Finished, 1);
            const std::size_t lines = std::size_t(f.Lines->Count());
            QVERIFY(f.Lines->Capacity() <= ReadFile(DemoReplay).size() + 4 * (lines + 1));
        };
        QTest::newRow("the demo, then holes to 64 GB") << TMaker([=](const std::string& dir) {
            const std::string path = dir + "/padded.bat";
            WriteSparse(path, ReadFile(DemoReplay), off_t(64) << 30);
            return THostile{{path}, PlayReplay(path), demoKeptAlone};
        }) << "drawn";
        QTest::newRow("the demo, then 64 MB of NUL bytes") << TMaker([=](const std::string& dir) {
            const std::string path = dir + "/zeros.bat";
            WriteFile(path, ReadFile(DemoReplay) + std::string(64u << 20, '\0'));
            return THostile{{path}, PlayReplay(path), demoKeptAlone};
        }) << "drawn";

        // Only a regular file is read: anything else would wait for input, never end or
        // is no file, and gives the file error.
        QTest::newRow("a replay that is a folder") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/folder.bat";
            ::mkdir(path.c_str(), 0755);
            return THostile{{path}, OpenReplay(path), Untouched};
        }) << open;
        if (const std::string zero = TempDir() + "/zero.bat"; MakeDeviceNode(zero, 1, 5))
            QTest::newRow("an endless device") << TMaker([zero](const std::string&) {
                return THostile{{}, OpenReplay(zero), Untouched};
            }) << open;
        const std::string terminal = Terminal.Path;
        QTest::newRow("a link to a terminal") << TMaker([terminal](const std::string& dir) {
            const std::string path = dir + "/terminal.bat";
            MakeLink(terminal, path);
            return THostile{{}, OpenReplay(path), Untouched};
        }) << open;

        // Refused before a byte is read; the replay loaded before stays.
        QTest::newRow("larger than the memory left") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/large.bat";
            WriteFile(path, Replay({}) + std::string(24u << 20, 'X'));
            return THostile{{path},
                            [path] {
                                TForm1* form = MakeForm();
                                OpenAndPlay(*form, DemoReplay);
                                Chosen = path;
                                TMemoryLimit limit(8u << 20);
                                form->R1->Click();
                                return limit.Active() ? form : nullptr;
                            },
                            DemoKept};
        }) << open;

        // Refused before anything is allocated or read, whatever the machine has left:
        // the figure is set.
        QTest::newRow("larger than the memory figure") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/figure.bat";
            WriteFile(path, Replay({}) + std::string(2u << 20, 'X'));
            return THostile{{path},
                            [path] {
                                TForm1* form = MakeForm();
                                OpenAndPlay(*form, DemoReplay);
                                Chosen = path;
                                TReadWatch watch(path);
                                {
                                    TMemoryFigure figure(1u << 20);
                                    form->R1->Click();
                                }
                                return watch.Watching && !watch.Read() ? form : nullptr;
                            },
                            DemoKept};
        }) << open;

        // The error box shows a name as it is, control bytes and all.
        QTest::newRow("a missing replay named with control bytes")
            << TMaker([](const std::string& dir) {
                   return THostile{{}, OpenReplay(dir + "/\x1b]0;t\x07\x1b[31m.bat"), Untouched};
               })
            << QString::fromStdString("/\x1b]0;t\x07\x1b[31m.bat " + OpenError);

        // A settings file that is no readable text file is passed over in silence.
        QTest::newRow("tlm.ini that is a folder") << TMaker([](const std::string& dir) {
            ::mkdir((dir + "/tlm.ini").c_str(), 0755);
            return THostile{{dir + "/tlm.ini"}, [dir] { return MakeFormIn(dir); }, DefaultFolder};
        }) << "ignored";
        QTest::newRow("tlm.ini that leads to a terminal")
            << TMaker([terminal](const std::string& dir) {
                   MakeLink(terminal, dir + "/tlm.ini");
                   return THostile{{}, [dir] { return MakeFormIn(dir); }, DefaultFolder};
               })
            << "ignored";
        QTest::newRow("tlm.ini without read permission") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/tlm.ini";
            WriteFile(path, "BaseDir=/srv/replays\n");
            ::chmod(path.c_str(), 0);
            return THostile{{path},
                            [dir] {
                                TUnprivileged nobody;
                                return MakeFormIn(dir);
                            },
                            DefaultFolder};
        }) << "ignored";
        // Read in pieces of 249 bytes: the value ends with the first piece.
        QTest::newRow("tlm.ini of 10 MB without a line feed") << TMaker([](const std::string& dir) {
            const std::string path = dir + "/tlm.ini";
            WriteFile(path, "BaseDir=/x" + std::string(10u << 20, 'a'));
            return THostile{{path},
                            [dir] { return MakeFormIn(dir); },
                            [](TForm1& f) {
                                QCOMPARE(f.OpenDialog1->InitialDir, "/x" + std::string(239, 'a'));
                            }};
        }) << "ignored";
        // The settings file is read no further than its first hole.
        QTest::newRow("tlm.ini of 64 GB of holes, the key after them")
            << TMaker([](const std::string& dir) {
                   const std::string path = dir + "/tlm.ini", key = "BaseDir=/far\n";
                   WriteSparse(path, "", off_t(64) << 30);
                   const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                   if (fd < 0 || ::pwrite(fd, key.data(), key.size(), off_t(64) << 30) !=
                                     static_cast<ssize_t>(key.size()))
                       qFatal("cannot write the key");
                   ::close(fd);
                   return THostile{{path}, [dir] { return MakeFormIn(dir); }, DefaultFolder};
               })
            << "ignored";

        // The window saves only regular files: whatever else is there is refused and
        // stays as it was, and no temporary file is left.
        const std::vector<std::tuple<const char*, const char*, const char*>> notFiles = {
            {"Save picture over a FIFO", "fifo", "SavePicture1"},
            {"GIF export over a FIFO", "fifo", "ExportGif1"},
            {"asciicast export over a FIFO", "fifo", "ExportCast1"},
            {"Save picture over a socket", "socket", "SavePicture1"},
            {"GIF export over a link to a terminal", "tty", "ExportGif1"},
        };
        for (const auto& [row, what, entry] : notFiles)
            QTest::newRow(row) << TMaker([=, what = std::string(what),
                                          entry = entry](const std::string& dir) {
                const std::string path = dir + "/" + what;
                if (what == "fifo")
                    MakeFifo(path);
                else if (what == "socket")
                    MakeSocket(path);
                else
                    MakeLink(terminal, path);
                return THostile{{path, terminal}, SaveTo(path, entry), [dir](TForm1&) {
                                    QCOMPARE(HiddenIn(dir), std::vector<std::string>{});
                                }};
            }) << QString::fromStdString(NotAFile);
        // The names of the window's own descriptors are no files to save either: with
        // a pipe of the test's on fd 1 for the case, nothing reaches it.
        for (const char* name : {"/dev/stdout", "/proc/self/fd/1"})
            QTest::newRow(qPrintable(QString("Save picture to %1").arg(name)))
                << TMaker([=](const std::string& dir) {
                       auto out = std::make_shared<TStdoutPipe>();
                       auto arrived = std::make_shared<std::string>();
                       return THostile{
                           {},
                           SaveTo(name, "SavePicture1",
                                  [=](bool before) {
                                      if (before)
                                          out->Take();
                                      else
                                          *arrived = out->Restore();
                                  }),
                           [=](TForm1&) {
                               QCOMPARE(Names(dir), std::vector<std::string>{});
                               QVERIFY2(
                                   arrived->empty(),
                                   qPrintable(QString("%1 bytes on fd 1").arg(arrived->size())));
                           }};
                   })
                << QString::fromStdString(NotAFile);
        // A link leads to the file it names, which a dangling one makes; a file replaced
        // keeps its mode, a new one has 0666 less the umask.
        QTest::newRow("Save picture through a dangling link") << TMaker([](const std::string& dir) {
            const std::string link = dir + "/shot.png";
            MakeLink("made.png", link);
            return THostile{
                {}, SaveTo(link, "SavePicture1"), [=](TForm1&) {
                    QCOMPARE(TypeAt(link), mode_t(S_IFLNK));
                    QVERIFY(!QImage(QString::fromStdString(dir + "/made.png")).isNull());
                    QCOMPARE(Names(dir), (std::vector<std::string>{"made.png", "shot.png"}));
                }};
        }) << "drawn";
        for (const mode_t mode : {0600, 0604})
            QTest::newRow(
                qPrintable(QString("Save picture over a file of mode 0%1").arg(mode, 0, 8)))
                << TMaker([mode](const std::string& dir) {
                       const std::string path = dir + "/secret.png";
                       WriteFile(path, "old");
                       ::chmod(path.c_str(), mode);
                       return THostile{{}, SaveTo(path, "SavePicture1"), [=](TForm1&) {
                                           QVERIFY(!QImage(QString::fromStdString(path)).isNull());
                                           QCOMPARE(ModeOf(path), mode);
                                       }};
                   })
                << "drawn";
        QTest::newRow("GIF export to a new file under umask 027")
            << TMaker([](const std::string& dir) {
                   const std::string path = dir + "/new.gif";
                   auto mask = std::make_shared<mode_t>(0);
                   return THostile{{},
                                   SaveTo(path, "ExportGif1",
                                          [mask](bool before) {
                                              if (before)
                                                  *mask = ::umask(027);
                                              else
                                                  ::umask(*mask);
                                          }),
                                   [=](TForm1&) {
                                       QVERIFY(ReadFile(path).rfind("GIF89a", 0) == 0);
                                       QCOMPARE(ModeOf(path), mode_t(0640));
                                   }};
               })
            << "drawn";
        // The window's files at the machine's limits: a file-size limit is an error in
        // the box and leaves nothing; a name as long as the folder takes is written.
        for (const char* entry : {"SavePicture1", "ExportGif1", "ExportCast1"})
            QTest::newRow(qPrintable(QString("%1 under a file-size limit").arg(entry)))
                << TMaker([=](const std::string& dir) {
                       auto soft = std::make_shared<rlim_t>(0);
                       return THostile{
                           {},
                           SaveTo(dir + "/out.bin", entry,
                                  [soft](bool before) {
                                      struct rlimit limit {};
                                      ::getrlimit(RLIMIT_FSIZE, &limit);
                                      if (before)
                                          *soft = std::exchange(limit.rlim_cur, 1024);
                                      else
                                          limit.rlim_cur = *soft;
                                      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                                          qFatal("cannot set the file-size limit");
                                  }),
                           [dir](TForm1&) { QCOMPARE(Names(dir), std::vector<std::string>{}); }};
                   })
                << "ファイルが大きすぎます";
        for (const char* entry : {"SavePicture1", "ExportGif1", "ExportCast1"})
            QTest::newRow(qPrintable(QString("%1 to a name of 255 bytes").arg(entry)))
                << TMaker([=](const std::string& dir) {
                       const std::string name = std::string(251, 'n') + ".out";
                       return THostile{{}, SaveTo(dir + "/" + name, entry), [=](TForm1&) {
                                           QCOMPARE(Names(dir), std::vector<std::string>{name});
                                           QVERIFY(ReadFile(dir + "/" + name).size() > 100);
                                       }};
                   })
                << "drawn";
    }
    void survives() {
        QFETCH(TMaker, make);
        QFETCH(QString, outcome);
        Survive(make, outcome);
    }

    void hundredMegabytesOnOneLine() {
        Survive(
            [](const std::string& dir) {
                std::string text;
                text.reserve(100u << 20);
                while (text.size() < (100u << 20))
                    text += "ECHO \x1b[5;3HA\x1b[33mB PAUSE ";
                const std::string path = dir + "/huge.bat";
                WriteFile(path, text);
                return THostile{{path}, OpenReplay(path), [size = text.size()](TForm1& f) {
                                    QCOMPARE(f.Lines->Count(), 1);
                                    QCOMPARE(f.Lines->Strings(0).size(), size);
                                    QCOMPARE(f.LineIndex, 25);
                                }};
            },
            QString::fromStdString(IndexError25));
    }

    // A lone lead byte or a lead byte with a trail that forms no character is one blank
    // cell; everything after it keeps its place.
    void loneLeadBytesAndInvalidTrailBytes() {
        Survive(
            [](const std::string& dir) {
                const std::string path = dir + "/sjis.bat";
                WriteFile(path, Replay({
                                    "ECHO \x1b[5;3HA\x81",  // lead at the line end
                                    "ECHO \x1b[6;3H\x81 B", // lead, invalid trail
                                    "ECHO \x1b[8;3H\xfd\xfe\xff"
                                    "D",                                   // bytes of no character
                                    "ECHO \x1b[10\x81;3HE",                // lead in a parameter
                                    "ECHO \x1b[7;3H\x82\x1b[33mC",         // lead before an escape
                                    "ECHO \x1b[3;44H\x1b[K\x81\x1b[32mOK", // side pane
                                    "ECHO \x1b[23;1H\x1b[K\x9f\x7f"
                                    "msg\xe0", // message pane
                                }));
                return THostile{{path}, OpenReplay(path), [](TForm1& f) {
                                    const QImage& map = PictureOf(*f.Image1);
                                    QVERIFY(Shows(map, Cell(8, 48), White));
                                    QVERIFY(AllPixels(map, Cell(16, 48), Black));
                                    QVERIFY(AllPixels(map, Cell(8, 64, 2), Black));
                                    QVERIFY(Shows(map, Cell(24, 64), White));
                                    QVERIFY(Shows(map, Cell(8, 80), Yellow));
                                    QVERIFY(AllPixels(map, Cell(8, 96, 3), Black));
                                    QVERIFY(Shows(map, Cell(32, 96), White));
                                    QVERIFY(Shows(map, Cell(8, 128), White));
                                    const QImage& side = PictureOf(*f.Image3);
                                    QVERIFY(AllPixels(side, Cell(0, 32), Black));
                                    QVERIFY(Shows(side, Cell(8, 32, 2), Green));
                                    const QImage& message = PictureOf(*f.Image4);
                                    QVERIFY(AllPixels(message, Cell(0, 0, 2), Black));
                                    QVERIFY(Shows(message, Cell(16, 0, 3), White));
                                    QVERIFY(AllPixels(message, Cell(40, 0), Black));
                                }};
            },
            "drawn");
    }

    // Auto stops at every other pause (the one after a pause is played as a line): half
    // a million rounds of event processing, then the end line.
    void aMillionPauseLines() {
        Survive(
            [](const std::string& dir) {
                std::string text;
                for (int i = 0; i < 25; ++i)
                    text += "REM\r\n";
                for (int i = 0; i < 1000000; ++i)
                    text += "PAUSE\r\n";
                text += "ECHO \x1b[23;1H\r\n";
                const std::string path = dir + "/pauses.bat";
                WriteFile(path, text);
                return THostile{
                    {path},
                    [path] {
                        TForm1* form = MakeForm();
                        Chosen = path;
                        form->R1->Click();
                        form->Button3->Click();
                        return form;
                    },
                    [](TForm1& f) {
                        QCOMPARE(f.Finished, 1);
                        QCOMPARE(f.LineIndex, 1000025);
                        QVERIFY(AllPixels(PictureOf(*f.Image1), QRect(0, 0, 321, 320), Black));
                    }};
            },
            "ignored");
    }

    // Parameters saturate at the limits of 32 bits: far-off text is clipped and unknown
    // colour codes change nothing (the yellow of the far-off "X" stays); the lines after
    // still draw.
    void parametersOf5000DigitsAndTwoToThe31() {
        Survive(
            [](const std::string& dir) {
                const std::string nines(5000, '9'), fours(5000, '4');
                const std::string path = dir + "/params.bat";
                WriteFile(path, Replay({
                                    "ECHO \x1b[" + nines + ";5HX",
                                    "ECHO \x1b[5;" + nines + "HX",
                                    "ECHO \x1b[-" + nines + ";-" + nines + "H\x1b[33mX",
                                    "ECHO \x1b[2147483648;2147483647HX",
                                    "ECHO \x1b[-2147483648;-2147483649H\x1b[33mX",
                                    "ECHO \x1b[2147483647;44H\x1b[KY",
                                    "ECHO \x1b[-2147483648;44H\x1b[KY",
                                    "ECHO \x1b[5;44H\x1b[" + fours + "mZ",
                                    "ECHO \x1b[6;3H\x1b[+2147483685;-2147483617;" + nines + "mW",
                                }));
                return THostile{{path}, OpenReplay(path), [](TForm1& f) {
                                    const QImage& map = PictureOf(*f.Image1);
                                    QVERIFY(Shows(map, Cell(8, 64), Yellow));
                                    QCOMPARE(ColorsIn(map, map.rect()).size(), std::size_t(2));
                                    QVERIFY(AllPixels(map, QRect(0, 0, 321, 64), Black));
                                    QVERIFY(AllPixels(map, QRect(0, 80, 321, 240), Black));
                                    const QImage& side = PictureOf(*f.Image3);
                                    QVERIFY(Shows(side, Cell(0, 64), Yellow));
                                    QVERIFY(AllPixels(side, QRect(0, 0, 305, 64), Black));
                                    QVERIFY(AllPixels(side, QRect(8, 64, 297, 273), Black));
                                    QCOMPARE(f.Renderer.State.Colors.ForeColor, clYellow);
                                }};
            },
            "drawn");
    }

    void tenMegabytesAfterASidePaneErase() {
        Survive(
            [](const std::string& dir) {
                const std::string path = dir + "/side.bat";
                WriteFile(path, Replay({std::string("ECHO ") + Escape + "[5;44H" + Escape + "[K" +
                                        std::string(10u << 20, 'X')}));
                return THostile{{path}, OpenReplay(path), [](TForm1& f) {
                                    const QImage& side = PictureOf(*f.Image3);
                                    // Every cell of the row shows an X, up to the edge.
                                    for (int x = 0; x + 8 <= 305; x += 8)
                                        QVERIFY(Shows(side, Cell(x, 64), White));
                                    QVERIFY(AllPixels(side, QRect(0, 0, 305, 64), Black));
                                    QVERIFY(AllPixels(side, QRect(0, 80, 305, 257), Black));
                                    QCOMPARE(f.SideColumn, std::int32_t(10u << 20));
                                }};
            },
            "drawn");
    }

    // CR alone ends a line as CR LF does: the demo plays the same.
    void crOnlyLineEnds() {
        Survive(
            [this](const std::string& dir) {
                std::string text = ReadFile(DemoReplay);
                text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
                const std::string path = dir + "/cr.bat";
                WriteFile(path, text);
                return THostile{{path}, PlayReplay(path), [this](TForm1& f) {
                                    QVERIFY(Capture(f) == Expected);
                                }};
            },
            "drawn");
    }

    void aReplayWithoutReadPermission() {
        Survive(
            [](const std::string& dir) {
                const std::string path = dir + "/locked.bat";
                WriteFile(path, ReadFile(DemoReplay));
                ::chmod(path.c_str(), 0);
                return THostile{{path},
                                [path] {
                                    TForm1* form = MakeForm();
                                    Chosen = path;
                                    TUnprivileged nobody;
                                    form->R1->Click();
                                    return form;
                                },
                                [path](TForm1& f) {
                                    Untouched(f);
                                    TUnprivileged nobody; // the file really is closed to it
                                    QVERIFY(::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) !=
                                            0);
                                }};
            },
            QString::fromStdString(OpenError));
    }

    // Restart reads again from disk; with the file gone the list stays empty and the
    // playback buttons do nothing until the next Open.
    void aReplayDeletedBetweenOpenAndRestart() {
        Survive(
            [](const std::string& dir) {
                const std::string path = dir + "/gone.bat";
                WriteFile(path, ReadFile(DemoReplay));
                return THostile{{},
                                [path] {
                                    TForm1* form = MakeForm();
                                    Chosen = path;
                                    form->R1->Click();
                                    form->Button1->Click();
                                    ::unlink(path.c_str());
                                    form->Button4->Click();
                                    return form;
                                },
                                [path](TForm1& f) {
                                    QCOMPARE(f.BatchFileName, path);
                                    NothingToPlay(f);
                                }};
            },
            QString::fromStdString(OpenError));
    }

    // A terminal put in the replay's place before Restart would wait for input forever:
    // it is refused as no file, and the list stays empty.
    void aTerminalSwappedInBeforeRestart() {
        const std::string terminal = Terminal.Path;
        Survive(
            [terminal](const std::string& dir) {
                const std::string path = dir + "/swapped.bat";
                WriteFile(path, ReadFile(DemoReplay));
                return THostile{{},
                                [path, terminal] {
                                    TForm1* form = MakeForm();
                                    Chosen = path;
                                    form->R1->Click();
                                    form->Button1->Click();
                                    if (::unlink(path.c_str()) != 0 ||
                                        ::symlink(terminal.c_str(), path.c_str()) != 0)
                                        return static_cast<TForm1*>(nullptr);
                                    form->Button4->Click();
                                    return form;
                                },
                                NothingToPlay};
            },
            QString::fromStdString(OpenError));
    }

    // Another program appends to the replay whenever Open reads from it: Open reads what
    // the file held when it was opened, no more.
    void aReplayThatGrowsWhileItIsRead() {
        Survive(
            [](const std::string& dir) {
                const std::string path = dir + "/growing.bat";
                // Long enough to take many reads; lines without an escape byte draw nothing.
                std::vector<std::string> lines;
                while (lines.size() < 2000000)
                    lines.push_back("REM padding " + std::to_string(lines.size()));
                const std::string text = Replay(lines);
                WriteFile(path, text);
                TStringList original;
                original.SetText(text);
                const int count = original.Count();
                return THostile{{},
                                [path] {
                                    TForm1* form = MakeForm();
                                    Chosen = path;
                                    TAppender appender(path);
                                    form->R1->Click();
                                    return appender.Appended() >= 0 ? form : nullptr;
                                },
                                [count](TForm1& f) {
                                    QCOMPARE(f.Lines->Count(), count);
                                    QCOMPARE(std::string(f.Lines->Strings(count - 1)),
                                             std::string("ECHO \x1b[23;1H"));
                                }};
            },
            "drawn");
    }

    // "tlm.ini" swapped between a file and a FIFO as fast as it goes while the form
    // starts up again and again for a bounded time: start-up never waits on the FIFO and
    // takes the folder or passes the file over.
    void tlmIniSwappedWithAFifo() {
        Survive(
            [](const std::string& dir) {
                const std::string file = dir + "/file.ini", fifo = dir + "/fifo.ini";
                WriteFile(file, "BaseDir=/srv/race\n");
                if (::mkfifo(fifo.c_str(), 0644) != 0 ||
                    ::symlink("file.ini", (dir + "/tlm.ini").c_str()) != 0)
                    qFatal("cannot make the settings files");
                return THostile{{file, fifo}, [dir, fifo] {
                                    TSwapper swapper(dir, fifo);
                                    TForm1* form = nullptr;
                                    const auto end =
                                        std::chrono::steady_clock::now() + std::chrono::seconds(1);
                                    while (std::chrono::steady_clock::now() < end) {
                                        form = MakeFormIn(dir);
                                        const std::string& folder = form->OpenDialog1->InitialDir;
                                        if (folder != "" && folder != "/srv/race")
                                            return static_cast<TForm1*>(nullptr);
                                        swapper.Progress();
                                    }
                                    return swapper.Stuck() ? nullptr : form;
                                }};
            },
            "ignored");
    }

    // The snapshot tool's outputs aimed at what is no plain new file: a device, a FIFO, a
    // terminal or a descriptor is written into as it is and never replaced; a folder, or
    // two outputs of one file, refused before anything runs; every failure told with its
    // reason; a regular file replaced only whole and keeping its mode. No temporary file
    // is ever left behind.
    void outputs_data() {
        QTest::addColumn<TOutputMaker>("make");
        TTerminal* const terminal = &Terminal;

        QTest::newRow("a FIFO with a reader") << TOutputMaker([](const std::string& dir) {
            const std::string fifo = dir + "/fifo", text = Reference(dir, "--text");
            MakeFifo(fifo);
            auto reader = std::make_shared<TFifoReader>(fifo, false);
            return TOutputCase{QStringList{"--text", "fifo"} + DemoStep, 0, "",
                               [=](const TToolRun&) {
                                   QCOMPARE(reader->Text(), text);
                                   QCOMPARE(TypeAt(fifo), mode_t(S_IFIFO));
                               },
                               reader};
        });
        QTest::newRow("a FIFO whose reader goes") << TOutputMaker([](const std::string& dir) {
            const std::string fifo = dir + "/fifo";
            MakeFifo(fifo);
            const std::string replay = WriteLongReplay(dir + "/long.bat");
            return TOutputCase{{"--trace", "fifo", Q("open=" + replay), "step"},
                               1,
                               "cannot write fifo: Broken pipe",
                               [=](const TToolRun&) { QCOMPARE(TypeAt(fifo), mode_t(S_IFIFO)); },
                               std::make_shared<TFifoReader>(fifo, true)};
        });
        QTest::newRow("a device that is always full") << TOutputMaker([](const std::string& dir) {
            const std::string full = dir + "/full";
            if (!MakeDeviceNode(full, 1, 7))
                return TOutputCase{{}, 0, "", {}, {}, {}, "no device nodes can be made here"};
            return TOutputCase{QStringList{"--text", "full"} + DemoStep, 1,
                               "cannot write full: No space left on device",
                               [=](const TToolRun&) { QCOMPARE(TypeAt(full), mode_t(S_IFCHR)); }};
        });
        QTest::newRow("a device that takes every byte") << TOutputMaker([](const std::string& dir) {
            const std::string null = dir + "/null";
            if (!MakeDeviceNode(null, 1, 3))
                return TOutputCase{{}, 0, "", {}, {}, {}, "no device nodes can be made here"};
            return TOutputCase{QStringList{"--png", "null"} + DemoStep, 0, "",
                               [=](const TToolRun&) { QCOMPARE(TypeAt(null), mode_t(S_IFCHR)); }};
        });
        QTest::newRow("a link to a terminal") << TOutputMaker([terminal](const std::string& dir) {
            const std::string text = Reference(dir, "--text");
            MakeLink(terminal->Path, dir + "/tty");
            terminal->Received();
            return TOutputCase{QStringList{"--text", "tty"} + DemoStep, 0, "",
                               [=](const TToolRun&) {
                                   QCOMPARE(WithoutCarriageReturns(terminal->Received()), text);
                                   QCOMPARE(TypeAt(dir + "/tty"), mode_t(S_IFLNK));
                                   QCOMPARE(TypeAt(terminal->Path), mode_t(S_IFCHR));
                               }};
        });
        // A socket on a name takes no open, as it takes none from a shell's redirection:
        // it is told, and stays.
        QTest::newRow("a socket on a name") << TOutputMaker([](const std::string& dir) {
            const std::string socket = dir + "/socket";
            MakeSocket(socket);
            return TOutputCase{
                QStringList{"--text", "socket"} + DemoStep, 1,
                "cannot write socket: No such device or address",
                [=](const TToolRun&) { QCOMPARE(TypeAt(socket), mode_t(S_IFSOCK)); }};
        });
        for (const char* name : {"/dev/stdout", "/proc/self/fd/1", "-"})
            QTest::newRow(qPrintable(QString("the text to %1, a pipe").arg(name)))
                << TOutputMaker([name](const std::string& dir) {
                       const std::string text = Reference(dir, "--text");
                       return TOutputCase{QStringList{"--text", name} + DemoStep, 0, "",
                                          [=](const TToolRun& run) { QCOMPARE(run.Out, text); }};
                   });
        for (const char* option : {"--png", "--gif", "--trace"})
            QTest::newRow(qPrintable(QString("%1 -").arg(option)))
                << TOutputMaker([option](const std::string& dir) {
                       const std::string bytes = Reference(dir, option);
                       return TOutputCase{QStringList{option, "-"} + DemoStep, 0, "",
                                          [=](const TToolRun& run) {
                                              QVERIFY(bytes.size() > 100);
                                              QVERIFY(run.Out == bytes);
                                          }};
                   });
        // A recording into a pipe goes as it is made: its header, first, cannot know the
        // whole time and leaves it out; the rest is the file's, byte for byte.
        QTest::newRow("--cast -") << TOutputMaker([](const std::string& dir) {
            const std::string bytes = Reference(dir, "--cast");
            return TOutputCase{
                QStringList{"--cast", "-"} + DemoStep, 0, "", [=](const TToolRun& run) {
                    const std::size_t fileEnd = bytes.find('\n');
                    const std::size_t pipeEnd = run.Out.find('\n');
                    QVERIFY(fileEnd != std::string::npos && pipeEnd != std::string::npos);
                    QVERIFY(run.Out.substr(pipeEnd) == bytes.substr(fileEnd));
                    std::optional<TJson> file = ParseStrictJson(bytes.substr(0, fileEnd));
                    const std::optional<TJson> pipe = ParseStrictJson(run.Out.substr(0, pipeEnd));
                    QVERIFY(file && pipe && file->Member("duration"));
                    QVERIFY(!pipe->Member("duration"));
                    auto& members = file->Members;
                    members.erase(std::remove_if(members.begin(), members.end(),
                                                 [](const auto& member) {
                                                     return member.first == "duration";
                                                 }),
                                  members.end());
                    QVERIFY(*file == *pipe);
                }};
        });
        // A note goes to standard error while an output is on standard output: the
        // picture stays whole.
        QTest::newRow("--png -, a note on the way") << TOutputMaker([](const std::string& dir) {
            const std::string png = Reference(dir, "--png");
            return TOutputCase{QStringList{"--png", "-"} + DemoStep + QStringList{"find=😀"}, 0,
                               "Shift-JIS で表せない文字があります",
                               [=](const TToolRun& run) { QVERIFY(run.Out == png); }};
        });

        // Refused before anything runs, and nothing changes.
        auto unchanged = [](const std::string& dir) {
            return [dir, before = Names(dir)](const TToolRun& run) {
                QCOMPARE(Names(dir), before);
                QCOMPARE(run.Out, std::string());
            };
        };
        QTest::newRow("a folder") << TOutputMaker([=](const std::string& dir) {
            ::mkdir((dir + "/d").c_str(), 0755);
            return TOutputCase{QStringList{"--png", "out.png", "--text", "d"} + DemoStep, 2,
                               "cannot write d: Is a directory", unchanged(dir)};
        });
        const std::vector<std::pair<const char*, QStringList>> sameFiles = {
            {"one name twice", {"--trace", "o.png", "--png", "o.png"}},
            {"a link and its file", {"--text", "l.txt", "--trace", "t.txt"}},
            {"a hard link and its file", {"--text", "h.txt", "--trace", "t.txt"}},
            {"two spellings of a new file", {"--text", "./n.txt", "--trace", "../case/n.txt"}},
            {"standard output twice", {"--text", "-", "--trace", "/dev/stdout"}},
        };
        for (const auto& [row, arguments] : sameFiles)
            QTest::newRow(qPrintable(QString("two outputs: ") + row))
                << TOutputMaker([=, arguments = arguments](const std::string& dir) {
                       WriteFile(dir + "/t.txt", "old");
                       MakeLink("t.txt", dir + "/l.txt");
                       if (::link((dir + "/t.txt").c_str(), (dir + "/h.txt").c_str()) != 0)
                           qFatal("cannot link");
                       return TOutputCase{arguments + DemoStep, 2, "are the same file",
                                          unchanged(dir)};
                   });
        QTest::newRow("an output and the marks saved") << TOutputMaker([=](const std::string& dir) {
            return TOutputCase{QStringList{"--text", "o.marks"} + DemoStep +
                                   QStringList{"bookmark=hi", "savemarks=o.marks"},
                               2, "are the same file", unchanged(dir)};
        });

        // Links lead to the file they name, which a dangling one makes.
        QTest::newRow("a dangling link") << TOutputMaker([](const std::string& dir) {
            const std::string text = Reference(dir, "--text");
            ::mkdir((dir + "/made").c_str(), 0755);
            MakeLink("made/new.txt", dir + "/dl");
            return TOutputCase{QStringList{"--text", "dl"} + DemoStep, 0, "", [=](const TToolRun&) {
                                   QCOMPARE(TypeAt(dir + "/dl"), mode_t(S_IFLNK));
                                   QCOMPARE(ReadFile(dir + "/made/new.txt"), text);
                                   QCOMPARE(Names(dir + "/made"),
                                            std::vector<std::string>{"new.txt"});
                               }};
        });
        // Each failure with its reason.
        const std::vector<std::tuple<const char*, const char*, const char*>> failures = {
            {"a dangling link into a missing folder", "dl", "No such file or directory"},
            {"a loop of links", "loop", "Too many levels of symbolic links"},
            {"a name under a file", "plain/x.txt", "Not a directory"},
            {"a missing folder", "gone/x.txt", "No such file or directory"},
        };
        for (const auto& [row, name, reason] : failures)
            QTest::newRow(row) << TOutputMaker(
                [=, name = name, reason = reason](const std::string& dir) {
                    MakeLink("gone/new.txt", dir + "/dl");
                    MakeLink("loop", dir + "/loop");
                    WriteFile(dir + "/plain", "plain");
                    return TOutputCase{QStringList{"--trace", "t.txt", "--text", name} + DemoStep,
                                       1, std::string("cannot write ") + name + ": " + reason,
                                       [=, same = unchanged(dir)](const TToolRun& run) {
                                           same(run);
                                           QCOMPARE(TypeAt(dir + "/gone"), mode_t(0));
                                       }};
                });
        // A file whose folder does not exist names that folder, whichever output it is.
        for (const char* option : {"--text", "--png", "--gif", "--cast", "--trace"})
            QTest::newRow(qPrintable(QString("%1 into a missing folder").arg(option)))
                << TOutputMaker([=](const std::string& dir) {
                       const std::string name =
                           std::string("gone/deeper/x") + (option == QString("--png")    ? ".png"
                                                           : option == QString("--gif")  ? ".gif"
                                                           : option == QString("--cast") ? ".cast"
                                                                                         : ".txt");
                       return TOutputCase{QStringList{option, Q(name)} + DemoStep, 1,
                                          "cannot write " + name +
                                              ": No such file or directory (the folder "
                                              "gone/deeper does not exist)",
                                          unchanged(dir)};
                   });
        QTest::newRow("a dangling link into a missing folder, named")
            << TOutputMaker([=](const std::string& dir) {
                   MakeLink("gone/new.txt", dir + "/dl");
                   return TOutputCase{QStringList{"--text", "dl"} + DemoStep, 1,
                                      "cannot write dl: No such file or directory (the folder "
                                      "./gone does not exist)",
                                      unchanged(dir)};
               });
        // As "nobody" when the tests run as root.
        const auto asNobody = [] {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
        };
        QTest::newRow("a folder closed to the user") << TOutputMaker([=](const std::string& dir) {
            ::mkdir((dir + "/locked").c_str(), 0555);
            if (const std::string why = WhyNotAsOtherUser(); !why.empty())
                return TOutputCase{{}, 0, "", {}, {}, {}, why};
            return TOutputCase{QStringList{"--text", "locked/x.txt"} + DemoStep,
                               1,
                               "cannot write locked/x.txt: Permission denied",
                               [=, same = unchanged(dir)](const TToolRun& run) {
                                   QCOMPARE(Names(dir + "/locked"), std::vector<std::string>{});
                                   same(run);
                               },
                               {},
                               asNobody};
        });
        // A file open to all in a folder closed to the user: the folder is what refuses.
        QTest::newRow("a writable file in a folder closed to the user")
            << TOutputMaker([=](const std::string& dir) {
                   ::mkdir((dir + "/locked").c_str(), 0755);
                   WriteFile(dir + "/locked/x.txt", "old");
                   ::chmod((dir + "/locked/x.txt").c_str(), 0666);
                   ::chmod((dir + "/locked").c_str(), 0555);
                   if (const std::string why = WhyNotAsOtherUser(); !why.empty())
                       return TOutputCase{{}, 0, "", {}, {}, {}, why};
                   return TOutputCase{
                       QStringList{"--text", "locked/x.txt"} + DemoStep,
                       1,
                       "cannot write locked/x.txt: Permission denied (the folder "
                       "locked does not let the file be made)",
                       [=](const TToolRun&) { QCOMPARE(ReadFile(dir + "/locked/x.txt"), "old"); },
                       {},
                       asNobody};
               });
        // Another user's FIFO in a folder open to all is neither written nor replaced.
        QTest::newRow("root's FIFO in a folder open to all")
            << TOutputMaker([=](const std::string& dir) {
                   const std::string open = dir + "/open", fifo = open + "/fifo";
                   ::mkdir(open.c_str(), 0777);
                   ::chmod(open.c_str(), 01777);
                   MakeFifo(fifo);
                   const bool root = ::geteuid() == 0;
                   if (!root)
                       return TOutputCase{
                           {}, 0, "", {}, {}, {}, "the FIFO of another user needs root"};
                   if (const std::string why = WhyNotAsOtherUser(); !why.empty())
                       return TOutputCase{{}, 0, "", {}, {}, {}, why};
                   return TOutputCase{QStringList{"--text", "open/fifo"} + DemoStep,
                                      1,
                                      "cannot write open/fifo: Permission denied",
                                      [=, same = unchanged(dir)](const TToolRun& run) {
                                          QCOMPARE(Names(open), std::vector<std::string>{"fifo"});
                                          QCOMPARE(TypeAt(fifo), mode_t(S_IFIFO));
                                          same(run);
                                      },
                                      {},
                                      asNobody};
               });

        // A regular file replaced keeps its mode; a new one has 0666 less the umask.
        for (const mode_t mode : {0600, 0604})
            QTest::newRow(qPrintable(QString("a file of mode 0%1").arg(mode, 0, 8)))
                << TOutputMaker([mode](const std::string& dir) {
                       const std::string path = dir + "/secret.txt",
                                         text = Reference(dir, "--text");
                       WriteFile(path, "old");
                       ::chmod(path.c_str(), mode);
                       return TOutputCase{QStringList{"--text", "secret.txt"} + DemoStep, 0, "",
                                          [=](const TToolRun&) {
                                              QCOMPARE(ReadFile(path), text);
                                              QCOMPARE(ModeOf(path), mode);
                                          }};
                   });
        QTest::newRow("a new file under umask 027") << TOutputMaker([](const std::string& dir) {
            const std::string path = dir + "/new.png";
            return TOutputCase{QStringList{"--png", "new.png"} + DemoStep,
                               0,
                               "",
                               [=](const TToolRun&) { QCOMPARE(ModeOf(path), mode_t(0640)); },
                               {},
                               [] { ::umask(027); }};
        });
        // One output that cannot be written leaves none: the text goes to a pipe whose
        // reader is gone before the tool starts (as a full device would, every time), and
        // the picture, complete by then, is not renamed either.
        QTest::newRow("a picture and a text whose write fails") << TOutputMaker(
            [=](const std::string& dir) {
                return TOutputCase{QStringList{"--png", "a.png", "--text", "/dev/fd/3"} + DemoStep,
                                   1,
                                   "cannot write /dev/fd/3: Broken pipe",
                                   unchanged(dir),
                                   {},
                                   [] {
                                       int ends[2];
                                       if (::pipe(ends) != 0)
                                           ::_exit(99);
                                       if (ends[1] != 3 && ::dup2(ends[1], 3) != 3)
                                           ::_exit(99);
                                       if (ends[0] != 3)
                                           ::close(ends[0]);
                                       if (ends[1] != 3)
                                           ::close(ends[1]);
                                   }};
            });
        // Started without standard error, the tool has /dev/null there, so nothing it opens
        // takes number 2 and gets its errors: seen from outside while its trace waits (more
        // than a pipe holds, so that the tool cannot have ended by then).
        QTest::newRow("standard error closed at the start")
            << TOutputMaker([=](const std::string& dir) {
                   const std::string fifo = dir + "/fifo";
                   MakeFifo(fifo);
                   const std::string replay = WriteLongReplay(dir + "/long.bat");
                   auto error = std::make_shared<std::string>();
                   auto reader = std::make_shared<TFifoReader>(fifo, false, [=] {
                       *error = LinkOf("/proc/" + std::to_string(WriterOf(fifo)) + "/fd/2");
                   });
                   return TOutputCase{
                       {"--text", "out.txt", "--trace", "fifo", Q("open=" + replay), "step"},
                       0,
                       "",
                       [=](const TToolRun&) { QCOMPARE(*error, std::string("/dev/null")); },
                       reader,
                       [] { ::close(STDERR_FILENO); }};
               });
        // At the machine's limits, each in the tool's own process: a limit on file size
        // fails the write with its reason; a name as long as the folder takes is written
        // whatever its output; a folder moved mid-run keeps no temporary file, and takes
        // the file when the run succeeds; without threads the tool says so.
        QTest::newRow("a file-size limit") << TOutputMaker([=](const std::string& dir) {
            return TOutputCase{{"--cast", "a.cast", Q("open=" + DemoReplay), "auto"},
                               1,
                               "cannot write a.cast: File too large",
                               unchanged(dir),
                               {},
                               [] {
                                   const struct rlimit limit = {4096, 4096};
                                   if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                                       ::_exit(99);
                               }};
        });
        for (const char* option : {"--text", "--png", "--gif", "--cast", "--trace"})
            QTest::newRow(qPrintable(QString("%1 to a name of 255 bytes").arg(option)))
                << TOutputMaker([=](const std::string& dir) {
                       const std::string ending = option == QString("--png")    ? ".png"
                                                  : option == QString("--gif")  ? ".gif"
                                                  : option == QString("--cast") ? ".cast"
                                                                                : ".txt";
                       const std::string name = std::string(255 - ending.size(), 'n') + ending;
                       const std::string bytes = Reference(dir, option);
                       return TOutputCase{QStringList{option, Q(name)} + DemoStep, 0, "",
                                          [=](const TToolRun&) {
                                              QCOMPARE(Names(dir), std::vector<std::string>{name});
                                              QVERIFY(ReadFile(dir + "/" + name) == bytes);
                                          }};
                   });
        for (const bool fails : {false, true})
            QTest::newRow(fails ? "a folder moved mid-run, the run failing"
                                : "a folder moved mid-run")
                << TOutputMaker([=](const std::string& dir) {
                       const std::string fifo = dir + "/fifo", out = dir + "/out";
                       const std::string moved = dir + "/moved";
                       MakeFifo(fifo);
                       ::mkdir(out.c_str(), 0755);
                       const std::string replay = WriteLongReplay(dir + "/long.bat");
                       auto reader = std::make_shared<TFifoReader>(fifo, fails, [=] {
                           if (::rename(out.c_str(), moved.c_str()) != 0)
                               qFatal("cannot move the folder");
                       });
                       return TOutputCase{
                           {"--png", "out/shot.png", "--trace", "fifo", Q("open=" + replay),
                            "step"},
                           fails ? 1 : 0,
                           fails ? "cannot write fifo: Broken pipe" : "",
                           [=](const TToolRun&) {
                               QCOMPARE(TypeAt(out), mode_t(0));
                               QCOMPARE(Names(moved), fails ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"shot.png"});
                           },
                           reader};
                   });
        // A user of its own with a limit of one process: that process has no room for a
        // thread.
        QTest::newRow("no thread can be started") << TOutputMaker([=](const std::string& dir) {
            const uid_t user = 3000000000u + static_cast<uid_t>(::getpid());
            if (::geteuid() != 0)
                return TOutputCase{{}, 0, "", {}, {}, {}, "a user of its own needs root"};
            if (const std::string why = WhyNotAsOtherUser(); !why.empty())
                return TOutputCase{{}, 0, "", {}, {}, {}, why};
            return TOutputCase{QStringList{"--text", "out.txt"} + DemoStep,
                               1,
                               "tallowmere-snap: cannot start a thread",
                               unchanged(dir),
                               {},
                               [user] {
                                   const struct rlimit limit = {1, 1};
                                   if (::setrlimit(RLIMIT_NPROC, &limit) != 0 ||
                                       ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 ||
                                       ::setuid(user) != 0)
                                       ::_exit(99);
                               }};
        });
        // Started without standard output: "-" is refused with the reason, and nothing
        // the tool opened in its place (Qt's own descriptors) gets the bytes; a file and
        // a note are written as ever, the help is not.
        const auto closedOut = [] { ::close(STDOUT_FILENO); };
        for (const char* option : {"--text", "--png", "--cast", "--trace"})
            QTest::newRow(qPrintable(QString("%1 - with standard output closed").arg(option)))
                << TOutputMaker([=](const std::string& dir) {
                       return TOutputCase{QStringList{option, "-"} + DemoStep,
                                          1,
                                          "cannot write -: Bad file descriptor",
                                          unchanged(dir),
                                          {},
                                          closedOut};
                   });
        QTest::newRow("a file with standard output closed") << TOutputMaker(
            [=](const std::string& dir) {
                const std::string text = Reference(dir, "--text");
                return TOutputCase{
                    QStringList{"--text", "out.txt"} + DemoStep + QStringList{"find=no such text"},
                    4,
                    "",
                    [=](const TToolRun&) {
                                          QCOMPARE(ReadFile(dir + "/out.txt"), text); },
                    {},
                    closedOut};
            });
        // A descriptor named that the tool was started without is refused as closed,
        // whether the tool has one of that number of its own by then (Qt's, or one a
        // thread of its holds for a moment) or none; one it was given is written into.
        const auto onlyStandard = [] {
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
        };
        for (const char* name : {"/dev/fd/3", "/proc/self/fd/3", "/dev/fd/900"})
            QTest::newRow(qPrintable(QString("%1 the tool was started without").arg(name)))
                << TOutputMaker([=](const std::string& dir) {
                       return TOutputCase{QStringList{"--text", name} + DemoStep,
                                          1,
                                          std::string("cannot write ") + name +
                                              ": Bad file descriptor",
                                          unchanged(dir),
                                          {},
                                          onlyStandard};
                   });
        QTest::newRow("/dev/fd/3 given to the tool") << TOutputMaker([=](const std::string& dir) {
            const std::string text = Reference(dir, "--text"), path = dir + "/three.txt";
            return TOutputCase{QStringList{"--text", "/dev/fd/3"} + DemoStep,
                               0,
                               "",
                               [=](const TToolRun&) { QCOMPARE(ReadFile(path), text); },
                               {},
                               [=] {
                                   onlyStandard();
                                   const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
                                   if (fd != 3)
                                       ::_exit(99);
                               }};
        });
        QTest::newRow("--help with standard output closed")
            << TOutputMaker([=](const std::string& dir) {
                   return TOutputCase{
                       {"--help"},     1,  "tallowmere-snap: cannot write to standard output",
                       unchanged(dir), {}, closedOut};
               });
        QTest::newRow("--version") << TOutputMaker([](const std::string&) {
            return TOutputCase{{"--version"}, 0, "", [](const TToolRun& run) {
                                   QCOMPARE(run.Out, std::string("tallowmere-snap 0.50\n"));
                               }};
        });
    }
    void outputs() { Output(false); }
    // Without unnamed files, as on a file system that cannot make them, each case ends as
    // it does with them: the temporaries are hidden names, and none is left.
    void outputsWithoutUnnamedFiles_data() { outputs_data(); }
    void outputsWithoutUnnamedFiles() { Output(true); }
    // Standard output a socket (as under a service manager): its names lead to it.
    void outputToASocketOnStandardOutput_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"-", "/dev/stdout", "/proc/self/fd/1"})
            QTest::newRow(name) << QString(name);
    }
    void outputToASocketOnStandardOutput() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString();
        const std::string text = Reference(folder, "--text");
        int ends[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
        const int out = ends[1];
        const TToolRun run = RunSnap(folder, QStringList{"--text", name} + DemoStep, [out] {
            if (::dup2(out, STDOUT_FILENO) < 0)
                ::_exit(99);
        });
        ::close(ends[1]);
        std::string received;
        char buffer[4096];
        for (ssize_t got; (got = ::recv(ends[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));
        ::close(ends[0]);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        QCOMPARE(run.Err, std::string());
        QCOMPARE(received, text);
        QCOMPARE(Names(folder), std::vector<std::string>{});
    }

    // Interrupted while it writes (its trace stuck on a FIFO nobody reads), the tool
    // removes its temporary files and ends with 128 + the signal; the FIFO stays.
    // Without unnamed files (a file system that cannot make them), the hidden ones go.
    void interruptedRun_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("refuseUnnamed");
        for (const bool refuse : {false, true})
            for (const auto& [name, signal] : {std::pair<const char*, int>{"SIGINT", SIGINT},
                                               {"SIGTERM", SIGTERM},
                                               {"SIGHUP", SIGHUP}})
                QTest::newRow(qPrintable(QString(name) + (refuse ? ", without unnamed files" : "")))
                    << signal << refuse;
    }
    void interruptedRun() {
        QFETCH(int, signal);
        QFETCH(bool, refuseUnnamed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString();
        const std::string fifo = folder + "/fifo", replay = WriteLongReplay(folder + "/long.bat");
        MakeFifo(fifo);
        WriteFile(folder + "/shot.png", "old");
        // Held open and never read: the pipe fills and the tool waits on it mid-run.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        if (refuseUnnamed)
            tool.setChildProcessModifier([] {
                if (!RefuseUnnamedFiles())
                    ::_exit(98);
            });
        tool.start(TLM_SNAP, {"--png", "shot.png", "--text", "screen.txt", "--trace", "fifo",
                              Q("open=" + replay), "step"});
        QVERIFY(tool.waitForStarted());
        int queued = 0;
        const pid_t pid = static_cast<pid_t>(tool.processId());
        QTRY_VERIFY_WITH_TIMEOUT(TemporariesOf(pid, folder) == 2 &&
                                     ::ioctl(reader, FIONREAD, &queued) == 0 && queued > 0,
                                 60000);
        QCOMPARE(tool.state(), QProcess::Running);
        // Unnamed, they stand in no folder; else they are hidden names in it.
        QCOMPARE(HiddenIn(folder).size(), std::size_t(refuseUnnamed ? 2 : 0));
        QVERIFY(::kill(static_cast<pid_t>(tool.processId()), signal) == 0);
        QVERIFY(tool.waitForFinished(60000));
        ::close(reader);
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 128 + signal);
        QCOMPARE(Names(folder), (std::vector<std::string>{"fifo", "long.bat", "shot.png"}));
        QCOMPARE(ReadFile(folder + "/shot.png"), std::string("old"));
        QCOMPARE(TypeAt(fifo), mode_t(S_IFIFO));
    }

    // A file is durable before it takes its name: the temporary's fsync comes before the
    // rename, as strace sees the tool's calls (where strace is installed and may trace).
    void fsyncBeforeRename() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("no strace here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString(), log = folder + "/calls";
        const TToolRun run =
            RunSnap(folder,
                    // LeakSanitizer's own tracing cannot run under strace's.
                    QStringList{"-f", "-qq", "-o", Q(log), "-e",
                                "trace=fsync,linkat,rename,renameat,renameat2", "-E",
                                "ASAN_OPTIONS=detect_leaks=0", TLM_SNAP, "--text", "out.txt"} +
                        DemoStep,
                    {}, strace);
        QVERIFY(run.Finished);
        if (run.Status != 0 && ReadFile(log).empty())
            QSKIP("strace cannot trace here");
        QCOMPARE(run.Status, 0);
        const std::string calls = ReadFile(log);
        const std::size_t rename = calls.find("\"out.txt\"");
        QVERIFY2(rename != std::string::npos, calls.c_str());
        const std::size_t sync = calls.rfind("fsync(", rename);
        QVERIFY2(sync != std::string::npos, calls.c_str());
        // An unnamed temporary is linked by its descriptor first: the one synced.
        const std::size_t link = calls.rfind("linkat(AT_FDCWD, \"/proc/self/fd/", rename);
        if (link != std::string::npos) {
            const std::size_t number = link + std::strlen("linkat(AT_FDCWD, \"/proc/self/fd/");
            const std::string fd = calls.substr(number, calls.find('"', number) - number);
            QVERIFY2(calls.rfind("fsync(" + fd + ")", link) != std::string::npos, calls.c_str());
        }
    }

    // A file system that fills up while the trace is written: the reason is told, and
    // neither the trace nor its temporary file is left on it. The small file system is
    // mounted in a namespace of the tool's own, gone with it.
    void aFileSystemThatFills() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString(), small = folder + "/small";
        const std::string replay = WriteLongReplay(folder + "/long.bat");
        QVERIFY(::mkdir(small.c_str(), 0755) == 0);
        const std::string mountPoint = small;
        const TToolRun run = RunSnap(
            folder,
            {"-c", "\"$0\" --trace \"$1/trace.txt\" \"open=$2\" step; s=$?; ls -A \"$1\"; exit $s",
             TLM_SNAP, Q(small), Q(replay)},
            [mountPoint] {
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
                    ::_exit(77);
            },
            "/bin/sh");
        QVERIFY(run.Finished);
        if (run.Status == 77)
            QSKIP("no file system can be mounted here");
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.find("cannot write " + small + "/trace.txt: No space left on device") !=
                     std::string::npos,
                 run.Err.c_str());
        QCOMPARE(run.Out, std::string()); // nothing left on the small file system
        QCOMPARE(Names(small), std::vector<std::string>{});
    }
};

QTEST_MAIN(HostileTest)
#include "test_hostile.moc"
