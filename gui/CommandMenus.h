// The window's menus made from its commands: an item each, with its caption, keys and
// tooltip, in the menu the command names, and every command again in the context menu;
// each item on or off, and checked, as its command's rules say.
#pragma once

#include "base/CommandTable.h"
#include "gui/Controls.h"

#include <string>
#include <vector>

class TPanel;

class TCommandMenus {
  public:
    // Makes an item for each command, but takes those the form's designer made (found by
    // their names among designed) as they are, in the menus they are in. The menus that
    // sit on the menu bar are made whole here; the form puts them on it (Headers).
    TCommandMenus(TForm& form, TCommandList commands, const std::vector<TMenuItem*>& designed,
                  TPopupMenu& context);
    TCommandMenus(const TCommandMenus&) = delete;
    TCommandMenus& operator=(const TCommandMenus&) = delete;

    const TCommandList& Commands() const { return List; }
    // The menus made for the menu bar, in the order of the commands.
    const std::vector<TMenuItem*>& Headers() const { return HeaderItems; }
    // The item of the command (or menu) of the object name; nullptr when none.
    TMenuItem* ItemOf(const std::string& item) const;

    // Runs the command of the name as its entry does: nothing when it cannot run now,
    // errors to the error box. With an argument, what it runs with one. NoMatch when a
    // find found no further match.
    TOutcome Run(const std::string& name,
                 const std::optional<std::string>& argument = std::nullopt);
    // The commands' keys also in the panel, those it leaves to the window (its own keys
    // stay its), each running its item as the window's keys do.
    void KeysIn(TPanel& panel) const;
    // Each item on or off, checked or not, and captioned as its command's rules say now.
    void Refresh();
    // Runs a handler that changes the state outside the commands (a button's click): the
    // items follow the state it leaves, also when it fails.
    void Follow(const std::function<void()>& handler);

    // The list of keys: one row a command with keys, of those the filter takes, in the
    // commands' order: its caption, its keys, and for a button how it looks, split by
    // tabs. A menu whose commands all have keys is one row, as its first and last; one
    // whose commands have none, a row of its first and last.
    std::string KeyRows(const std::function<bool(const TCommand&)>& filter) const;

  private:
    struct TEntry {
        const TCommand* Command;
        TMenuItem* Item;
    };
    void Guarded(const TCommand& command, const std::function<void()>& run);
    TCommandList List;
    std::vector<TEntry> Entries;
    std::vector<TMenuItem*> HeaderItems;
};
