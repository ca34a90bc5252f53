// The export's dialog: which steps to export and the time each frame shows.
#pragma once

#include "export/Video.h"
#include "gui/Dialogs.h"

#include <string>

struct TExportChoice {
    int First = 0, Last = 0;
    int FrameMs = 500;
    // A video's constant quality, 1 (smallest file) to 100, when the dialog asks it.
    int VideoQuality = TVideoOptions::DefaultQuality;
};

class TExportDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    std::string Caption;
    int LastStep = 0;     // the range offered is 0 to this
    TExportChoice Choice; // offered first; the user's after Execute, First <= Last
    bool AsksVideoQuality = false;

    static constexpr int MinFrameMs = 20;
    static constexpr int MaxFrameMs = 60000;

  protected:
    bool ShowModal() override;
    // The range inside the steps and in order, the frame time inside its limits.
    bool Accept() override;
};
