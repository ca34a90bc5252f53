#include "gui/Zoomed.h"

#include "gui/Application.h"
#include "gui/Controls.h"

#include <QToolTip>
#include <QWidget>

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
