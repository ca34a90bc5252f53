#include "tools/snap/SnapFrames.h"

#include "gui/QtAccess.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>
#include <cstring>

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
    if (fresh) {
        Client = client;
        Picture = QImage(client->size(), QImage::Format_RGB32);
        changed = QRegion(Picture.rect());
    } else {
        changed = Watch->Painted & QRegion(Picture.rect());
    }
    Watch->Painted = QRegion();
    QRegion drawn = changed;
    if (const QImage* shown = fresh ? nullptr : ShownPixels(client); shown && !changed.isEmpty()) {
        // Just painted, the pixels are where the window keeps them: copied from there,
        // but for what covers the client area.
        const QPoint at = client->mapTo(client->window(), QPoint(0, 0));
        const QRegion copied =
            (changed - Covered(client)) & QRect(-at, shown->size()) & QRegion(Picture.rect());
        const qsizetype from = shown->bytesPerLine(), to = Picture.bytesPerLine();
        const uchar* const source = shown->constBits();
        uchar* const target = Picture.bits();
        for (const QRect& rect : copied)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                std::memcpy(target + y * to + rect.left() * qsizetype(sizeof(QRgb)),
                            source + (y + at.y()) * from +
                                (rect.left() + at.x()) * qsizetype(sizeof(QRgb)),
                            std::size_t(rect.width()) * sizeof(QRgb));
        drawn -= copied;
    }
    if (!drawn.isEmpty()) {
        // Drawn as a grab draws the widgets, in the region alone.
        Watch->Drawing = true;
        client->render(&Picture, drawn.boundingRect().topLeft(), drawn,
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        Watch->Drawing = false;
    }
    return Picture;
}
