#include "gui/Controls.h"

#include "gui/Application.h"
#include "gui/FrameGate.h"
#include "gui/ImageCanvas.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace {

// Each pixel of the part of the picture under a widget's area, drawn as a block of
// factor × factor: exact, as the panes' pixels must stay whole.
void DrawBlocks(QPainter& painter, const QImage& picture, const QRect& area, int factor) {
    if (factor == 1) {
        painter.drawImage(area.topLeft(), picture, area);
        return;
    }
    const QRect source = QRect(QPoint(area.left() / factor, area.top() / factor),
                               QPoint(area.right() / factor, area.bottom() / factor)) &
                         picture.rect();
    if (source.isEmpty())
        return;
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    QImage blocks(source.size() * factor, QImage::Format_RGB32);
    const std::size_t rowBytes = static_cast<std::size_t>(blocks.bytesPerLine());
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in =
            reinterpret_cast<const QRgb*>(rgb.constScanLine(source.top() + y)) + source.left();
        QRgb* out = reinterpret_cast<QRgb*>(blocks.scanLine(y * factor));
        for (int x = 0; x < source.width(); ++x)
            std::fill_n(out + x * factor, factor, in[x]);
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(blocks.scanLine(y * factor + copy), out, rowBytes);
    }
    painter.drawImage(source.topLeft() * factor, blocks);
}

// Where a pane was drawn since its last repaint: a few rectangles, a draw merged into one
// it touches, or kept apart while there is room; cheap enough for every draw of Auto.
template <int Size> class TDirtyRects {
  public:
    void Add(const QRect& area) {
        // Mostly inside the rectangle the draw before widened.
        if (Count > 0 && Rects[Last].contains(area))
            return;
        for (int i = 0; i < Count; ++i)
            if (Rects[i].adjusted(-1, -1, 1, 1).intersects(area)) {
                Rects[i] |= area;
                Last = i;
                return;
            }
        if (Count < Size)
            Rects[Count++] = area;
        else
            Rects[Count - 1] |= area;
        Last = Count - 1;
    }
    // The rectangles at the zoom, and none after.
    QRegion Take(int zoom) {
        for (int i = 0; i < Count; ++i)
            Rects[i] = QRect(Rects[i].topLeft() * zoom, Rects[i].size() * zoom);
        QRegion region;
        for (int i = 0; i < Count; ++i)
            region += Rects[i];
        Count = 0;
        return region;
    }

  private:
    QRect Rects[Size];
    int Count = 0, Last = 0;
};

// The panes' texts for a screen reader, by their widgets.
std::map<const QObject*, std::function<std::string()>>& PaneTexts() {
    static std::map<const QObject*, std::function<std::string()>> texts;
    return texts;
}

// The pane's text for a screen reader as it reads now.
QString PaneTextOf(const QObject* pane) {
    const auto found = PaneTexts().find(pane);
    std::string text;
    if (found != PaneTexts().end() && found->second)
        RunGuarded([&] { text = found->second(); });
    return QString::fromStdString(text);
}

// A pane as a screen reader sees it: static text, read whole or in part.
class TPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TPaneAccessible(QWidget* pane) : QAccessibleWidget(pane, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? Whole() : QAccessibleWidget::text(kind);
    }
    QString text(int start, int end) const override { return Whole().mid(start, end - start); }
    int characterCount() const override { return int(Whole().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }

  private:
    QString Whole() const { return PaneTextOf(object()); }
};

QAccessibleInterface* PaneFactory(const QString&, QObject* object) {
    if (PaneTexts().count(object))
        return new TPaneAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

class TImage::Pane : public QWidget {
  public:
    Pane(QWidget* parent, int width, int height)
        : QWidget(parent), Picture(width, height, QImage::Format_RGB32), Gate(this, [this] {
              update(Dirty.Take(Zoom));
              TellText();
          }) {
        Picture.fill(Qt::white);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The draws are repainted as the gate says; the picture itself is always up to date,
    // and what reads it (a grab, a test) reads the pixels drawn.
    void Changed(const QRect& area) {
        Dirty.Add(area);
        if (Watched)
            Drawn.Add(area);
        Gate.Changed(false);
    }
    QRegion TakeDrawn() {
        if (!Watched) {
            Watched = true;
            return QRegion(Picture.rect());
        }
        return Drawn.Take(1);
    }
    void Flush() { Gate.Flush(); }

    void SetZoom(int factor) {
        if (factor == Zoom)
            return;
        Zoom = factor;
        update();
    }

    QImage Picture;
    // Its text's changes are told to a screen reader.
    bool TellsChanges = false;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& area : event->region())
            DrawBlocks(painter, Picture, area, Zoom);
    }

  private:
    // Tells a screen reader the text the pane shows now, old and new whole, when it
    // differs from what it was told last; only while one listens, and once a frame at
    // most, as the pane repaints.
    void TellText() {
        if (!TellsChanges || !QAccessible::isActive()) {
            Said.reset();
            return;
        }
        QString now = PaneTextOf(this);
        if (Said && *Said != now) {
            QAccessibleTextUpdateEvent changed(this, 0, *Said, now);
            QAccessible::updateAccessibility(&changed);
        }
        Said = std::move(now);
    }

    TDirtyRects<8> Dirty;
    // Kept apart from what waits to be repainted, once someone reads the picture's
    // changes for pictures of its own: more rectangles, so fewer pixels between them.
    TDirtyRects<32> Drawn;
    bool Watched = false;
    int Zoom = 1;
    TFrameGate Gate;
    std::optional<QString> Said; // the text a screen reader was told last
};

TImage::TImage(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)),
      View(new Pane(TQtAccess::ClientAsIs(*owner), width, height)),
      PaneCanvas(std::make_unique<TImageCanvas>(
          Name, View->Picture, [view = View](const QRect& area) { view->Changed(area); })),
      Canvas(PaneCanvas.get()) {
    View->setObjectName(Q(Name));
    SetBounds(left, top, width, height);
    Observe();
    // Known to the screen reader's factory before anything asks for the pane.
    static const bool installed = [] {
        QAccessible::installFactory(PaneFactory);
        return true;
    }();
    static_cast<void>(installed);
    PaneTexts()[View] = nullptr;
}

TImage::~TImage() { PaneTexts().erase(View); }

void TImage::SetAccessibleText(std::function<std::string()> text) {
    PaneTexts()[View] = std::move(text);
}

void TImage::TellTextChanges() { View->TellsChanges = true; }

void TImage::Zoomed(int factor) {
    TControl::Zoomed(factor);
    View->SetZoom(factor);
}

const TCellGrid& TImage::Cells() const { return PaneCanvas->Cells(); }

const TRowStamps& TImage::CellStamps() const { return PaneCanvas->Stamps(); }

void TImage::ShowCells(const TCellGrid& cells) { PaneCanvas->SetCells(cells); }

const QImage& TImage::Picture() const { return View->Picture; }

QRegion TImage::TakeDrawn() const { return View->TakeDrawn(); }

QWidget* TImage::Widget() const { return View; }

void TImage::ShowPending() const { View->Flush(); }
