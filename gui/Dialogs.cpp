#include "gui/Dialogs.h"

#include "gui/Application.h"
#include "gui/Hooks.h"
#include "gui/OpenDialogLook.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"
#include "gui/Zoomed.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <typeindex>

namespace {

// Qt's file dialog keeps its state (the folders visited, the column widths) in the
// user's Qt settings file, written whenever one closes. The program writes nothing it
// was not asked to: the user's settings are placed where no file can ever be made, so
// the dialog's state lives only as long as the dialog.
void KeepDialogStateInMemory() {
    static const bool kept = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    static_cast<void>(kept);
}

// The window a dialog of the component stands over: its owner's, else the main form's.
QWidget* ParentOf(const TForm* owner) {
    if (!owner)
        owner = Application->MainForm();
    return owner ? WindowOf(*owner) : nullptr;
}

// Qt's file dialog as the open dialog looks: Qt's own, in the program's language, wide
// enough, its filters from "description|pattern|..." pairs.
void SetUpFileDialog(QFileDialog& dialog, const std::string& filter) {
    FitOpenDialog(dialog);
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    dialog.setNameFilters(filters);
    // Each filter's description alone, as the filter string gives it, not with Qt's
    // pattern list appended a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (parts.size() >= 2) {
        const QString suffix = parts[1].section(';', 0, 0);
        dialog.setDefaultSuffix(suffix.mid(suffix.lastIndexOf('.') + 1));
    }
}

// The file chosen, as bytes; nothing for a cancel.
std::optional<std::string> ChosenFile(QFileDialog& dialog, const TForm* owner) {
    FollowZoom(dialog, owner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

// A choice whose access key takes effect at once. Qt's own animates a click for a moment,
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

// A check box whose access key takes effect at once, for the same reason.
class TQuickCheck : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            toggle();
            return true;
        }
        return QCheckBox::event(event);
    }
};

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

bool TCommonDialog::Execute() {
    const std::optional<bool> answered = AnswerInUsersPlace(*this);
    const bool chosen = answered ? *answered : ShowModal();
    return chosen && Accept();
}

bool TOpenDialog::ShowModal() {
    KeepDialogStateInMemory();
    QFileDialog dialog(ParentOf(Owner), QString(), QFile::decodeName(InitialDir.c_str()));
    SetUpFileDialog(dialog, Filter);
    dialog.setDefaultSuffix(QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(Options.count(ofFileMustExist) ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(Options.count(ofEnableSizing) > 0);
    const std::optional<std::string> chosen = ChosenFile(dialog, Owner);
    if (chosen)
        FileName = *chosen;
    return chosen.has_value();
}

bool TSaveDialog::ShowModal() {
    KeepDialogStateInMemory();
    QFileDialog dialog(ParentOf(Owner), Q(Caption));
    SetUpFileDialog(dialog, Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(InitialDir.empty() ? QDir::currentPath()
                                           : QFile::decodeName(InitialDir.c_str()));
    if (!FileName.empty())
        dialog.selectFile(QFile::decodeName(FileName.c_str()));
    const std::optional<std::string> chosen = ChosenFile(dialog, Owner);
    if (chosen)
        FileName = *chosen;
    return chosen.has_value();
}

bool TInputDialog::ShowModal() {
    QInputDialog dialog(ParentOf(Owner));
    dialog.setWindowTitle(Q(Caption));
    dialog.setLabelText(Q(Prompt));
    dialog.setTextValue(Q(Value));
    dialog.setInputMode(QInputDialog::TextInput);
    FollowZoom(dialog, Owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Value = dialog.textValue().toStdString();
    return true;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    TInputDialog dialog(Application->MainForm(), "InputQuery");
    dialog.Caption = caption;
    dialog.Prompt = prompt;
    dialog.Value = value;
    if (!dialog.Execute())
        return false;
    value = dialog.Value;
    return true;
}

struct TFieldDialog::TImpl {
    explicit TImpl(const TForm* owner)
        : Owner(owner), Dialog(ParentOf(owner)), Column(new QVBoxLayout(&Dialog)) {}

    // A field placed: one with a label in a row of the form under what stands before it,
    // one without across the column, which ends that form. Its number among the fields.
    TField Place(QWidget* widget, const std::string& label = {}) {
        const auto field = static_cast<TField>(Fields.size());
        Fields.push_back(widget);
        if (label.empty()) {
            Column->addWidget(widget);
            Form = nullptr;
            return field;
        }
        if (!Form) {
            Form = new QFormLayout;
            Column->addLayout(Form);
        }
        Form->addRow(Q(label), widget);
        return field;
    }
    template <class T> T* Field(TField field) const {
        auto* widget = qobject_cast<T*>(Fields.at(static_cast<std::size_t>(field)));
        if (!widget)
            throw std::logic_error("a field of another kind");
        return widget;
    }

    const TForm* Owner;
    QDialog Dialog;
    QVBoxLayout* Column;
    QFormLayout* Form = nullptr;
    QDialogButtonBox* Buttons = nullptr;
    std::vector<QWidget*> Fields;
};

TFieldDialog::TFieldDialog(const TForm* owner, const std::string& caption)
    : Impl(std::make_unique<TImpl>(owner)) {
    Impl->Dialog.setWindowTitle(Q(caption));
}

TFieldDialog::~TFieldDialog() = default;

void TFieldDialog::AddNote(const std::string& text) {
    auto* note = new QLabel(Q(text));
    note->setTextFormat(Qt::PlainText);
    if (Impl->Form)
        Impl->Form->addRow(QString(), note);
    else
        Impl->Column->addWidget(note);
}

TFieldDialog::TField TFieldDialog::AddChoice(const std::string& caption, bool chosen,
                                             bool enabled) {
    auto* choice = new TQuickChoice(Q(caption));
    choice->setChecked(chosen);
    choice->setEnabled(enabled);
    const TField field = Impl->Place(choice);
    // Through the boundary as every handler: an error goes to the box, not through Qt.
    QObject::connect(choice, &QRadioButton::toggled, &Impl->Dialog, [this, field](bool on) {
        if (on && OnChange)
            RunGuarded([&] { OnChange(field); });
    });
    return field;
}

TFieldDialog::TField TFieldDialog::AddCheck(const std::string& caption, bool checked) {
    auto* check = new TQuickCheck(Q(caption));
    check->setChecked(checked);
    const TField field = Impl->Place(check);
    QObject::connect(check, &QCheckBox::toggled, &Impl->Dialog, [this, field](bool) {
        if (OnChange)
            RunGuarded([&] { OnChange(field); });
    });
    return field;
}

TFieldDialog::TField TFieldDialog::AddLine(const std::string& name, const std::string& label,
                                           const std::string& text, const std::string& pattern) {
    auto* line = new QLineEdit(Q(text));
    line->setObjectName(Q(name));
    if (!pattern.empty())
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(Q(pattern)), line));
    return Impl->Place(line, label);
}

TFieldDialog::TField TFieldDialog::AddNumber(const std::string& name, const std::string& label,
                                             int low, int high, int value,
                                             const std::string& suffix) {
    auto* number = new TClampedSpinBox(low, high, value);
    number->setObjectName(Q(name));
    if (!suffix.empty())
        number->setSuffix(Q(suffix));
    const TField field = Impl->Place(number, label);
    QObject::connect(number, &QSpinBox::valueChanged, &Impl->Dialog, [this, field](int) {
        if (OnChange)
            RunGuarded([&] { OnChange(field); });
    });
    return field;
}

void TFieldDialog::SetText(TField field, const std::string& text) {
    Impl->Field<QLineEdit>(field)->setText(Q(text));
}

void TFieldDialog::SetNumber(TField field, int value) {
    Impl->Field<QSpinBox>(field)->setValue(value);
}

void TFieldDialog::Focus(TField field) {
    QWidget* widget = Impl->Fields.at(static_cast<std::size_t>(field));
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->selectAll();
    widget->setFocus();
    if (auto* number = qobject_cast<QSpinBox*>(widget))
        number->selectAll();
}

bool TFieldDialog::Run() {
    // Under the fields, once however often the dialog is shown.
    if (!Impl->Buttons) {
        Impl->Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Impl->Column->addWidget(Impl->Buttons);
        QObject::connect(Impl->Buttons, &QDialogButtonBox::accepted, &Impl->Dialog,
                         &QDialog::accept);
        QObject::connect(Impl->Buttons, &QDialogButtonBox::rejected, &Impl->Dialog,
                         &QDialog::reject);
    }
    FollowZoom(Impl->Dialog, Impl->Owner);
    const bool chosen = Impl->Dialog.exec() == QDialog::Accepted;
    if (chosen)
        for (QWidget* widget : Impl->Fields)
            if (auto* number = qobject_cast<QSpinBox*>(widget))
                number->interpretText();
    return chosen;
}

std::string TFieldDialog::Text(TField field) const {
    return Impl->Field<QLineEdit>(field)->text().toStdString();
}

int TFieldDialog::Number(TField field) const { return Impl->Field<QSpinBox>(field)->value(); }

bool TFieldDialog::Chosen(TField field) const {
    return Impl->Field<QAbstractButton>(field)->isChecked();
}

struct TProgress::TImpl {
    QPointer<QWidget> Window;
    bool WasVisible = false;
    int Total = 0;
    std::unique_ptr<QProgressDialog> Dialog;
    QElapsedTimer SinceEvents;
    bool Cancelled = false;
};

TProgress::TProgress(const TForm& owner, const std::string& caption, const std::string& text,
                     int total)
    : Impl(std::make_unique<TImpl>()) {
    Impl->Window = WindowOf(owner);
    Impl->WasVisible = Impl->Window->isVisible();
    Impl->Total = total;
    if (!DriverHooks().Progress) {
        Impl->Dialog = std::make_unique<QProgressDialog>(Q(text), QStringLiteral("キャンセル"), 0,
                                                         std::max(total, 1), WindowOf(owner));
        Impl->Dialog->setWindowTitle(Q(caption));
        FollowZoom(*Impl->Dialog, &owner);
        Impl->Dialog->setWindowModality(Qt::WindowModal);
        Impl->Dialog->setMinimumDuration(500);
        Impl->Dialog->setAutoClose(false);
        Impl->Dialog->setAutoReset(false);
        Impl->Dialog->setValue(0);
    }
    Impl->SinceEvents.start();
}

TProgress::~TProgress() = default;

bool TProgress::Advance(int done) {
    if (const TProgressHook hook = DriverHooks().Progress; hook && !hook(done, Impl->Total))
        Impl->Cancelled = true;
    // Events now and then keep the window painting and the cancel button working,
    // without costing the work more than a little.
    if (Impl->SinceEvents.elapsed() >= 30 || done >= Impl->Total) {
        if (Impl->Dialog)
            Impl->Dialog->setValue(std::min(done, Impl->Total));
        QCoreApplication::processEvents();
        Impl->SinceEvents.restart();
    }
    if (Impl->Dialog && Impl->Dialog->wasCanceled())
        Impl->Cancelled = true;
    // The window closed meanwhile: nobody waits for the work any more.
    if (!Impl->Window || (Impl->WasVisible && !Impl->Window->isVisible()))
        Impl->Cancelled = true;
    return !Impl->Cancelled;
}
