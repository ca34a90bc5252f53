#include "gui/Zoomed.h"

#include "gui/Application.h"
#include "gui/Controls.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

int FactorFor(const TForm* form) {
    if (!form && Application)
        form = Application->MainForm();
    return form ? form->Factor() : 1;
}

QFont AtFactor(QFont font, int factor) {
    if (factor <= 1)
        return font;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * factor);
    return font;
}

void FollowZoom(QWidget& window, const TForm* form) {
    window.setFont(AtFactor(window.font(), FactorFor(form)));
}

QFont TipFontAt(int factor) {
    // The tooltips' own font, as it was before any factor was applied to it.
    static const QFont base = QToolTip::font();
    const QFont font = AtFactor(base, factor);
    if (QToolTip::font() != font)
        QToolTip::setFont(font);
    return font;
}

std::optional<QRect> ScreenRoomOf(const QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return std::nullopt;
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

QSize FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    return frame != inner ? frame.size() - inner.size() : QSize(8, 27);
}

void KeepFrameOnScreen(QWidget& window) {
    const std::optional<QRect> room = ScreenRoomOf(window);
    if (!room || !window.isVisible())
        return;
    // The new size now, not once the layout's request is handled.
    if (window.layout())
        window.layout()->activate();
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    const QSize size = window.size() + (frame.size() - inner.size());
    QPoint at = frame.topLeft();
    at.setX(std::max(room->left(), std::min(at.x(), room->right() + 1 - size.width())));
    at.setY(std::max(room->top(), std::min(at.y(), room->bottom() + 1 - size.height())));
    if (at != frame.topLeft())
        window.move(at);
}
