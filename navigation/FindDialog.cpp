#include "navigation/FindDialog.h"

bool TFindDialog::ShowModal() {
    TFieldDialog dialog(Owner, Caption);
    const TFieldDialog::TField text = dialog.AddLine("FindText", Prompt, Value, "");
    const TFieldDialog::TField regex = dialog.AddCheck("正規表現(&R)", Regex);
    dialog.Focus(text);
    if (!dialog.Run())
        return false;
    Value = dialog.Text(text);
    Regex = dialog.Chosen(regex);
    return true;
}
