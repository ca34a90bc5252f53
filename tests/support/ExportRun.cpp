/*
 * Drives the export menu entries with their dialogs answered by hooks, and compares pictures. Both
 * export helpers install their hooks first and then click the entry; the click runs the export,
 * during which the hooks fill in the locals they capture by reference.
 */
#include "support/ExportRun.h"

#include "support/TestSupport.h"

#include <QProgressDialog>
#include <QTimer>
#include <unistd.h>

TExportRun RunExport(TForm1* form, const char* entry, const std::string& path,
                     std::optional<TExportChoice> choice, std::function<bool(int, int)> progress) {
    TExportRun run;
    TErrorLog errors;
    THookScope hooks;
    hooks.Answer<TExportDialog>([&](TExportDialog& dialog) {
        // Recorded before the caller's choice overwrites it, so Offered keeps the dialog's
        // defaults.
        run.Offered = dialog.Choice;
        run.Caption = dialog.Caption;
        if (choice)
            dialog.Choice = *choice;
        return true;
    });
    hooks.AnswerSaveDialog([&](const TSaveDialog& dialog) {
        run.Filter = dialog.Filter;
        run.FileName = dialog.FileName;
        return std::optional<std::string>(path);
    });
    hooks.OnProgress(progress ? progress : [](int, int) { return true; });
    MenuItemOf(*form, entry)->Click();
    run.Errors = errors.Messages;
    // Tests existence only: a file already at path before the export counts as written too.
    run.Written = ::access(path.c_str(), F_OK) == 0;
    return run;
}

std::optional<QString> CancelledExport(TForm1* form, const char* entry, const std::string& path) {
    THookScope hooks;
    hooks.Answer<TExportDialog>([](TExportDialog&) { return true; });
    hooks.AnswerSaveDialog([&](const TSaveDialog&) { return std::optional<std::string>(path); });
    std::optional<QString> label;
    QTimer poll;
    // A zero interval fires on every turn of the event loop, so the poll catches the progress
    // dialog early.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Once label is set, later ticks do nothing, so cancel is called once.
        if (auto* progress = WindowOf(*form)->findChild<QProgressDialog*>(); progress && !label) {
            label = progress->labelText();
            progress->cancel();
        }
    });
    poll.start();
    MenuItemOf(*form, entry)->Click();
    return label;
}

QString PictureDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QString("size %1x%2, not %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    // Equal sizes keep b.pixel in range. Rows go top down, so the first difference is the topmost,
    // then leftmost; opaque red against black reads "ffff0000, not ff000000".
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QString("pixel %1,%2: %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}
