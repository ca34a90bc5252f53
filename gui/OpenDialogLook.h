// How the open dialog is shown: Qt's own dialog on every desktop (so it speaks the
// program's language, its sizes and dates too), wide enough for its columns, closed by
// one Escape.
#pragma once

class QFileDialog;

// The dialog's size on opening; the user may resize it.
constexpr int OpenDialogWidth = 800, OpenDialogHeight = 500;

void FitOpenDialog(QFileDialog& dialog);
