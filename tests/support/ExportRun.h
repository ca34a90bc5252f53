// The window's export commands as the user gives them, and the window at each step to
// hold what they wrote against: shared by the tests of the GIF, asciicast and video.
#pragma once

#include "app/Unit1.h"
#include "export/ExportDialog.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What an export command did: the errors it showed, the choice its dialog offered
// (nothing when it was not shown) and that dialog's caption, what the save dialog
// showed, and whether the file is there after it.
struct TExportRun {
    std::vector<std::string> Errors;
    std::optional<TExportChoice> Offered;
    std::string Caption;          // of the export dialog
    std::string Filter, FileName; // of the save dialog
    bool Written = false;
};

// The menu entry's export command (ExportGif1, ExportCast1, ExportVideo1) as the user
// gives it: the steps and frame time chosen in its dialog (nothing: the defaults
// offered), the file in the save dialog; progress told to the hook given (nothing: the
// export goes on).
TExportRun RunExport(TForm1* form, const char* entry, const std::string& path,
                     std::optional<TExportChoice> choice,
                     std::function<bool(int, int)> progress = nullptr);

// The menu entry's export into path with the choice its dialog offers, its progress
// dialog cancelled at the first turn of the event loop the export gives: that dialog's
// label, nothing when none came. The dialog shows only once the work has taken half a
// second, which a fast machine may never reach: it is cancelled shown or not yet.
std::optional<QString> CancelledExport(TForm1* form, const char* entry, const std::string& path);

// What take makes of the window at each step from first to last, as Step and the jumps
// show it.
template <class Shot>
std::vector<Shot> WindowAtSteps(TForm1* form, int first, int last, Shot (*take)(const TForm1&)) {
    std::vector<Shot> shots;
    for (int step = first; step <= last; ++step) {
        form->Playback.GoToStep(step);
        shots.push_back(take(*form));
    }
    return shots;
}

// Where two pictures differ (in size, or the first pixel that does), or an empty string.
QString PictureDifference(const QImage& a, const QImage& b);
