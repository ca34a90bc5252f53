// Work at a steady pace on the event loop.
#pragma once

#include <functional>
#include <memory>

class QTimer;

// Runs OnTimer through RunGuarded every interval while it is enabled; made disabled.
class TTimer {
  public:
    explicit TTimer(int intervalMs);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Enabling an enabled timer leaves its pace as it is.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    std::function<void()> OnTimer;

  private:
    std::unique_ptr<QTimer> Timer;
};
