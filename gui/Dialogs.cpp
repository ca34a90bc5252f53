#include "gui/Dialogs.h"

#include "gui/QtAccess.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

std::function<std::optional<std::string>(const std::string&, const std::string&)> InputQueryAnswer;

std::function<std::optional<TGoToChoice>(const TGoToDialog&)> TGoToDialog::Answer;

namespace {
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

QWidget* MainWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}
} // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::optional<std::string> answer;
    if (InputQueryAnswer) {
        answer = InputQueryAnswer(caption, prompt);
    } else {
        QInputDialog dialog(MainWindow());
        dialog.setWindowTitle(Q(caption));
        dialog.setLabelText(Q(prompt));
        dialog.setTextValue(Q(value));
        dialog.setInputMode(QInputDialog::TextInput);
        if (dialog.exec() == QDialog::Accepted)
            answer = dialog.textValue().toStdString();
    }
    if (!answer)
        return false;
    value = *answer;
    return true;
}

bool TGoToDialog::Execute() {
    std::optional<TGoToChoice> chosen;
    if (Answer) {
        chosen = Answer(*this);
    } else {
        QDialog dialog(WindowOf(*Owner));
        dialog.setWindowTitle(Q(Caption));
        auto* layout = new QVBoxLayout(&dialog);
        auto* info = new QLabel(Q(Info));
        info->setTextFormat(Qt::PlainText);
        layout->addWidget(info);
        auto* byStep = new QRadioButton(QStringLiteral("ステップ(&S)"));
        auto* byTime = new QRadioButton(QStringLiteral("時間(&T)"));
        byStep->setChecked(true);
        layout->addWidget(byStep);
        layout->addWidget(byTime);
        auto* value = new QLineEdit(QString::number(Step));
        value->setValidator(
            new QRegularExpressionValidator(QRegularExpression("[0-9]{1,18}"), value));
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
        if (dialog.exec() == QDialog::Accepted && !value->text().isEmpty())
            chosen = TGoToChoice{byTime->isChecked(), value->text().toLongLong()};
    }
    if (!chosen)
        return false;
    Choice = *chosen;
    return true;
}
