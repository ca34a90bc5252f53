#include "navigation/GoToDialog.h"

#include <charconv>

bool TGoToDialog::ShowModal() {
    TFieldDialog dialog(Owner, Caption);
    dialog.AddNote(Info);
    const TFieldDialog::TField byStep = dialog.AddChoice("ステップ(&S)", true);
    const TFieldDialog::TField byTime = dialog.AddChoice("時間(&T)", false);
    const TFieldDialog::TField value =
        dialog.AddLine("Value", "", std::to_string(Step), "[0-9]{1,18}");
    // The field offers the present value of what is chosen.
    dialog.OnChange = [&](TFieldDialog::TField changed) {
        if (changed != byStep && changed != byTime)
            return;
        dialog.SetText(value, std::to_string(changed == byStep ? Step : Time));
        dialog.Focus(value);
    };
    dialog.Focus(value);
    if (!dialog.Run())
        return false;
    // Up to 18 digits, as the field takes them: never past a long long.
    const std::string typed = dialog.Text(value);
    long long number = 0;
    const auto [end, fault] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
    if (typed.empty() || fault != std::errc() || end != typed.data() + typed.size())
        return false;
    Choice = TGoToChoice{dialog.Chosen(byTime), number};
    return true;
}
