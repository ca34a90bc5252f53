#include "gui/FrameGate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// The one clock of every gate: what changed during a frame is shown together at its end,
// one repaint of the window, however many panes and labels Auto touched in it.
class TFrameClock : public QObject {
  public:
    // Made with the application and gone with it.
    static TFrameClock* Instance() {
        static QPointer<TFrameClock> clock;
        if (!clock && QCoreApplication::instance())
            clock = new TFrameClock(QCoreApplication::instance());
        return clock;
    }

    // A gate quiet for a frame is shown at once when it asks so (a pane's at the next
    // turn of the event loop, so that a command's draws make one repaint); one due later
    // waits, and whatever waits is shown together when the first of them is due.
    void Ask(TFrameGate* gate, bool atOnce, qint64 left);
    void Drop(TFrameGate* gate) {
        Pending.erase(std::remove(Pending.begin(), Pending.end(), gate), Pending.end());
        Firing.erase(std::remove(Firing.begin(), Firing.end(), gate), Firing.end());
        if (Pending.empty())
            Timer.stop();
    }

  private:
    explicit TFrameClock(QObject* parent) : QObject(parent) {
        Timer.setSingleShot(true);
        QObject::connect(&Timer, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Tick();

    // Waiting for the frame's end, and being shown at it: a gate that goes meanwhile
    // leaves both.
    std::vector<TFrameGate*> Pending, Firing;
    QTimer Timer;
};

void TFrameClock::Ask(TFrameGate* gate, bool atOnce, qint64 left) {
    if (left <= 0 && atOnce) {
        // Only the gate that asks: the others keep to the turn or the frame they wait for.
        gate->Fire();
        return;
    }
    Pending.push_back(gate);
    const int due = static_cast<int>(std::max<qint64>(left, 0));
    if (!Timer.isActive() || Timer.remainingTime() > due)
        Timer.start(due);
}

void TFrameClock::Tick() {
    Timer.stop();
    // A gate shown may ask again, for the next frame.
    Firing.insert(Firing.end(), Pending.begin(), Pending.end());
    Pending.clear();
    while (!Firing.empty()) {
        TFrameGate* const gate = Firing.back();
        Firing.pop_back();
        gate->Fire();
    }
}

} // namespace

TFrameGate::TFrameGate(QWidget* owner, std::function<void()> show)
    : QObject(owner), Owner(owner), Show(std::move(show)) {
    Since.start();
}

TFrameGate::~TFrameGate() {
    if (Waiting)
        if (TFrameClock* clock = TFrameClock::Instance())
            clock->Drop(this);
}

void TFrameGate::Wait(bool atOnce) {
    TFrameClock* clock = TFrameClock::Instance();
    if (!clock) {
        Show();
        return;
    }
    Waiting = true;
    clock->Ask(this, atOnce, FrameMs() - Since.elapsed());
}

void TFrameGate::Flush() {
    if (!Waiting)
        return;
    if (TFrameClock* clock = TFrameClock::Instance())
        clock->Drop(this);
    Fire();
}

void TFrameGate::Fire() {
    Waiting = false;
    Since.restart();
    Show();
}

qint64 TFrameGate::FrameMs() const {
    const QScreen* display = Owner->screen();
    const qreal rate = display ? display->refreshRate() : 60;
    return static_cast<qint64>(1000 / std::max<qreal>(rate, 1));
}
