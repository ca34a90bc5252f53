#include "export/ExportDialog.h"

#include "gui/QtAccess.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
} // namespace

bool TExportDialog::ShowModal() {
    QDialog dialog(WindowOf(*Owner));
    dialog.setWindowTitle(Q(Caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* info = new QLabel(QStringLiteral("ステップ 0 〜 %1").arg(LastStep));
    layout->addWidget(info);
    auto* form = new QFormLayout;
    auto spin = [](int low, int high, int value) {
        auto* box = new QSpinBox;
        box->setRange(low, high);
        box->setValue(std::clamp(value, low, high));
        return box;
    };
    auto* first = spin(0, LastStep, Choice.First);
    auto* last = spin(0, LastStep, Choice.Last);
    auto* frame = spin(MinFrameMs, MaxFrameMs, Choice.FrameMs);
    frame->setSuffix(QStringLiteral(" ms"));
    form->addRow(QStringLiteral("最初のステップ(&F):"), first);
    form->addRow(QStringLiteral("最後のステップ(&L):"), last);
    form->addRow(QStringLiteral("1 コマの時間(&T):"), frame);
    layout->addLayout(form);
    // The range stays a range: one end moved past the other takes it along.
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
