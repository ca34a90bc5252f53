// Shared pieces of the tests: a fresh main form, a canvas that records, the trace.
#pragma once

#include "app/Unit1.h"
#include "gui/Canvas.h"
#include "gui/QtAccess.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Deletes any earlier form and creates a new main form (Form1), as at start-up.
TForm1* MakeForm();

// The trace of building the main form: disabled buttons, the pane reset, the legend and
// the captions, in that order.
extern const std::vector<std::string> StartUpTrace;

// A canvas that draws nothing and records every call.
class TRecordingCanvas : public TCanvas {
  public:
    explicit TRecordingCanvas(std::string name = "canvas", int width = 640, int height = 400)
        : Name(std::move(name)), Width(width), Height(height) {}
    TRect ClipRect() const override { return {0, 0, Width, Height}; }
    void FillRect(const TRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;

    // "text NAME X Y #fore #back HEX" and "fill NAME L T R B #brush", as in the trace.
    std::vector<std::string> Calls;
    std::string Name;
    int Width, Height;
};

// Collects the trace while it lives.
class TTraceLog {
  public:
    TTraceLog();
    ~TTraceLog();
    TTraceLog(const TTraceLog&) = delete;
    TTraceLog& operator=(const TTraceLog&) = delete;
    std::vector<std::string> Lines;
    // The lines that start with the prefix.
    std::vector<std::string> With(const std::string& prefix) const;
};

// Errors that would be shown, collected instead of the modal box while it lives.
class TErrorLog {
  public:
    TErrorLog();
    ~TErrorLog();
    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;
    std::vector<std::string> Messages;
};

// The set of distinct colours in a rectangle of an image.
std::vector<QRgb> ColorsIn(const QImage& image, const QRect& rect);
// True when every pixel of the rectangle has the colour.
bool AllPixels(const QImage& image, const QRect& rect, QRgb color);

// A file in a fresh temporary folder that lives for the test program's run.
std::string TempFile(const std::string& name, const std::string& bytes);
std::string TempDir();

// Runs check as a user who cannot read path: directly when not root, and as root in a
// child that gave root up (root reads any file). Nothing when the machine does not let
// root give up its rights or the file stays readable.
std::optional<bool> AsUnprivileged(const std::string& path, const std::function<bool()>& check);

// Runs open; the first modal dialog of type Dialog it shows is handed to check, then
// closed (rejected) unless check closed it. A dialog still open after 10 s is closed, so
// no test can hang on one. True when such a dialog was seen.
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
    guard.start(10000);
    open();
    return seen;
}
