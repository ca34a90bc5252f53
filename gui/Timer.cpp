#include "gui/Timer.h"

#include "gui/Application.h"

#include <QTimer>

TTimer::TTimer(int intervalMs) : Timer(std::make_unique<QTimer>()) {
    Timer->setInterval(intervalMs);
    QObject::connect(Timer.get(), &QTimer::timeout, [this] {
        if (OnTimer)
            RunGuarded(OnTimer);
    });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (!enabled)
        Timer->stop();
    else if (!Timer->isActive())
        Timer->start();
}

bool TTimer::Enabled() const { return Timer->isActive(); }
