// Showing changes at most once a display frame, for the controls of gui/.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QWidget;

// Shows what changed at most once a display frame, on the clock all gates share: what
// changed during a frame is shown together at its end, one repaint of the window, however
// many panes and labels Auto touched in it.
class TFrameGate : public QObject {
  public:
    TFrameGate(QWidget* owner, std::function<void()> show);
    ~TFrameGate() override;

    // Asked at every draw of Auto: a change already waiting costs nothing more.
    void Changed(bool atOnce) {
        if (!Waiting)
            Wait(atOnce);
    }
    // Shows a change still waiting for its frame now.
    void Flush();
    void Fire();

  private:
    void Wait(bool atOnce);
    qint64 FrameMs() const;

    // A change waits for the clock.
    bool Waiting = false;

    QWidget* Owner;
    std::function<void()> Show;
    QElapsedTimer Since; // since this gate was last shown
};
