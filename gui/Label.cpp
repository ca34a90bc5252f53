#include "gui/Controls.h"

#include "base/Trace.h"
#include "gui/FrameGate.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QEvent>
#include <QLabel>

namespace {

// Sized to its text in the font it has now: Qt may resolve the font again after the text
// was laid out (the form's font set, the window given its screen).
class TFittingLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
            adjustSize();
    }
};

} // namespace

TLabel::TLabel(TForm* owner, std::string name, int left, int top)
    : TControl(owner, std::move(name)), View(new TFittingLabel(TQtAccess::ClientAsIs(*owner))),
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
    // Qt tells a screen reader the new name.
    if (!AccessibleName.empty())
        View->setAccessibleName(Q(AccessibleName + " " + Text));
}

void TLabel::SetAccessible(const std::string& name, const std::string& description) {
    AccessibleName = name;
    TControl::SetAccessible(name + " " + Text, description);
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
