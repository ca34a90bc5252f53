// The dialog of Go to: a step number, or a time as the label shows it.
#pragma once

#include "gui/Dialogs.h"

#include <string>

struct TGoToChoice {
    bool ByTime = false;
    long long Value = 0;
};

class TGoToDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    std::string Caption;
    std::string Info;   // what the viewer shows now, above the choice
    long long Step = 0; // the values offered first
    long long Time = 0;
    long long LastStep = 0;
    TGoToChoice Choice; // the user's after Execute

  protected:
    bool ShowModal() override;
};
