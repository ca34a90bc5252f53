// The window's commands, one record each: its stable name, where it sits in the menus,
// its keys and tooltip, what it runs and when it can run. The menus, the context menu,
// the list of keys, the buttons' tooltips and every driver (the snapshot tool, the fuzz
// targets, the benchmark) are made from these records.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a command did, for a driver that tells it on: a find that searched the replay and
// found no (further) match.
enum class TOutcome { Done, NoMatch };

// What a command takes after "NAME=" from a driver.
enum class TArgumentKind {
    None,   // nothing: the name alone
    Answer, // the answer to the dialog the command opens (a path; empty cancels it)
    Number, // a whole number of at most 18 digits
    Text,   // any text
};

struct TCommand {
    // The stable name: the snapshot tool's action, "step", "goto". Empty for a menu that
    // holds commands, which is no command itself.
    std::string Name;
    // Its menu item's object name ("Step1") and the item of the menu it sits in
    // ("Play1"); without a menu, it sits on the menu bar. No Item: it is in no menu and
    // is reached only by its name.
    std::string Item;
    std::string Menu;
    std::string Caption;           // with its access key: "進む ▼(&N)"
    std::vector<std::string> Keys; // in Qt's portable names: "Right", "Ctrl+G", "."
    std::string Hint;              // its tooltip; empty: none
    std::string Look;              // for a playback button's entry: how the button looks
    bool LineBefore = false;       // a separator before it in its menu
    // Runs it as a click on its entry does. Nothing for a menu.
    std::function<TOutcome()> Run;
    // With "NAME=ARGUMENT" from a driver, what it runs instead, and what it takes.
    TArgumentKind Argument = TArgumentKind::None;
    std::function<TOutcome(const std::string& argument)> RunWith;
    // When it can run (always when not given); a command that cannot does nothing, and
    // its entry and keys are off.
    std::function<bool()> Enabled;
    // A check mark beside it, when given; entries with the same Choice are checked one
    // at a time.
    std::function<bool()> Checked;
    std::string Choice;
    // A caption that follows the state (Auto's with its pace); Caption when not given.
    // The same for the tooltip (why it is off, say); Hint when not given.
    std::function<std::string()> LiveCaption, LiveHint;
    // One of a family reached as "FAMILY=VALUE" too ("zoom=2" for zoom2).
    std::string Family, Value;
};

// Wraps a handler that tells nothing as a command's Run.
template <class F> std::function<TOutcome()> Does(F handler) {
    return [handler] {
        handler();
        return TOutcome::Done;
    };
}

using TCommandList = std::vector<TCommand>;

// Adds a command, or a menu (no name, no run), and gives it back for its other fields; it
// stays valid until the next is added.
TCommand& AddCommand(TCommandList& commands, std::string name, std::string item, std::string menu,
                     std::string caption, std::vector<std::string> keys = {},
                     std::function<TOutcome()> run = nullptr);

// The command of the name; nullptr when there is none (nor for a menu's empty name).
const TCommand* FindCommand(const TCommandList& commands, const std::string& name);

// A driver's word, "NAME" or "NAME=ARGUMENT", as the command it names and its argument
// ("zoom=2" names zoom2 and takes none). Nothing, with the reason in error, for a word
// that names no command or gives what it does not take.
struct TCommandCall {
    const TCommand* Command = nullptr;
    std::optional<std::string> Argument;
};
std::optional<TCommandCall> ParseCommandCall(const TCommandList& commands, const std::string& word,
                                             std::string& error);

// A caption without its access key: "(&N)" at its end, or a bare "&".
std::string PlainCaption(std::string caption);

// The command's place in the menus as the user reads it: "移動 > 位置 > 50 %"; empty for
// one in no menu.
std::string MenuPath(const TCommandList& commands, const TCommand& command);

// The list a driver prints: one command a line, its name, its keys (separated by spaces)
// and its menu path, split by tabs.
std::string CommandListing(const TCommandList& commands);
