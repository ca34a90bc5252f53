#include "gui/Controls.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Fonts.h"
#include "gui/Hooks.h"
#include "gui/ImageCanvas.h"
#include "gui/QtAccess.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

QColor ToQColor(TColor c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

} // namespace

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

// The font of a kind of menu (a QMenu, the QMenuBar) at a factor, from the one Qt gives
// that kind before any zoom.
QFont MenuFont(int factor, const char* kind = "QMenu") {
    static std::map<std::string, QFont> bases;
    auto found = bases.find(kind);
    if (found == bases.end())
        found = bases.emplace(kind, QApplication::font(kind)).first;
    const QFont& base = found->second;
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(base.pixelSize() * factor);
    else
        font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// The tooltip with a picture: one for the program, shown for one control at a time.
class TPictureTip : public QFrame {
  public:
    explicit TPictureTip(QWidget* window)
        : QFrame(window, Qt::ToolTip | Qt::BypassGraphicsProxyWidget) {
        setObjectName("HintTip");
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setPalette(QToolTip::palette());
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 3, 4, 4);
        layout->setSpacing(3);
        Text = new QLabel(this);
        Text->setObjectName("HintText");
        Text->setTextFormat(Qt::PlainText);
        Text->setFont(QToolTip::font());
        Picture = new QLabel(this);
        Picture->setObjectName("HintPicture");
        layout->addWidget(Text);
        layout->addWidget(Picture);
    }

    // Shows the hint beside the pointer, below it where the screen has room, else above.
    void ShowFor(QWidget* owner, const QPoint& global, const THint& hint) {
        Owner = owner;
        Text->setText(QString::fromStdString(hint.Text));
        if (hint.Picture && !hint.Picture->isNull()) {
            Picture->setPixmap(QPixmap::fromImage(*hint.Picture));
            Picture->show();
        } else {
            Picture->clear();
            Picture->hide();
        }
        adjustSize();
        QPoint at = global + QPoint(12, 18);
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.y() + height() > room.bottom())
                at.setY(global.y() - height() - 8);
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            at.setY(std::max(at.y(), room.top()));
        }
        move(at);
        show();
        raise();
    }

    QPointer<QWidget> Owner;
    QLabel* Text;
    QLabel* Picture;
};

// The one tooltip with a picture; it belongs to the window it was last shown for and
// goes with it.
QPointer<TPictureTip>& TheTip() {
    static QPointer<TPictureTip> tip;
    return tip;
}

TPictureTip& TipFor(QWidget* widget) {
    QPointer<TPictureTip>& tip = TheTip();
    if (!tip || tip->parentWidget() != widget->window()) {
        delete tip.data();
        tip = new TPictureTip(widget->window());
    }
    return *tip;
}

// True when the tip shows for the widget.
bool TipShownFor(QWidget* widget) {
    const QPointer<TPictureTip>& tip = TheTip();
    return tip && tip->isVisible() && tip->Owner == widget;
}

void HidePictureTip(QWidget* owner) {
    if (TipShownFor(owner))
        TheTip()->hide();
}

} // namespace

TComponent::TComponent(TForm* owner, std::string name) : Name(std::move(name)), Owner(owner) {}

void TControl::SetBounds(int left, int top, int width, int height) {
    Bounds = {left, top, left + width, top + height};
    Placed = true;
    TControl::Zoomed(Owner->Factor());
}

TRect TControl::BoundsRect() const {
    if (Placed)
        return Bounds;
    const QRect r = Widget()->geometry();
    const int factor = Owner->Factor();
    return {r.left() / factor, r.top() / factor, (r.left() + r.width()) / factor,
            (r.top() + r.height()) / factor};
}

void TControl::Zoomed(int factor) {
    if (!Placed)
        return;
    QRect shown(Bounds.Left * factor, Bounds.Top * factor, (Bounds.Right - Bounds.Left) * factor,
                (Bounds.Bottom - Bounds.Top) * factor);
    if (Overlay)
        shown.translate(TQtAccess::ClientAsIs(*Owner)->pos());
    WidgetAsIs()->setGeometry(shown);
}

void TControl::SetVisible(bool visible) { Widget()->setVisible(visible); }

bool TControl::Visible() const { return !Widget()->isHidden(); }

// Hands the widget's events to the control's handlers: the tooltip, the pointer and the
// wheel. An event without a handler goes on to the widget.
class TControl::Events : public QObject {
  public:
    Events(TControl* control, QWidget* widget) : QObject(widget), Control(control) {
        widget->installEventFilter(this);
        widget->setMouseTracking(true);
    }
    TControl* Control;

    void RefreshHint(QWidget* widget) {
        if (Control->OnHintAt && TipShownFor(widget))
            ShowHintAt(widget, HintLocal, widget->mapToGlobal(HintLocal));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Control)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::ToolTip:
            return ToolTip(widget, static_cast<QHelpEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return Mouse(widget, static_cast<QMouseEvent*>(event));
        case QEvent::Wheel:
            return Wheel(static_cast<QWheelEvent*>(event));
        case QEvent::Leave:
        case QEvent::Hide:
            HidePictureTip(widget);
            return false;
        default:
            return false;
        }
    }

  private:
    TPointer At(const QPointF& position) const {
        const double factor = Control->Owner->Factor();
        return {position.x() / factor, position.y() / factor};
    }

    bool ToolTip(QWidget* widget, QHelpEvent* help) {
        if (Control->OnHintAt) {
            ShowHintAt(widget, help->pos(), help->globalPos());
            return true;
        }
        if (!Control->OnHint)
            return false;
        std::string text;
        RunGuarded([&] { text = Control->OnHint(); });
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), widget);
        return true;
    }

    void ShowHintAt(QWidget* widget, const QPoint& local, const QPoint& global) {
        HintLocal = local;
        THint hint;
        RunGuarded([&] { hint = Control->OnHintAt(At(local)); });
        if (!Control)
            return;
        if (hint.Text.empty() && !hint.Picture)
            HidePictureTip(widget);
        else
            TipFor(widget).ShowFor(widget, global, hint);
    }

    bool Mouse(QWidget* widget, QMouseEvent* mouse) {
        const bool held = mouse->buttons() & Qt::LeftButton;
        const TPointer at = At(mouse->position());
        const QPoint local = mouse->position().toPoint();
        const QPoint global = mouse->globalPosition().toPoint();
        std::function<void(const TPointer&)> handler;
        if (mouse->type() == QEvent::MouseMove) {
            // The tooltip follows the pointer while it shows.
            if (Control->OnHintAt && TipShownFor(widget))
                ShowHintAt(widget, local, global);
            if (!Control || !held)
                return false;
            handler = Control->OnMouseMove;
        } else if (mouse->button() == Qt::LeftButton) {
            handler = mouse->type() == QEvent::MouseButtonRelease ? Control->OnMouseUp
                                                                  : Control->OnMouseDown;
        }
        if (!handler)
            return false;
        RunGuarded([&] { handler(at); });
        // What was pressed shows in the tooltip at once.
        if (Control && Control->OnHintAt && TipShownFor(widget))
            ShowHintAt(widget, local, global);
        return true;
    }

    bool Wheel(QWheelEvent* wheel) {
        if (!Control->OnMouseWheel)
            return false;
        // A notch is 120; a touchpad sends less at a time, and the rest is kept.
        Turned -= wheel->angleDelta().y();
        const int notches = Turned / 120;
        Turned -= notches * 120;
        if (notches != 0) {
            const auto handler = Control->OnMouseWheel;
            RunGuarded([&] { handler(notches); });
        }
        return true;
    }

    int Turned = 0;
    // Where the pointer stood in the widget when the tooltip was last asked for.
    QPoint HintLocal;
};

TControl::~TControl() {
    if (Filter)
        Filter->Control = nullptr;
}

void TControl::Observe() {
    if (!Filter)
        Filter = new Events(this, WidgetAsIs());
}

void TControl::RefreshHint() {
    if (Filter)
        Filter->RefreshHint(WidgetAsIs());
}

void TControl::SetHint(const std::string& utf8) {
    WidgetAsIs()->setToolTip(Q(utf8));
    Observe();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    QWidget* widget = WidgetAsIs();
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [menu, widget](const QPoint& at) {
                         TQtAccess::Menu(*menu)->popup(widget->mapToGlobal(at));
                     });
}

// ---- showing changes at most once a display frame ---------------------------------

class TFrameGate;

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

// Shows what changed at most once a display frame, on the clock all gates share.
class TFrameGate : public QObject {
  public:
    TFrameGate(QWidget* owner, std::function<void()> show)
        : QObject(owner), Owner(owner), Show(std::move(show)) {
        Since.start();
    }
    ~TFrameGate() override {
        if (Waiting)
            if (TFrameClock* clock = TFrameClock::Instance())
                clock->Drop(this);
    }

    void Changed(bool atOnce) {
        if (Waiting)
            return;
        TFrameClock* clock = TFrameClock::Instance();
        if (!clock) {
            Show();
            return;
        }
        Waiting = true;
        clock->Ask(this, atOnce, FrameMs() - Since.elapsed());
    }
    // Shows a change still waiting for its frame now.
    void Flush() {
        if (!Waiting)
            return;
        if (TFrameClock* clock = TFrameClock::Instance())
            clock->Drop(this);
        Fire();
    }
    void Fire() {
        Waiting = false;
        Since.restart();
        Show();
    }

  private:
    // A change waits for the clock: asked at every draw of Auto, so kept at hand.
    bool Waiting = false;
    qint64 FrameMs() const {
        const QScreen* display = Owner->screen();
        const qreal rate = display ? display->refreshRate() : 60;
        return static_cast<qint64>(1000 / std::max<qreal>(rate, 1));
    }

    QWidget* Owner;
    std::function<void()> Show;
    QElapsedTimer Since; // since this gate was last shown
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

// ---- image pane ------------------------------------------------------------------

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

class TImage::Pane : public QWidget {
  public:
    Pane(QWidget* parent, int width, int height)
        : QWidget(parent), Picture(width, height, QImage::Format_RGB32),
          Gate(this, [this] { update(Dirty.Take(Zoom)); }) {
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

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& area : event->region())
            DrawBlocks(painter, Picture, area, Zoom);
    }

  private:
    TDirtyRects<8> Dirty;
    // Kept apart from what waits to be repainted, once someone reads the picture's
    // changes for pictures of its own: more rectangles, so fewer pixels between them.
    TDirtyRects<32> Drawn;
    bool Watched = false;
    int Zoom = 1;
    TFrameGate Gate;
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
}

TImage::~TImage() = default;

void TImage::Zoomed(int factor) {
    TControl::Zoomed(factor);
    View->SetZoom(factor);
}

const TCellGrid& TImage::Cells() const { return PaneCanvas->Cells(); }

void TImage::ShowCells(const TCellGrid& cells) { PaneCanvas->SetCells(cells); }

const QImage& TImage::Picture() const { return View->Picture; }

QRegion TImage::TakeDrawn() const { return View->TakeDrawn(); }

QWidget* TImage::Widget() const { return View; }

void TImage::ShowPending() const { View->Flush(); }

// ---- paint box -------------------------------------------------------------------

namespace {

// Fills in the box's pixels at ×1, each a block at the zoom; text is not drawn.
class TBlockCanvas : public TCanvas {
  public:
    TBlockCanvas(QPainter& painter, int width, int height, int factor)
        : Painter(painter), Width(width), Height(height), Factor(factor) {}
    TRect ClipRect() const override { return {0, 0, Width, Height}; }
    void FillRect(const TRect& rect) override {
        const int left = std::max(rect.Left, 0), right = std::min(rect.Right, Width);
        const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Height);
        if (left < right && top < bottom)
            Painter.fillRect(QRect(left * Factor, top * Factor, (right - left) * Factor,
                                   (bottom - top) * Factor),
                             ToQColor(Brush.Color));
    }
    void TextOut(int, int, std::string_view) override {}

  private:
    QPainter& Painter;
    int Width, Height, Factor;
};

} // namespace

class TPaintBox::Box : public QWidget {
  public:
    explicit Box(QWidget* parent) : QWidget(parent), Gate(this, [this] { update(); }) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    TPaintBox* Control = nullptr;
    int Zoom = 1;
    // Asked again at every step Auto plays: painted once a display frame at most.
    TFrameGate Gate;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!Control || !Control->OnPaint)
            return;
        const TRect bounds = Control->BoundsRect();
        TBlockCanvas canvas(painter, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top, Zoom);
        const auto paint = Control->OnPaint;
        RunGuarded([&] { paint(canvas); });
    }
};

TPaintBox::TPaintBox(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Box(TQtAccess::StageAsIs(*owner))) {
    View->Control = this;
    View->setObjectName(Q(Name));
    Overlay = true;
    SetBounds(left, top, width, height);
    View->Zoom = owner->Factor();
    View->raise();
    Observe();
}

TPaintBox::~TPaintBox() { View->Control = nullptr; }

void TPaintBox::Invalidate() { View->Gate.Changed(false); }

void TPaintBox::Zoomed(int factor) {
    TControl::Zoomed(factor);
    View->Zoom = factor;
    View->update();
}

QWidget* TPaintBox::Widget() const { return View; }

// ---- label -----------------------------------------------------------------------

TLabel::TLabel(TForm* owner, std::string name, int left, int top)
    : TControl(owner, std::move(name)), View(new QLabel(TQtAccess::ClientAsIs(*owner))),
      Gate(new TFrameGate(View, [this] { Lay(); })) {
    View->setObjectName(Q(Name));
    View->setTextFormat(Qt::PlainText);
    Left = left;
    Top = top;
    View->move(left * owner->Factor(), top * owner->Factor());
    // Laid out when first shown or looked at: the form sets its caption before then.
    Text = Name;
    Gate->Changed(false);
}

void TLabel::Zoomed(int factor) {
    // Its font is the form's, already at the factor: only the place, and the size the
    // text now takes.
    ShowPending();
    View->move(Left * factor, Top * factor);
    View->adjustSize();
}

void TLabel::SetCaption(const std::string& utf8) {
    if (Tracing())
        Trace("label " + Name + " " + utf8);
    // The same text is not laid out again: Auto sets the time at every pause.
    if (utf8 == Text)
        return;
    Text = utf8;
    Gate->Changed(true);
}

void TLabel::Lay() const {
    if (Shown == Text)
        return;
    Shown = Text;
    View->setText(Q(Text));
    View->adjustSize();
}

// Whoever looks at the widget sees the caption last set, whatever the gate holds back.
QWidget* TLabel::Widget() const {
    ShowPending();
    return View;
}

QWidget* TLabel::WidgetAsIs() const { return View; }

void TLabel::ShowPending() const {
    Gate->Flush();
    Lay();
}

// ---- push button -------------------------------------------------------------------

class TButton::Face : public QPushButton {
  public:
    using QPushButton::QPushButton;
    bool Turned = false; // caption glyphs turned 90 degrees counter-clockwise

  protected:
    // Enter and keypad Enter press a focused button as Space does.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (!Turned) {
            QPushButton::paintEvent(event);
            return;
        }
        // Auto repaints the buttons at every pause, as the message pane beneath touches
        // their last row: each look of the face is drawn once, then copied.
        QStyleOptionButton option;
        initStyleOption(&option);
        const TLook look{int(option.state),    int(option.features), size(), text(), font(),
                         palette().cacheKey(), devicePixelRatioF()};
        if (Cache.isNull() || !(look == CachedLook)) {
            Cache = QPixmap(size() * look.Ratio);
            Cache.setDevicePixelRatio(look.Ratio);
            Cache.fill(Qt::transparent);
            DrawFace(option);
            CachedLook = look;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, Cache);
    }

  private:
    struct TLook {
        int State, Features;
        QSize Size;
        QString Text;
        QFont Font;
        qint64 Palette;
        qreal Ratio;
        bool operator==(const TLook& o) const {
            return State == o.State && Features == o.Features && Size == o.Size && Text == o.Text &&
                   Font == o.Font && Palette == o.Palette && Ratio == o.Ratio;
        }
    };

    void DrawFace(QStyleOptionButton option) {
        QStylePainter painter(&Cache, this);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-90);
        QRectF box(-height() / 2.0, -width() / 2.0, height(), width());
        painter.drawText(box, Qt::AlignCenter, text());
    }

    QPixmap Cache;
    TLook CachedLook{};
};

TButton::TButton(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Face(TQtAccess::ClientAsIs(*owner))) {
    View->setObjectName(Q(Name));
    Text = Name;
    View->setText(Q(Text));
    SetBounds(left, top, width, height);
    Observe();
    QObject::connect(View, &QPushButton::clicked, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TButton::SetCaption(const std::string& utf8) {
    Text = utf8;
    View->setText(Q(Text));
}

void TButton::SetEnabled(bool enabled) {
    if (View->isEnabled() == enabled)
        return;
    View->setEnabled(enabled);
    if (Tracing())
        Trace("enable " + Name + (enabled ? " 1" : " 0"));
}

bool TButton::Enabled() const { return View->isEnabled(); }

void TButton::SetFontSize(const std::string& name, int points) {
    CaptionFont.Name = name;
    CaptionFont.Size = points;
    View->setFont(ResolveFont(name, PointsToPixels(points) * Owner->Factor()));
    View->Turned = !name.empty() && name[0] == '@';
    View->update();
}

void TButton::Zoomed(int factor) {
    TControl::Zoomed(factor);
    if (!CaptionFont.Name.empty())
        View->setFont(ResolveFont(CaptionFont.Name, PointsToPixels(CaptionFont.Size) * factor));
}

void TButton::Click() { View->click(); }

QWidget* TButton::Widget() const { return View; }

// ---- menu ------------------------------------------------------------------------

TMenuItem::TMenuItem(TForm* owner, std::string name, const std::string& caption)
    : TComponent(owner, std::move(name)), Act(new QAction(TQtAccess::FrameAsIs(*owner))),
      Text(caption) {
    Act->setObjectName(Q(Name));
    // A separator is a line only: given a text, some styles draw it beside the line.
    if (caption == "-")
        Act->setSeparator(true);
    else
        Act->setText(Q(caption));
    QObject::connect(Act, &QAction::triggered, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TMenuItem::Add(TMenuItem* item) {
    if (!SubMenu) {
        SubMenu = new QMenu(Q(Text), TQtAccess::FrameAsIs(*Owner));
        SubMenu->setObjectName(Q(Name) + "Menu");
        if (Owner->Factor() != 1)
            SubMenu->setFont(MenuFont(Owner->Factor()));
        Act->setMenu(SubMenu);
    }
    SubMenu->addAction(item->Act);
    Items.push_back(item);
}

void TMenuItem::SetEnabled(bool enabled) { Act->setEnabled(enabled); }

bool TMenuItem::Enabled() const { return Act->isEnabled(); }

bool TMenuItem::Visible() const { return Act->isVisible(); }

void TMenuItem::SetCaption(const std::string& caption) {
    Text = caption;
    Act->setText(Q(caption));
    if (SubMenu)
        SubMenu->setTitle(Q(caption));
}

void TMenuItem::SetChecked(bool checked) {
    Act->setCheckable(true);
    Act->setChecked(checked);
}

bool TMenuItem::Checked() const { return Act->isChecked(); }

void TMenuItem::MakeChoice(const std::vector<TMenuItem*>& items) {
    if (items.empty())
        return;
    auto* group = new QActionGroup(items.front()->Act);
    group->setExclusive(true);
    for (TMenuItem* item : items) {
        item->Act->setCheckable(true);
        group->addAction(item->Act);
    }
}

void TMenuItem::Click() {
    if (Act->isEnabled() && !Act->isSeparator())
        Act->trigger();
}

void TMenuItem::SetShortCut(const std::vector<std::string>& keys) {
    QList<QKeySequence> sequences;
    for (const std::string& key : keys)
        sequences << QKeySequence::fromString(Q(key), QKeySequence::PortableText);
    Act->setShortcuts(sequences);
    Act->setShortcutContext(Qt::WindowShortcut);
}

std::vector<std::string> TMenuItem::ShortCutTexts() const {
    std::vector<std::string> texts;
    for (const QKeySequence& sequence : Act->shortcuts())
        texts.push_back(sequence.toString(QKeySequence::NativeText).toStdString());
    return texts;
}

void TMenuItem::Zoomed(int factor) {
    if (SubMenu)
        SubMenu->setFont(MenuFont(factor));
}

namespace {

// The item's action and those of its items, each then reachable by its keys anywhere in
// the window, and each a child of the holder when one is given.
void ReachFromWindow(QWidget* window, QObject* holder, TMenuItem* item) {
    QAction* action = ActionOf(*item);
    if (holder)
        action->setParent(holder);
    window->addAction(action);
    for (int i = 0; i < item->Count(); ++i)
        ReachFromWindow(window, holder, item->Item(i));
}

} // namespace

TPopupMenu::TPopupMenu(TForm* owner, std::string name)
    : TComponent(owner, std::move(name)), Menu(new QMenu(TQtAccess::FrameAsIs(*owner))) {
    Menu->setObjectName(Q(Name));
}

void TPopupMenu::Add(TMenuItem* item) {
    Menu->addAction(item->Act);
    // Its keys, and those of its own items, work anywhere in the window, not only
    // while the menu is open.
    ReachFromWindow(TQtAccess::FrameAsIs(*Owner), Menu, item);
    Items.push_back(item);
}

void TPopupMenu::Zoomed(int factor) { Menu->setFont(MenuFont(factor)); }

void TMainMenu::Add(TMenuItem* item) {
    Items.push_back(item);
    QMainWindow* const window = TQtAccess::FrameAsIs(*Owner);
    QMenuBar* bar = window->menuBar();
    bar->addAction(item->Act);
    ReachFromWindow(window, Given ? bar : nullptr, item);
}

void TMainMenu::Zoomed(int factor) {
    QMenuBar* bar = TQtAccess::FrameAsIs(*Owner)->menuBar();
    bar->setFont(MenuFont(factor, "QMenuBar"));
}

// ---- form ------------------------------------------------------------------------

// The stage: black where the client area does not cover it, and where the client area
// is placed again whenever it changes size.
class TForm::StageEvents : public QWidget {
  public:
    explicit StageEvents(TForm& form) : Form(form) {
        setObjectName("Stage");
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
    }
    void resizeEvent(QResizeEvent*) override { Form.PlaceClient(); }

  private:
    TForm& Form;
};

TForm::TForm()
    : Frame(new QMainWindow), Stage(new StageEvents(*this)), ClientArea(new QWidget(Stage)),
      LeaveFullScreen(new QAction(Frame)) {
    Frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    Frame->setCentralWidget(Stage);
    ClientArea->setAutoFillBackground(true);
    Frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
    LeaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    LeaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    LeaveFullScreen->setEnabled(false);
    Frame->addAction(LeaveFullScreen);
    QObject::connect(LeaveFullScreen, &QAction::triggered, [this] {
        RunGuarded([this] {
            SetFullScreen(false);
            if (OnFullScreenEnded)
                OnFullScreenEnded();
        });
    });
}

TForm::~TForm() {
    Components.clear();
    delete Frame;
}

void TForm::SetCaption(const std::string& utf8) { Frame->setWindowTitle(Q(utf8)); }

std::string TForm::Caption() const { return Frame->windowTitle().toStdString(); }

void TForm::SetBounds(int left, int top, int outerWidth, int outerHeight) {
    // The frame the window system adds is unknown until shown; this asks for the outer
    // size on the usual frame of 4 pixels a side and a 19-pixel title bar.
    const int menu = Frame->menuBar()->sizeHint().height();
    SetClientSize(outerWidth - 8, outerHeight - 8 - 19 - menu);
    // Sized first, then moved: a window moved before it has its size is placed by its
    // client area, one moved after by its outer frame.
    Frame->adjustSize();
    Frame->move(left, top);
}

void TForm::SetClientSize(int width, int height) {
    ClientWidth = width;
    ClientHeight = height;
    ClientArea->setFixedSize(width * ShownFactor, height * ShownFactor);
    if (!Full)
        Stage->setFixedSize(ClientArea->size());
}

void TForm::SetColor(TColor color) {
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    ClientArea->setPalette(palette);
}

void TForm::SetFontHeight(const std::string& name, int pixels) {
    FontName = name;
    FontPixels = pixels;
    ClientArea->setFont(ResolveFont(name, pixels * ShownFactor));
}

void TForm::SetMenu(TMainMenu* menu) {
    Frame->menuBar()->setNativeMenuBar(false);
    if (menu)
        menu->Given = true;
}

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*controls[i - 1]), WidgetOf(*controls[i]));
}

void TForm::ShowPending() const {
    for (const std::unique_ptr<TComponent>& component : Components)
        if (const auto* control = dynamic_cast<const TControl*>(component.get()))
            control->ShowPending();
}

void TForm::Show() {
    ShowPending();
    Frame->show();
}

void TForm::Close() { Frame->close(); }

bool TForm::Visible() const { return Frame->isVisible(); }

void TForm::PlaceClient() const {
    QPoint at(0, 0);
    if (Full)
        at = QPoint(std::max(0, (Stage->width() - ClientArea->width()) / 2),
                    std::max(0, (Stage->height() - ClientArea->height()) / 2));
    if (ClientArea->pos() == at)
        return;
    ClientArea->move(at);
    // What lies over the client area moves with it.
    for (const std::unique_ptr<TComponent>& component : Components)
        if (auto* control = dynamic_cast<TControl*>(component.get()); control && control->Overlay)
            control->TControl::Zoomed(ShownFactor);
}

void TForm::LayOut(int factor, bool menus) const {
    ClientArea->setFixedSize(ClientWidth * factor, ClientHeight * factor);
    if (!FontName.empty())
        ClientArea->setFont(ResolveFont(FontName, FontPixels * factor));
    PlaceClient();
    for (const std::unique_ptr<TComponent>& component : Components)
        if (menus || dynamic_cast<TControl*>(component.get()))
            component->Zoomed(factor);
}

void TForm::SetZoom(int factor) {
    WindowZoom = std::clamp(factor, 1, MaxZoom);
    if (Full || WindowZoom == ShownFactor)
        return;
    ShownFactor = WindowZoom;
    LayOut(ShownFactor);
    Stage->setFixedSize(ClientArea->size());
}

std::string TForm::LeaveFullScreenKey() const {
    return LeaveFullScreen->shortcut().toString(QKeySequence::NativeText).toStdString();
}

void TForm::SetFullScreen(bool on) {
    if (on == Full)
        return;
    Full = on;
    LeaveFullScreen->setEnabled(on);
    if (on) {
        const QScreen* screen =
            Frame->screen() ? Frame->screen() : QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->geometry().size() : QSize(ClientWidth, ClientHeight);
        ShownFactor = std::max(1, std::min(room.width() / std::max(ClientWidth, 1),
                                           room.height() / std::max(ClientHeight, 1)));
        Frame->menuBar()->hide();
        Frame->layout()->setSizeConstraint(QLayout::SetNoConstraint);
        Frame->setMinimumSize(0, 0);
        Frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Stage->setMinimumSize(0, 0);
        Stage->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        LayOut(ShownFactor);
        Frame->showFullScreen();
        PlaceClient();
    } else {
        ShownFactor = WindowZoom;
        Frame->showNormal();
        Frame->menuBar()->show();
        LayOut(ShownFactor);
        Stage->setFixedSize(ClientArea->size());
        Frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
        PlaceClient();
    }
}

void TForm::ShowNote(const std::string& utf8) {
    Trace("message " + utf8);
    if (const TErrorHandler messages = DriverHooks().Messages) {
        messages(utf8);
        return;
    }
    if (!Frame->isVisible())
        return;
    // Over the bottom of the client area, where the seek strip lies, for a few seconds.
    const QPoint at = ClientArea->mapToGlobal(QPoint(8 * ShownFactor, ClientArea->height() - 24));
    QToolTip::showText(at, Q(utf8), ClientArea, QRect(), 5000);
}

TForm::TAtOne::TAtOne(const TForm& form) : Form(form) {
    if (Form.ShownFactor != 1)
        Form.LayOut(1, false);
}

TForm::TAtOne::~TAtOne() {
    if (Form.ShownFactor != 1)
        Form.LayOut(Form.ShownFactor, false);
}
