/*
 * Turns a list of commands into menu items, a context menu, window keys and a table of those keys.
 * The constructor binds each command that names an item to a designed or newly created one and
 * records the pairs in Entries, which the other methods walk. Entries and the click handlers point
 * into List and at this object, so neither may move or change afterwards. Clicks and Run both pass
 * through Guarded, which asks the command's rule and then refreshes every item's state.
 */
#include "gui/CommandMenus.h"

#include "gui/Application.h"
#include "gui/Panel.h"

#include <map>
#include <stdexcept>

TCommandMenus::TCommandMenus(TForm& form, TCommandList commands,
                             const std::vector<TMenuItem*>& designed, TPopupMenu& context)
    : List(std::move(commands)) {
    std::map<std::string, TMenuItem*> items;
    std::map<std::string, bool> own; // made by the designer
    for (TMenuItem* item : designed) {
        items[item->Name] = item;
        own[item->Name] = true;
    }
    std::map<std::string, std::vector<TMenuItem*>> choices;
    for (const TCommand& command : List) {
        if (command.Item.empty()) {
            Entries.push_back({&command, nullptr});
            continue;
        }
        // A null entry means the name is new and an item is created for it. One found there must
        // be the designer's, as a created one shows that an earlier command took the name. The
        // reference stays valid while later lookups add to the map.
        TMenuItem*& item = items[command.Item];
        if (!item)
            item = form.Create<TMenuItem>(command.Item, command.Caption);
        else if (!own[command.Item])
            throw std::logic_error("two commands with the item " + command.Item);
        if (!command.Keys.empty())
            item->SetShortCut(command.Keys);
        if (command.Run)
            item->OnClick = [this, &command] { Guarded(command, [&command] { command.Run(); }); };
        if (!command.Choice.empty())
            choices[command.Choice].push_back(item);
        Entries.push_back({&command, item});
        // A designed item is only bound to its command and keeps the place it has.
        if (own[command.Item])
            continue;
        if (command.Menu.empty()) {
            HeaderItems.push_back(item);
            continue;
        }
        // A menu must be designed or come earlier in the list than its items; the lookup gives
        // null for an unknown name.
        TMenuItem* const menu = items[command.Menu];
        if (!menu)
            throw std::logic_error("no menu " + command.Menu + " before " + command.Item);
        if (command.LineBefore)
            menu->Add(form.Create<TMenuItem>(command.Item + "Line", "-"));
        menu->Add(item);
    }
    for (const auto& [name, group] : choices)
        TMenuItem::MakeChoice(group);

    // The context menu: what each menu of the bar holds, a line between two menus.
    std::map<std::string, bool> onBar;
    for (const TCommand& command : List)
        if (!command.Item.empty() && command.Menu.empty())
            onBar[command.Item] = true;
    std::string lastMenu;
    for (const TEntry& entry : Entries) {
        const TCommand& command = *entry.Command;
        // Headers have an empty Menu, which is never a key of onBar, and items of a nested menu
        // name one that is not on the bar. Both are skipped, as the nested menu's own item brings
        // its contents along.
        if (!entry.Item || !onBar[command.Menu])
            continue;
        // With A and B in one menu and C in the next, the result is A, B, line, C. The first item
        // gets no line, even with LineBefore.
        if (!lastMenu.empty() && (command.Menu != lastMenu || command.LineBefore))
            context.Add(form.Create<TMenuItem>(command.Item + "ContextLine", "-"));
        lastMenu = command.Menu;
        context.Add(entry.Item);
    }
    // In its menus by now, which then show it.
    for (const TEntry& entry : Entries)
        if (entry.Item && !entry.Command->Hint.empty())
            entry.Item->SetHint(entry.Command->Hint);
    // Comes after the fixed hints are set, so that a LiveHint replaces them.
    Refresh();
}

TMenuItem* TCommandMenus::ItemOf(const std::string& item) const {
    for (const TEntry& entry : Entries)
        if (entry.Item && entry.Command->Item == item)
            return entry.Item;
    return nullptr;
}

void TCommandMenus::Follow(const std::function<void()>& handler) {
    struct TAfter {
        TCommandMenus& Menus;
        // As a destructor it refreshes also when the handler throws. The callbacks Refresh asks
        // must therefore not throw themselves.
        ~TAfter() { Menus.Refresh(); }
    } after{*this};
    handler();
}

void TCommandMenus::Guarded(const TCommand& command, const std::function<void()>& run) {
    // The rule is asked again, in case the state changed since the last refresh.
    Follow([&] {
        if (!command.Enabled || command.Enabled())
            run();
    });
}

TOutcome TCommandMenus::Run(const std::string& name, const std::optional<std::string>& argument) {
    const TCommand* command = FindCommand(List, name);
    if (!command)
        throw std::logic_error("no command " + name);
    TOutcome outcome = TOutcome::Done;
    // An argument given to a command without RunWith is dropped, and its plain Run is used.
    const bool with = argument && command->RunWith;
    if (!with && !command->Run)
        return outcome;
    RunGuarded([&] {
        Guarded(*command, [&] { outcome = with ? command->RunWith(*argument) : command->Run(); });
    });
    // Still Done if the command's rule refused it or it threw, since outcome is assigned only when
    // the call returns.
    return outcome;
}

// Keys click the item instead of calling the command. The handlers hold the item's pointer, so the
// items must outlive the panel's use of them.
void TCommandMenus::KeysIn(TPanel& panel) const {
    for (const TEntry& entry : Entries)
        if (entry.Item && !entry.Command->Keys.empty())
            panel.AddWindowKeys(entry.Command->Keys, [item = entry.Item] { item->Click(); });
}

void TCommandMenus::Refresh() {
    for (const TEntry& entry : Entries) {
        if (!entry.Item)
            continue;
        const TCommand& command = *entry.Command;
        if (command.Enabled)
            entry.Item->SetEnabled(command.Enabled());
        if (command.Checked)
            entry.Item->SetChecked(command.Checked());
        if (command.LiveCaption)
            entry.Item->SetCaption(command.LiveCaption());
        if (command.LiveHint)
            entry.Item->SetHint(command.LiveHint());
    }
}

namespace {

std::string Joined(const std::vector<std::string>& keys) {
    std::string joined;
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : ", ") + key;
    return joined;
}

} // namespace

// Gives one line a row, with caption, keys and, where there is one, the Look split by tabs, the
// form ShowTable takes.
std::string TCommandMenus::KeyRows(const std::function<bool(const TCommand&)>& filter) const {
    std::string rows;
    auto row = [&rows](const TCommand& command, const TMenuItem& item, const std::string& keys) {
        rows += PlainCaption(item.Caption()) + "\t" + keys +
                (command.Look.empty() ? "" : "\t" + command.Look) + "\n";
    };
    std::map<std::string, std::string> menuOf;
    for (const TCommand& command : List)
        if (!command.Item.empty())
            menuOf[command.Item] = command.Menu;
    for (const TEntry& entry : Entries) {
        if (!entry.Item || !filter(*entry.Command))
            continue;
        // Inside a menu inside the bar's: the menu's row holds it.
        const std::string& menu = entry.Command->Menu;
        // Only a menu that itself lies in another menu has a non-empty entry in menuOf.
        if (!menu.empty() && !menuOf[menu].empty())
            continue;
        const TMenuItem& item = *entry.Item;
        if (item.Count() == 0) {
            if (!item.ShortCutTexts().empty())
                row(*entry.Command, item, Joined(item.ShortCutTexts()));
            continue;
        }
        // A menu of the bar's is as many rows as it has commands with keys; one inside a
        // menu is one row, as its first and last: "0 … 9 (0 % … 90 %)".
        if (entry.Command->Menu.empty())
            continue;
        const TMenuItem& first = *item.Item(0);
        // Count is above zero here, so both ends exist; with ten items the last is at index 9.
        const TMenuItem& last = *item.Item(item.Count() - 1);
        const std::string captions =
            "(" + PlainCaption(first.Caption()) + " … " + PlainCaption(last.Caption()) + ")";
        if (first.ShortCutTexts().empty())
            row(*entry.Command, item, captions);
        else
            row(*entry.Command, item,
                Joined(first.ShortCutTexts()) + " … " + Joined(last.ShortCutTexts()) + " " +
                    captions);
    }
    return rows;
}
