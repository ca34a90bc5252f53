#include "navigation/GoToDialog.h"

#include "gui/QtAccess.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A choice whose mnemonic takes effect at once. Qt's own animates a click for a moment,
// with the focus on the button: what the user types meanwhile is lost, and then the
// field is filled over it.
class TQuickChoice : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            setChecked(true);
            return true;
        }
        return QRadioButton::event(event);
    }
};

} // namespace

bool TGoToDialog::ShowModal() {
    QDialog dialog(WindowOf(*Owner));
    dialog.setWindowTitle(Q(Caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* info = new QLabel(Q(Info));
    info->setTextFormat(Qt::PlainText);
    layout->addWidget(info);
    auto* byStep = new TQuickChoice(QStringLiteral("ステップ(&S)"));
    auto* byTime = new TQuickChoice(QStringLiteral("時間(&T)"));
    byStep->setChecked(true);
    layout->addWidget(byStep);
    layout->addWidget(byTime);
    auto* value = new QLineEdit(QString::number(Step));
    value->setObjectName("Value");
    value->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{1,18}"), value));
    value->selectAll();
    layout->addWidget(value);
    // The field offers the present value of what is chosen.
    QObject::connect(byStep, &QRadioButton::toggled, value, [=](bool on) {
        value->setText(QString::number(on ? Step : Time));
        value->selectAll();
        value->setFocus();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    value->setFocus();
    if (dialog.exec() != QDialog::Accepted || value->text().isEmpty())
        return false;
    Choice = TGoToChoice{byTime->isChecked(), value->text().toLongLong()};
    return true;
}
