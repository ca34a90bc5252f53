/*
 * Renders the form's client area into images at ×1. A TAtOne object holds the form at that zoom
 * while it lives, so sizes and rectangles are read under one. ClientPicture takes the controls as
 * they are, while TClientFrame keeps one image that ShowCaption redraws in part under a
 * TFrameLook, a passing change to the real widgets. Covered gives separate images of what is
 * stacked over chosen controls.
 */
#include "gui/ClientPicture.h"

#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

QImage ClientPicture(const TForm& form) {
    const TForm::TAtOne atOne(form);
    QWidget* const client = ClientOf(form);
    // The new image's pixels are undefined, so the window background is drawn with the children to
    // fill it.
    QImage picture(client->size(), QImage::Format_RGB32);
    client->render(&picture, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

namespace {

// While it lives, the window's widgets look as in a frame: every button on, the label
// showing the caption given (none: as it is). Put back before any event is handled, so
// the window never shows it.
class TFrameLook {
  public:
    TFrameLook(const std::vector<QWidget*>& buttons, QLabel* label, const QString* caption)
        : Label(caption ? label : nullptr) {
        // Only buttons found off are noted, so the destructor turns off just those.
        for (QWidget* button : buttons)
            if (!button->isEnabled()) {
                button->setEnabled(true);
                Enabled.push_back(button);
            }
        if (Label) {
            Text = Label->text();
            // adjustSize below fits the label to the other text, so its geometry has to be kept
            // along with its text.
            Geometry = Label->geometry();
            if (*caption != Text) {
                Label->setText(*caption);
                Label->adjustSize();
            } else {
                // Nothing was changed, and a null Label makes the destructor leave the label
                // alone.
                Label = nullptr;
            }
        }
    }
    ~TFrameLook() {
        for (QWidget* button : Enabled)
            button->setEnabled(false);
        if (Label) {
            Label->setText(Text);
            Label->setGeometry(Geometry);
        }
    }
    TFrameLook(const TFrameLook&) = delete;
    TFrameLook& operator=(const TFrameLook&) = delete;

  private:
    std::vector<QWidget*> Enabled;
    QLabel* Label;
    QString Text;
    QRect Geometry;
};

// The client area's size at ×1, which every frame has whatever the window's zoom.
QSize ClientSizeAtOne(const TForm& form) {
    const TForm::TAtOne atOne(form);
    return ClientOf(form)->size();
}

} // namespace

struct TClientFrame::TImpl {
    TImpl(const TForm& form, const std::vector<const TButton*>& buttons, const TLabel& label)
        : Form(form), Client(ClientOf(form)), Label(qobject_cast<QLabel*>(WidgetOf(label))),
          Frame(ClientSizeAtOne(form), QImage::Format_RGB32) {
        for (const TButton* button : buttons)
            Buttons.push_back(WidgetOf(*button));
    }

    const TForm& Form;
    QWidget* Client;
    QLabel* Label;
    std::vector<QWidget*> Buttons;
    QImage Frame;
    QRect LabelRect;
    bool Drawn = false;
};

TClientFrame::TClientFrame(const TForm& form, const std::vector<const TButton*>& buttons,
                           const TLabel& label)
    : Impl(std::make_unique<TImpl>(form, buttons, label)) {}

TClientFrame::~TClientFrame() = default;

QImage& TClientFrame::Picture() { return Impl->Frame; }

std::vector<TClientFrame::TCovered>
TClientFrame::Covered(const std::vector<const TControl*>& controls) const {
    // Read as the controls lie out at ×1.
    const TForm::TAtOne atOne(Impl->Form);
    std::vector<QWidget*> widgets;
    for (const TControl* control : controls)
        widgets.push_back(WidgetOf(*control));
    const QObjectList& stack = Impl->Client->children();
    std::vector<TCovered> covered;
    for (QWidget* const below : widgets) {
        TCovered pane{below->geometry(), {}};
        // Qt lists children in stacking order, lowest first, so the walk starts just after the
        // control. For one that is no direct child indexOf gives -1, i starts at 0 and no layer is
        // added.
        for (qsizetype i = stack.indexOf(below) + 1; i > 0 && i < stack.size(); ++i) {
            // What covers a pane is a label or a button.
            QWidget* widget = qobject_cast<QWidget*>(stack[i]);
            if (!widget || widget->isHidden() || !widget->geometry().intersects(pane.Rect) ||
                std::find(widgets.begin(), widgets.end(), widget) != widgets.end())
                continue;
            // Drawn as the window draws it over what lies beneath: its own pixels blended
            // over them.
            TLayer layer{widget->geometry(),
                         QImage(widget->size(), QImage::Format_ARGB32_Premultiplied)};
            layer.Picture.fill(Qt::transparent);
            {
                TFrameLook look(Impl->Buttons, Impl->Label, nullptr);
                widget->render(&layer.Picture, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            pane.Above.push_back(std::move(layer));
        }
        covered.push_back(std::move(pane));
    }
    return covered;
}

QRegion TClientFrame::ShowCaption(const std::string& caption) {
    const QString text = Q(caption);
    const QRect before = Impl->LabelRect;
    // atOne is made before look and so goes after it: the label's geometry was saved at ×1 and
    // must be put back before the zoom returns.
    const TForm::TAtOne atOne(Impl->Form);
    TFrameLook look(Impl->Buttons, Impl->Label, &text);
    Impl->LabelRect = Impl->Label->geometry();
    // The old place is included to wipe a longer caption: a label shrinking from 80 to 50 wide at
    // the same spot still gives a region 80 wide.
    const QRegion region = !Impl->Drawn ? QRegion(Impl->Frame.rect())
                                        : QRegion(before | Impl->LabelRect) & Impl->Frame.rect();
    // render puts the region's top left corner at the offset given, so passing that same corner
    // keeps the pixels in place.
    Impl->Client->render(&Impl->Frame, region.boundingRect().topLeft(), region,
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
    Impl->Drawn = true;
    return region;
}
