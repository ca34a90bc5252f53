// Shared pieces of the QtTest programs: a fresh main form, the trace and the errors, and
// a user without root's rights; the Qt-free pieces (the recording canvas and view, files
// and fixtures) come with it.
#pragma once

#include "app/Unit1.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "support/Recording.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Deletes any earlier form and creates a new main form (Form1), as at start-up. An error
// that no TErrorLog expects fails the running test at once instead of opening the modal
// box.
TForm1* MakeForm();
// Opens the replay as the user does: File > Open with the path answered in its dialog.
void OpenFile(TForm1* form, const std::string& path);
// Shows the window and makes it the active one, as keys pressed at it need; false when it
// has not become active in time.
bool ShowActive(TForm1* form);
// A fresh form through what `open=REPLAY step auto` does in tallowmere-snap, taken where
// the tool takes its frames: at start-up, after each action and at each pause of Auto.
void TakeOpenStepAuto(const std::string& replay, const std::function<void(TForm1&)>& take);

// The trace of building the main form: disabled buttons, the pane reset, the legend and
// the captions, in that order.
extern const std::vector<std::string> StartUpTrace;

// Collects the trace while it lives.
class TTraceLog {
  public:
    TTraceLog();
    std::vector<std::string> Lines;
    // The lines that start with the prefix.
    std::vector<std::string> With(const std::string& prefix) const;

  private:
    THookScope Hooks;
};

// Errors that would be shown, collected instead of the modal box while it lives.
class TErrorLog {
  public:
    TErrorLog();
    std::vector<std::string> Messages;

  private:
    THookScope Hooks;
};

// The set of distinct colours in a rectangle of an image.
std::vector<QRgb> ColorsIn(const QImage& image, const QRect& rect);
// True when every pixel of the rectangle has the colour.
bool AllPixels(const QImage& image, const QRect& rect, QRgb color);

// A program's run: whether it ended by itself in time, its exit status (-1 when it did
// not exit), and what it wrote.
struct TProgramRun {
    bool Finished = false;
    int Status = -1;
    std::string Out, Err;
};
// Runs the program in the folder and waits for it, killing it after timeoutMs. inChild
// runs in the program's process right before it starts (a descriptor put in standard
// output's place, a umask, a user): only calls that are safe after a fork.
TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const std::string& folder, const std::function<void()>& inChild = {},
                       int timeoutMs = 120000);

// While it lives, the process acts as the unprivileged user "nobody" when it runs as
// root (root opens any file), and as itself otherwise.
class TUnprivileged {
  public:
    TUnprivileged();
    ~TUnprivileged();
    TUnprivileged(const TUnprivileged&) = delete;
    TUnprivileged& operator=(const TUnprivileged&) = delete;
    // False when root could not give up its rights: a test then has nothing to show.
    bool Active() const { return Switched || !WasRoot; }

  private:
    bool WasRoot;
    bool Switched = false;
};

// Runs check as a user who cannot read path. Nothing when the machine does not let root
// give up its rights or the file stays readable to that user.
std::optional<bool> AsUnprivileged(const std::string& path, const std::function<bool()>& check);

// A pseudo-terminal while it lives: Path names its terminal side, which a program must
// never read (a terminal waits for input forever). Here its reads end at once.
class TTerminal {
  public:
    TTerminal() = default;
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;
    bool Open();
    // What was written to the terminal side since the last call.
    std::string Received();
    std::string Path;

  private:
    int Master = -1;
};

// While it lives, the process's data limit (RLIMIT_DATA) leaves it only headroom bytes
// beyond what it holds now.
class TMemoryLimit {
  public:
    explicit TMemoryLimit(std::size_t headroom);
    ~TMemoryLimit();
    TMemoryLimit(const TMemoryLimit&) = delete;
    TMemoryLimit& operator=(const TMemoryLimit&) = delete;
    bool Active() const { return Set; }

  private:
    unsigned long long Soft = 0, Hard = 0;
    bool Set = false;
};

// How long a test waits for what a quiet machine does at once (a window shown, a folder
// listed, a program started or ended) before it calls it missing. Only a failing test
// waits that long, so it is set for a loaded machine running the sanitizer build.
constexpr int PatienceMs = 30000;
// A guard that ends a dialog or an event loop left running fires later still, so that a
// wait that ran out is what the failure reports.
constexpr int GuardMs = 2 * PatienceMs;

// Runs open; the first modal dialog of type Dialog it shows is handed to check, then
// closed (rejected) unless check closed it. A dialog still open after GuardMs is closed,
// so no test can hang on one. True when such a dialog was seen.
template <class Dialog>
bool WithModal(const std::function<void()>& open, const std::function<void(Dialog*)>& check) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            seen = true;
            poll.stop();
            check(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(GuardMs);
    open();
    return seen;
}

// Asks the program to end (SIGTERM), and kills it when it has not within PatienceMs.
void EndProgram(QProcess& process);

// What a program prints to its end, run on the display the environment names.
QString Output(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);

// A display of its own while it lives: Xvfb with one screen of the size, and openbox
// once it has taken the screen. Display is empty, and Why says why, when Xvfb, openbox,
// xprop or xwininfo is missing or no display could be had. Environment is the system's
// with DISPLAY set and Qt on the xcb platform.
class TManagedDisplay {
  public:
    explicit TManagedDisplay(QSize screen);
    ~TManagedDisplay();
    TManagedDisplay(const TManagedDisplay&) = delete;
    TManagedDisplay& operator=(const TManagedDisplay&) = delete;
    QString Display, Why;
    // The tools are not installed: a test skips rather than fails.
    bool Missing = false;
    QProcessEnvironment Environment;
    // The tools' paths.
    QString WindowInfo, Property;

  private:
    QProcess Server, Manager;
};
