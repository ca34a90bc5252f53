#include "export/ExportDialog.h"

#include <algorithm>
#include <string>

bool TExportDialog::ShowModal() {
    TFieldDialog dialog(Owner, Caption);
    dialog.AddNote("ステップ 0 〜 " + std::to_string(LastStep));
    const TFieldDialog::TField first =
        dialog.AddNumber("FirstStep", "最初のステップ(&F):", 0, LastStep, Choice.First);
    const TFieldDialog::TField last =
        dialog.AddNumber("LastStep", "最後のステップ(&L):", 0, LastStep, Choice.Last);
    const TFieldDialog::TField frame = dialog.AddNumber("FrameMs", "1 コマの時間(&T):", MinFrameMs,
                                                        MaxFrameMs, Choice.FrameMs, " ms");
    dialog.AddNote("1 コマは " + std::to_string(MinFrameMs) + " 〜 " + std::to_string(MaxFrameMs) +
                   " ms");
    // The range stays a range: one end moved past the other takes it along, once its
    // editing has ended (or by its arrows).
    dialog.OnChange = [&](TFieldDialog::TField changed) {
        if (changed == first && dialog.Number(last) < dialog.Number(first))
            dialog.SetNumber(last, dialog.Number(first));
        else if (changed == last && dialog.Number(first) > dialog.Number(last))
            dialog.SetNumber(first, dialog.Number(last));
    };
    dialog.Focus(first);
    if (!dialog.Run())
        return false;
    Choice = TExportChoice{dialog.Number(first), dialog.Number(last), dialog.Number(frame)};
    return true;
}

bool TExportDialog::Accept() {
    TExportChoice choice = Choice;
    choice.First = std::clamp(choice.First, 0, std::max(LastStep, 0));
    choice.Last = std::clamp(choice.Last, 0, std::max(LastStep, 0));
    if (choice.First > choice.Last)
        std::swap(choice.First, choice.Last);
    choice.FrameMs = std::clamp(choice.FrameMs, MinFrameMs, MaxFrameMs);
    Choice = choice;
    return true;
}
