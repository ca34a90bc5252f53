#include "tools/snap/SnapFrames.h"

#include "gui/QtAccess.h"

#include <QApplication>
#include <QBackingStore>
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

namespace {

// The pixels the window was painted into, where the window system keeps them as a
// picture of the client area's format at one pixel a point; nullptr elsewhere.
const QImage* ShownPixels(const QWidget* client) {
    QBackingStore* const store = client->backingStore();
    const QImage* const pixels =
        store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (!pixels || pixels->format() != QImage::Format_RGB32 || pixels->devicePixelRatio() != 1)
        return nullptr;
    return pixels;
}

// What lies over the client area without being part of it (the seek strip): the
// window's pixels there are not the client area's.
QRegion Covered(const QWidget* client) {
    QRegion covered;
    const QWidget* const parent = client->parentWidget();
    if (!parent)
        return covered;
    const QObjectList& stack = parent->children();
    for (qsizetype i = stack.indexOf(const_cast<QWidget*>(client)) + 1; i > 0 && i < stack.size();
         ++i) {
        const QWidget* const widget = qobject_cast<const QWidget*>(stack[i]);
        if (widget && widget->isVisible())
            covered += widget->geometry().translated(-client->pos());
    }
    return covered;
}

} // namespace

TSnapFrames::TSnapFrames() : Watch(std::make_unique<TWatch>()) {}

TSnapFrames::~TSnapFrames() = default;

const QImage& TSnapFrames::Take(const TForm& form, QRegion& changed) {
    if (form.Factor() != 1) {
        // Zoomed, the window paints at its factor: each frame laid out at ×1 and drawn
        // whole, as a picture of the client area is.
        Client = nullptr;
        PictureShown = true;
        Picture = ClientPictureOf(form).convertToFormat(QImage::Format_RGB32);
        changed = QRegion(Picture.rect());
        return Picture;
    }
    QWidget* const client = ClientOf(form); // what the controls hold back, put on the widgets
    const QWindow* const window = client->window()->windowHandle();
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
    const QRect all(QPoint(0, 0), client->size());
    changed = Watch->Painted & all;
    Watch->Painted = QRegion();
    if (!fresh) {
        // Just painted, the pixels are where the window keeps them: the frame is the
        // client area's there, read in place, unless what lies over it (the seek strip)
        // covers some of what changed.
        const QImage* const shown = ShownPixels(client);
        const QPoint at = client->mapTo(client->window(), QPoint(0, 0));
        if (shown && shown->rect().contains(all.translated(at)) &&
            !changed.intersects(Covered(client))) {
            View = QImage(shown->constBits() + at.y() * shown->bytesPerLine() +
                              at.x() * qsizetype(sizeof(QRgb)),
                          all.width(), all.height(), shown->bytesPerLine(), QImage::Format_RGB32);
            PictureShown = false;
            return View;
        }
    }
    // Drawn as a grab draws the widgets: what changed, on a picture that shows the frame
    // before; whole for the first frame or after frames read in place.
    if (fresh || !PictureShown) {
        Client = client;
        if (Picture.size() != all.size())
            Picture = QImage(all.size(), QImage::Format_RGB32);
        changed = QRegion(all);
    }
    if (!changed.isEmpty()) {
        Watch->Drawing = true;
        client->render(&Picture, changed.boundingRect().topLeft(), changed,
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        Watch->Drawing = false;
    }
    PictureShown = true;
    return Picture;
}
