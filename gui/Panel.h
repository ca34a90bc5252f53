// A window of its own beside the form, of tabs that each hold a list: rows made as they
// are shown (the program says how many there are and what a shown cell says), a click
// or Enter on a row told to the program, the selection copied as text, and on a tab
// that asks for it a filter field above the list and actions on a row in its menu.
#pragma once

#include "gui/Controls.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TListSource {
    std::function<std::size_t()> Count;
    std::function<std::string(std::size_t row, int column)> Cell;
};

class TPanel : public TComponent {
  public:
    TPanel(TForm* owner, std::string name, const std::string& caption);
    ~TPanel() override;

    // Adds a tab of a list with the columns' captions; filter: a field above it, its
    // text told through OnFilter as it is typed. Returns the tab's index.
    int AddList(const std::string& caption, const std::vector<std::string>& columns,
                TListSource source, bool filter = false);
    // The columns' widths by what they show: each as wide as its caption or the widest
    // text given for it (several such texts, one a line: the widest of them), at the
    // zoom; the last stretches, and the window is made as wide as the widest tab needs
    // (the screen allowing), again at each zoom.
    void FitColumns(int tab, const std::vector<std::string>& widest);
    // An entry of the menu a right click on a row of the tab opens.
    void AddRowAction(int tab, const std::string& caption,
                      std::function<void(std::size_t row)> action);
    // The number of rows or what they say changed: the list asks again.
    void Refresh(int tab);
    // The line under the list (how many, whether more are coming).
    void SetNote(int tab, const std::string& utf8);
    void SelectRow(int tab, std::size_t row);
    void ShowTab(int tab);
    int CurrentTab() const;

    void Show();
    void Hide();
    bool Visible() const;

    // The main window's keys, also while the panel is active: of the keys given, those
    // with Ctrl or Alt and the function keys run the handler; the plain keys stay the
    // lists' and the filter field's (typing, moving along a list), and so does Ctrl+C,
    // which copies the rows selected.
    void AddWindowKeys(const std::vector<std::string>& keys, std::function<void()> run);

    std::function<void(int tab, std::size_t row)> OnActivate;
    std::function<void(int tab, const std::string& filter)> OnFilter;

    QWidget* Window() const;

  private:
    class Lists;
    void Fit();
    // Alt and a letter of the main window's menu bar open that menu there, as they do in
    // that window; never typed into the filter field.
    void FollowMenuKeys();
    void Zoomed(int factor) override;
    Lists* const View;
};
