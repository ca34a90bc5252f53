// The dialog of Find: the text, and whether it is a regular expression.
#pragma once

#include "gui/Dialogs.h"

class TFindDialog : public TInputDialog {
  public:
    using TInputDialog::TInputDialog;

    bool Regex = false; // 正規表現 ticked at first; the user's after Execute

  protected:
    bool ShowModal() override;
};
