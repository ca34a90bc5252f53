#include "gui/ExportDialogs.h"

#include "gui/OpenDialogLook.h"
#include "gui/QtAccess.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

std::function<std::optional<std::string>(const TSaveDialog&)> TSaveDialog::Answer;
std::function<std::optional<TExportChoice>(const TExportDialog&)> TExportDialog::Answer;
std::function<bool(int, int)> TProgress::Answer;

namespace {
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
} // namespace

bool TSaveDialog::Execute() {
    std::optional<std::string> chosen;
    if (Answer) {
        chosen = Answer(*this);
    } else {
        // "description|pattern|..." becomes Qt's "description (pattern);;...".
        const QStringList parts = Q(Filter).split('|');
        QStringList filters;
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        QFileDialog dialog(WindowOf(*Owner), Q(Caption));
        // As the open dialog looks: Qt's own, in the program's language, wide enough.
        FitOpenDialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        if (parts.size() >= 2) {
            QString suffix = parts[1].section(';', 0, 0);
            dialog.setDefaultSuffix(suffix.mid(suffix.lastIndexOf('.') + 1));
        }
        dialog.setDirectory(InitialDir.empty() ? QDir::currentPath()
                                               : QFile::decodeName(InitialDir.c_str()));
        if (!FileName.empty())
            dialog.selectFile(QFile::decodeName(FileName.c_str()));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    }
    if (!chosen || chosen->empty())
        return false;
    FileName = *chosen;
    return true;
}

bool TExportDialog::Execute() {
    std::optional<TExportChoice> chosen;
    if (Answer) {
        chosen = Answer(*this);
    } else {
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
        if (dialog.exec() == QDialog::Accepted)
            chosen = TExportChoice{first->value(), last->value(), frame->value()};
    }
    if (!chosen)
        return false;
    TExportChoice choice = *chosen;
    choice.First = std::clamp(choice.First, 0, std::max(LastStep, 0));
    choice.Last = std::clamp(choice.Last, 0, std::max(LastStep, 0));
    if (choice.First > choice.Last)
        std::swap(choice.First, choice.Last);
    choice.FrameMs = std::clamp(choice.FrameMs, MinFrameMs, MaxFrameMs);
    Choice = choice;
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
    if (!Answer) {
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
    if (Answer && !Answer(done, Impl->Total))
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
