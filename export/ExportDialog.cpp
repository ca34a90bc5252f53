#include "export/ExportDialog.h"

#include "gui/QtAccess.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A number field that takes any number typed and, once the editing ends, shows it moved
// into its range, rather than refusing the keys or going back to the old value unseen.
class TClampedSpinBox : public QSpinBox {
  public:
    TClampedSpinBox(int low, int high, int value) {
        setRange(low, high);
        setValue(std::clamp(value, low, high));
        // The value changes when the editing ends, not at each key: typing 300 must not
        // be taken as 3 on the way.
        setKeyboardTracking(false);
    }

  protected:
    QValidator::State validate(QString& input, int& position) const override {
        const QString digits = Digits(input);
        if (digits.isEmpty())
            return QValidator::Intermediate;
        if (digits.size() > 9 || digits.contains(QRegularExpression("[^0-9]")))
            return QSpinBox::validate(input, position);
        const int value = digits.toInt();
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
    }
    void fixup(QString& input) const override {
        const QString digits = Digits(input);
        bool number = false;
        const long long value = digits.toLongLong(&number);
        if (number)
            input = prefix() + QString::number(std::clamp<long long>(value, minimum(), maximum())) +
                    suffix();
    }

  private:
    QString Digits(const QString& input) const {
        QString text = input;
        if (!prefix().isEmpty() && text.startsWith(prefix()))
            text.remove(0, prefix().size());
        if (!suffix().isEmpty() && text.endsWith(suffix()))
            text.chop(suffix().size());
        return text.trimmed();
    }
};

} // namespace

bool TExportDialog::ShowModal() {
    QDialog dialog(WindowOf(*Owner));
    dialog.setWindowTitle(Q(Caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* info = new QLabel(QStringLiteral("ステップ 0 〜 %1").arg(LastStep));
    layout->addWidget(info);
    auto* form = new QFormLayout;
    auto* first = new TClampedSpinBox(0, LastStep, Choice.First);
    auto* last = new TClampedSpinBox(0, LastStep, Choice.Last);
    auto* frame = new TClampedSpinBox(MinFrameMs, MaxFrameMs, Choice.FrameMs);
    first->setObjectName("FirstStep");
    last->setObjectName("LastStep");
    frame->setObjectName("FrameMs");
    frame->setSuffix(QStringLiteral(" ms"));
    form->addRow(QStringLiteral("最初のステップ(&F):"), first);
    form->addRow(QStringLiteral("最後のステップ(&L):"), last);
    form->addRow(QStringLiteral("1 コマの時間(&T):"), frame);
    auto* limits =
        new QLabel(QStringLiteral("1 コマは %1 〜 %2 ms").arg(MinFrameMs).arg(MaxFrameMs));
    form->addRow(QString(), limits);
    layout->addLayout(form);
    // The range stays a range: one end moved past the other takes it along, once its
    // editing has ended (or by its arrows).
    QObject::connect(first, &QSpinBox::valueChanged, last, [=](int value) {
        if (last->value() < value)
            last->setValue(value);
    });
    QObject::connect(last, &QSpinBox::valueChanged, first, [=](int value) {
        if (first->value() > value)
            first->setValue(value);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    first->setFocus();
    first->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A number still being typed counts as typed.
    for (QSpinBox* box : {first, last, frame})
        box->interpretText();
    Choice = TExportChoice{first->value(), last->value(), frame->value()};
    return true;
}

bool TExportDialog::Accept() {
    TExportChoice choice = Choice;
    choice.First = std::clamp(choice.First, 0, std::max(LastStep, 0));
    choice.Last = std::clamp(choice.Last, 0, std::max(LastStep, 0));
    if (choice.First > choice.Last)
        std::swap(choice.First, choice.Last);
    choice.FrameMs = std::clamp(choice.FrameMs, MinFrameMs, MaxFrameMs);
    Choice = choice;
    return true;
}
