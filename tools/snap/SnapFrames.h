// The snapshot tool's animation frames: the client area as the window shows it, each
// frame only what the window painted since the frame before, the rest kept.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <memory>

class QWidget;
class TForm;

class TSnapFrames {
  public:
    TSnapFrames();
    ~TSnapFrames();
    TSnapFrames(const TSnapFrames&) = delete;
    TSnapFrames& operator=(const TSnapFrames&) = delete;

    // The client area as it shows now, with where it may differ from the last frame:
    // what waits to be painted is painted, and the frame is the pixels the window was
    // painted into, valid until events are handled again. Where the window does not hold
    // them as the client area shows them, what changed is drawn again instead; the first
    // frame, or one of a window not yet on screen, is drawn whole.
    const QImage& Take(const TForm& form, QRegion& changed);

  private:
    class TWatch;
    std::unique_ptr<TWatch> Watch;
    QPointer<QWidget> Client;
    QImage Picture;
    bool PictureShown = false; // the last frame was Picture
    QImage View;               // the window's own pixels
};
