#include "tools/snap/SnapFrames.h"

#include "gui/QtAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

// The regions the window paints, in the client area's coordinates.
class TSnapFrames::TWatch : public QObject {
  public:
    TWatch() { QApplication::instance()->installEventFilter(this); }
    QPointer<QWidget> Client;
    QRegion Painted;
    bool Drawing = false; // the frame's own drawing is not the window's

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || Drawing || !Client || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == Client || Client->isAncestorOf(widget))
            Painted += static_cast<QPaintEvent*>(event)->region().translated(
                widget->mapTo(Client, QPoint(0, 0)));
        return false;
    }
};

TSnapFrames::TSnapFrames() : Watch(std::make_unique<TWatch>()) {}

TSnapFrames::~TSnapFrames() = default;

const QImage& TSnapFrames::Take(const TForm& form, QRegion& changed) {
    if (form.Factor() != 1) {
        // Zoomed, the window paints at its factor: each frame laid out at ×1 and drawn
        // whole, as a picture of the client area is.
        Client = nullptr;
        Picture = ClientPictureOf(form).convertToFormat(QImage::Format_RGB32);
        changed = QRegion(Picture.rect());
        return Picture;
    }
    QWidget* const client = ClientOf(form); // what the controls hold back, put on the widgets
    const QWindow* const window = WindowOf(form)->windowHandle();
    if (client != Client && window && !window->isExposed()) {
        // A window only paints once on screen, which the platform says in an event of
        // its own: the actions run inside one event, so the first frame lets it come.
        QElapsedTimer waited;
        waited.start();
        while (!window->isExposed() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const bool fresh =
        client != Client || Picture.size() != client->size() || !window || !window->isExposed();
    if (client != Watch->Client) {
        Watch->Client = client;
        Watch->Painted = QRegion();
    }
    // Whatever waits to be painted is painted now, the watch seeing where.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (fresh) {
        Client = client;
        Picture = QImage(client->size(), QImage::Format_RGB32);
        changed = QRegion(Picture.rect());
    } else {
        changed = Watch->Painted & QRegion(Picture.rect());
    }
    Watch->Painted = QRegion();
    if (!changed.isEmpty()) {
        // Drawn as a grab draws the widgets, in the region alone.
        Watch->Drawing = true;
        client->render(&Picture, changed.boundingRect().topLeft(), changed,
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        Watch->Drawing = false;
    }
    return Picture;
}
