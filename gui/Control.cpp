/*
 * Does what controls have in common: keeps their bounds unzoomed, shows them at the form's factor,
 * and hands their widget's events to their handlers. Observe puts an event filter on the widget,
 * which turns pointer positions back into unzoomed ones and runs the handlers through RunGuarded.
 * OnHintAt feeds a tooltip with a picture, OnHint feeds Qt's own; which widget each was last shown
 * for is kept program-wide, so that RefreshHint renews only a tooltip still on show for its
 * widget. A handler may end its control, so the filter looks at its control pointer again before
 * using it after a hint handler or a pointer handler.
 */
#include "gui/Controls.h"

#include "gui/Application.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"
#include "gui/Zoomed.h"

#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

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
    // At the form's factor, the picture's pixels blocks of factor × factor as the panes'.
    void ShowFor(QWidget* owner, const QPoint& global, const THint& hint, int factor) {
        Owner = owner;
        Text->setFont(TipFontAt(factor));
        Text->setText(QString::fromStdString(hint.Text));
        if (hint.Picture && !hint.Picture->isNull()) {
            const QImage& picture = *hint.Picture;
            Picture->setPixmap(QPixmap::fromImage(
                factor == 1 ? picture
                            : picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation)));
            Picture->show();
        } else {
            Picture->clear();
            Picture->hide();
        }
        // Sized before it is placed: the steps below read width() and height(), which depend on
        // the text and picture just set.
        adjustSize();
        QPoint at = global + QPoint(12, 18);
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.y() + height() > room.bottom())
                at.setY(global.y() - height() - 8);
            // The inner max keeps clamp's upper bound from falling below its lower one when the
            // tip is wider than the screen; it then starts at the left edge. With a room of 0 to
            // 1919 and a tip 300 wide, a pointer at 1800 asks for 1812 and gets 1619.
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
    // Does not own the tip: its parent window deletes it, the pointer turns null, and TipFor makes
    // a new one when next asked.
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

// The widget Qt's tooltip was last shown for, and where.
QPointer<QWidget>& PlainTipWidget() {
    static QPointer<QWidget> widget;
    return widget;
}
QPoint PlainTipAt;

// Qt's tooltip in its font at the form's factor.
void ShowPlainTip(const QPoint& at, const QString& text, QWidget* widget, const TForm* form) {
    TipFontAt(FactorFor(form));
    PlainTipWidget() = widget;
    PlainTipAt = at;
    QToolTip::showText(at, text, widget);
}

// Qt has one tooltip for the whole program and tells only that it is visible, so the widget noted
// by ShowPlainTip decides whose it is.
bool PlainTipShownFor(QWidget* widget) {
    return QToolTip::isVisible() && PlainTipWidget() == widget;
}

void HidePictureTip(QWidget* owner) {
    if (TipShownFor(owner))
        TheTip()->hide();
}

} // namespace

TComponent::TComponent(TForm* owner, std::string name) : Name(std::move(name)), Owner(owner) {}

// Takes unzoomed pixels and keeps edges rather than sizes: 10, 20, 100, 50 becomes {10, 20, 110,
// 70}, shown at factor 2 at 20, 40 with size 200 × 100. The qualified call runs only the placing
// here, not a derived class's Zoomed.
void TControl::SetBounds(int left, int top, int width, int height) {
    Bounds = {left, top, left + width, top + height};
    Placed = true;
    TControl::Zoomed(Owner->Factor());
}

TRect TControl::BoundsRect() const {
    if (Placed)
        return Bounds;
    // Without bounds of its own, the control is measured from its widget. The whole-number
    // division drops fractions: left 20 and width 101 at factor 2 give the edges 10 and 60.
    const QRect r = Widget()->geometry();
    const int factor = Owner->Factor();
    return {r.left() / factor, r.top() / factor, (r.left() + r.width()) / factor,
            (r.top() + r.height()) / factor};
}

// Works from the stored bounds each time, not from the widget's present geometry, so repeated
// zooming adds up no rounding. A control never given bounds keeps the place its widget has.
void TControl::Zoomed(int factor) {
    if (!Placed)
        return;
    QRect shown(Bounds.Left * factor, Bounds.Top * factor, (Bounds.Right - Bounds.Left) * factor,
                (Bounds.Bottom - Bounds.Top) * factor);
    // An overlay's widget lies on the stage, not in the client area, so the client area's own
    // offset is added. The form calls this again when it moves the client area.
    if (Overlay)
        shown.translate(TQtAccess::ClientAsIs(*Owner)->pos());
    WidgetAsIs()->setGeometry(shown);
}

void TControl::SetVisible(bool visible) { Widget()->setVisible(visible); }

// Asks isHidden rather than isVisible, so a control counts as visible while only its form is not
// shown yet.
bool TControl::Visible() const { return !Widget()->isHidden(); }

// Hands the widget's events to the control's handlers: the tooltip, the pointer and the
// wheel. An event without a handler goes on to the widget.
class TControl::Events : public QObject {
  public:
    // A child of the widget, so it goes with it. Mouse tracking is needed for moves with no button
    // held, without which the tooltip could not follow the pointer.
    Events(TControl* control, QWidget* widget) : QObject(widget), Control(control) {
        widget->installEventFilter(this);
        widget->setMouseTracking(true);
    }
    TControl* Control;

    void RefreshHint(QWidget* widget) {
        if (Control->OnHintAt && TipShownFor(widget)) {
            ShowHintAt(widget, HintLocal, widget->mapToGlobal(HintLocal));
        } else if (Control->OnHint && PlainTipShownFor(widget) && !PlainQueued) {
            // Asked once what moved has settled (a step ends after its lines are drawn),
            // however often it is told meanwhile.
            PlainQueued = true;
            // Queued with this filter as context, so the call is dropped if the filter goes first.
            // The control, the widget and the tooltip may each have gone by the time it runs,
            // hence the checks again inside.
            QMetaObject::invokeMethod(
                this,
                [this, widget = QPointer<QWidget>(widget)] {
                    PlainQueued = false;
                    if (!Control || !widget || !Control->OnHint || !PlainTipShownFor(widget))
                        return;
                    std::string text;
                    RunGuarded([&] { text = Control->OnHint(); });
                    if (Control && QToolTip::text() != QString::fromStdString(text))
                        ShowPlainTip(PlainTipAt, QString::fromStdString(text), widget,
                                     Control->Owner);
                },
                Qt::QueuedConnection);
        }
    }
    bool PlainQueued = false;

  protected:
    // Returning true ends the event here; false lets the widget handle it as usual.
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
    // Divides as floating point, so a position inside a zoomed pixel keeps its fraction: 25 at
    // factor 2 is 12.5.
    TPointer At(const QPointF& position) const {
        const double factor = Control->Owner->Factor();
        return {position.x() / factor, position.y() / factor};
    }

    // OnHintAt goes before OnHint. With neither, false lets the widget show the text given to
    // SetHint.
    bool ToolTip(QWidget* widget, QHelpEvent* help) {
        if (Control->OnHintAt) {
            ShowHintAt(widget, help->pos(), help->globalPos());
            return true;
        }
        if (!Control->OnHint)
            return false;
        std::string text;
        RunGuarded([&] { text = Control->OnHint(); });
        ShowPlainTip(help->globalPos(), QString::fromStdString(text), widget, Control->Owner);
        return true;
    }

    void ShowHintAt(QWidget* widget, const QPoint& local, const QPoint& global) {
        // Kept so that RefreshHint can ask again for the same place without a new mouse event.
        HintLocal = local;
        THint hint;
        RunGuarded([&] { hint = Control->OnHintAt(At(local)); });
        if (!Control)
            return;
        if (hint.Text.empty() && !hint.Picture)
            HidePictureTip(widget);
        else
            TipFor(widget).ShowFor(widget, global, hint, Control->Owner->Factor());
    }

    bool Mouse(QWidget* widget, QMouseEvent* mouse) {
        // buttons() holds the state after the event, so the release of the left button already
        // counts as not held: it renews a tooltip on show but does not open one.
        const bool held = mouse->buttons() & Qt::LeftButton;
        const TPointer at = At(mouse->position());
        const QPoint local = mouse->position().toPoint();
        const QPoint global = mouse->globalPosition().toPoint();
        // Without OnDoubleClick, a double click falls through and counts as one more press for
        // OnMouseDown.
        if (mouse->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
            Control->OnDoubleClick) {
            RunGuarded(Control->OnDoubleClick);
            return true;
        }
        // A copy, so the function stays whole while it runs even if it replaces the control's
        // handler or ends the control.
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
        // Other buttons leave the handler empty and pass on to the widget, so a right click can
        // still ask for the context menu.
        if (!handler)
            return false;
        RunGuarded([&] { handler(at); });
        // What was pressed shows in the tooltip at once; a press and a drag show it
        // whether it showed before or not, so a drag tells where it is.
        const bool pressing = mouse->type() == QEvent::MouseButtonPress || held;
        if (Control && Control->OnHintAt && (pressing || TipShownFor(widget)))
            ShowHintAt(widget, local, global);
        return true;
    }

    // The sign is turned round: a positive angleDelta gives negative notches. Three events of -50
    // bring Turned to 150, which gives one notch and leaves 30. Division rounds toward zero, so
    // the rest is kept alike in both directions. The event is taken even when no whole notch is
    // reached.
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
    // The widget, and the filter with it, can outlast the control: the form clears its components
    // before it deletes its frame. A null Control makes the filter let everything pass.
    if (Filter)
        Filter->Control = nullptr;
}

// Makes one filter at most, so it can be called repeatedly. The widget must exist already: a
// derived constructor calls this after making it.
void TControl::Observe() {
    if (!Filter)
        Filter = new Events(this, WidgetAsIs());
}

void TControl::RefreshHint() {
    if (Filter)
        Filter->RefreshHint(WidgetAsIs());
}

void TControl::SetAccessible(const std::string& name, const std::string& description) {
    WidgetAsIs()->setAccessibleName(Q(name));
    WidgetAsIs()->setAccessibleDescription(Q(description));
}

void TControl::SetHint(const std::string& utf8) {
    WidgetAsIs()->setToolTip(Q(utf8));
    Observe();
}

// The connection keeps plain pointers to the menu and the control, so both must last as long as
// the widget can ask for a menu. OnPopup runs before the menu opens and gets the unzoomed point,
// so it can set the state for what was clicked; popup itself takes the zoomed point and returns
// without waiting for a choice.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    QWidget* widget = WidgetAsIs();
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [this, menu, widget](const QPoint& at) {
                         if (OnPopup) {
                             const double factor = Owner->Factor();
                             RunGuarded([&] { OnPopup({at.x() / factor, at.y() / factor}); });
                         }
                         TQtAccess::Menu(*menu)->popup(widget->mapToGlobal(at));
                     });
}
