#include "gui/Dialogs.h"

#include "gui/Application.h"
#include "gui/Hooks.h"
#include "gui/OpenDialogLook.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <algorithm>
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
std::optional<std::string> ChosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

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
    const std::optional<std::string> chosen = ChosenFile(dialog);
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
    const std::optional<std::string> chosen = ChosenFile(dialog);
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
