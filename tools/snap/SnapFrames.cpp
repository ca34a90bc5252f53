#include "tools/snap/SnapFrames.h"

#include "gui/QtAccess.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyleOption>
#include <QWidget>
#include <cstring>

bool TSnapFrames::TLook::operator==(const TLook& other) const {
    return Widget == other.Widget && Pane == other.Pane && Rect == other.Rect &&
           State == other.State && Palette == other.Palette && Font == other.Font &&
           Style == other.Style && Text == other.Text && Down == other.Down &&
           Checked == other.Checked && Icon == other.Icon;
}

namespace {

using TLook = TSnapFrames::TLook;

TLook LookOf(const QWidget* client, const QWidget* widget, const TImage* pane) {
    TLook look;
    look.Widget = widget;
    look.Pane = pane;
    if (widget == client || widget->isVisibleTo(client))
        look.Rect = QRect(widget->mapTo(client, QPoint(0, 0)), widget->size());
    if (pane)
        return look;
    QStyleOption option;
    option.initFrom(widget);
    look.State = int(option.state);
    look.Palette = widget->palette().cacheKey();
    look.Font = widget->font();
    look.Style = widget->style();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        look.Text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        look.Text = button->text();
        look.Down = button->isDown();
        look.Checked = button->isChecked();
        look.Icon = button->icon().cacheKey();
    }
    return look;
}

// The widgets in the client area, each after those it lies over; a hidden one's children
// are not shown either.
void AddLooks(const QWidget* client, const QWidget* parent, const std::vector<const TImage*>& panes,
              std::vector<TLook>& looks) {
    for (const QObject* child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        const auto* widget = static_cast<const QWidget*>(child);
        if (widget->isWindow())
            continue;
        const TImage* pane = nullptr;
        for (const TImage* image : panes)
            if (WidgetOf(*image) == widget)
                pane = image;
        looks.push_back(LookOf(client, widget, pane));
        if (!pane && !looks.back().Rect.isEmpty())
            AddLooks(client, widget, panes, looks);
    }
}

std::vector<const TImage*> PanesOf(const TForm& form) {
    std::vector<const TImage*> panes;
    for (const std::unique_ptr<TComponent>& component : TQtAccess::Components(form))
        if (const auto* image = dynamic_cast<const TImage*>(component.get()))
            panes.push_back(image);
    return panes;
}

} // namespace

const QImage& TSnapFrames::Take(const TForm& form, QRegion& changed) {
    if (form.Factor() != 1) {
        // Zoomed, the window shows its controls at the factor: each frame laid out at ×1
        // and drawn whole, one pixel a point as every other frame, whatever the display's
        // own scale.
        Client = nullptr;
        Picture = ClientPictureOf(form);
        changed = QRegion(Picture.rect());
        return Picture;
    }
    QWidget* const client = ClientOf(form); // what the controls hold back, put on the widgets
    if (client != Client)
        Panes = PanesOf(form);
    std::vector<TLook> looks{LookOf(client, client, nullptr)};
    AddLooks(client, client, Panes, looks);
    const QRect all(QPoint(0, 0), client->size());
    bool whole = client != Client || Picture.size() != all.size() || looks.size() != Looks.size();
    for (std::size_t i = 0; !whole && i < looks.size(); ++i)
        whole = looks[i].Widget != Looks[i].Widget || looks[i].Pane != Looks[i].Pane;
    // A widget that looks different is drawn again where it was and where it is.
    QRegion drawAgain;
    if (whole) {
        if (Picture.size() != all.size())
            Picture = QImage(all.size(), QImage::Format_RGB32);
        drawAgain = all;
    } else {
        for (std::size_t i = 0; i < looks.size(); ++i)
            if (!(looks[i] == Looks[i]))
                drawAgain += QRegion(Looks[i].Rect) + looks[i].Rect;
    }
    // The panes' pixels where they were drawn, taken at every frame so that each holds
    // what changed since the last. Where another widget lies over a pane, or beneath it,
    // the pane is drawn with it instead.
    QRegion copied;
    uchar* const bits = Picture.bits();
    const qsizetype step = Picture.bytesPerLine();
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const TLook& look = looks[i];
        if (!look.Pane)
            continue;
        QRegion mine =
            TQtAccess::TakeDrawn(*look.Pane).translated(look.Rect.topLeft()) & (look.Rect & all);
        if (whole || mine.isEmpty())
            continue;
        mine -= drawAgain;
        for (std::size_t j = 1; j < looks.size(); ++j)
            if (j != i && mine.intersects(looks[j].Rect)) {
                drawAgain += mine & looks[j].Rect;
                mine -= looks[j].Rect;
            }
        const QImage& pixels = TQtAccess::Picture(*look.Pane);
        for (const QRect& rect : mine)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                std::memcpy(bits + y * step + rect.left() * qsizetype(sizeof(QRgb)),
                            pixels.constScanLine(y - look.Rect.top()) +
                                (rect.left() - look.Rect.left()) * qsizetype(sizeof(QRgb)),
                            std::size_t(rect.width()) * sizeof(QRgb));
        copied += mine;
    }
    drawAgain &= all;
    if (!drawAgain.isEmpty())
        client->render(&Picture, drawAgain.boundingRect().topLeft(), drawAgain,
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    changed = copied + drawAgain;
    Looks = std::move(looks);
    Client = client;
    return Picture;
}
