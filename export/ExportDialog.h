// The export's dialog: which steps to export and the time each frame shows.
#pragma once

#include "export/Video.h"
#include "gui/Dialogs.h"

#include <string>

struct TExportChoice {
    int First = 0, Last = 0;
    int FrameMs = 500;
    // A video's scale and quality, when the dialog asks them.
    int VideoScale = TVideoOptions{}.Scale;
    int VideoQuality = TVideoOptions::DefaultQuality;
    // A recording's markers at the chapters of the watched row rather than the time.
    bool ChapterMarkers = false;
    TVideoOptions Video() const { return {VideoScale, VideoQuality}; }
};

class TExportDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    std::string Caption;
    int LastStep = 0;     // the range offered is 0 to this
    TExportChoice Choice; // offered first; the user's after Execute, First <= Last
    bool AsksVideo = false;
    bool AsksMarkers = false; // what a recording's markers say
    bool HasChapters = false; // a row is watched: its chapters can be the markers

    static constexpr int MinFrameMs = 20;
    static constexpr int MaxFrameMs = 60000;

  protected:
    bool ShowModal() override;
    // The range inside the steps and in order, the frame time inside its limits.
    bool Accept() override;
};
