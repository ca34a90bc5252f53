#include "gui/Controls.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Fonts.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

class TButton::Face : public QPushButton {
  public:
    using QPushButton::QPushButton;
    bool Turned = false; // caption glyphs turned 90 degrees counter-clockwise

  protected:
    // The keys' focus only from Tab: Qt also hands it to the first button when the
    // window becomes active with none, which would make Space that button's. Focus
    // Tab gave stays across a visit to another window or a menu.
    void focusInEvent(QFocusEvent* event) override {
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            FromTab = true;
        else if (!Passing(reason))
            FromTab = false;
        if (!FromTab) {
            clearFocus();
            return;
        }
        QPushButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        if (!Passing(event->reason()))
            FromTab = false;
        QPushButton::focusOutEvent(event);
    }
    // The focus going to another window, a menu or the menu bar and coming back.
    static bool Passing(Qt::FocusReason reason) {
        return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
               reason == Qt::MenuBarFocusReason;
    }
    // A click leaves the keys to the window, also when Tab gave a button the focus.
    void mousePressEvent(QMouseEvent* event) override {
        if (QWidget* focused = window()->focusWidget(); focused && dynamic_cast<Face*>(focused))
            focused->clearFocus();
        QPushButton::mousePressEvent(event);
    }
    // Space is the focused button's, before any of the window's keys.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && hasFocus()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
                event->accept();
                return true;
            }
        }
        return QPushButton::event(event);
    }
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
    bool FromTab = false;
};

TButton::TButton(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Face(TQtAccess::ClientAsIs(*owner))) {
    View->setObjectName(Q(Name));
    // Focus from Tab only: a click leaves the keys to the window (Space plays and
    // pauses), and Tab then Space still presses the button.
    View->setFocusPolicy(Qt::TabFocus);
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
