#include "base/CommandTable.h"

TCommand& AddCommand(TCommandList& commands, std::string name, std::string item, std::string menu,
                     std::string caption, std::vector<std::string> keys,
                     std::function<TOutcome()> run) {
    TCommand command;
    command.Name = std::move(name);
    command.Item = std::move(item);
    command.Menu = std::move(menu);
    command.Caption = std::move(caption);
    command.Keys = std::move(keys);
    command.Run = std::move(run);
    commands.push_back(std::move(command));
    return commands.back();
}

const TCommand* FindCommand(const TCommandList& commands, const std::string& name) {
    if (name.empty())
        return nullptr;
    for (const TCommand& command : commands)
        if (command.Name == name)
            return &command;
    return nullptr;
}

namespace {

bool WholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<TCommandCall> ParseCommandCall(const TCommandList& commands, const std::string& word,
                                             std::string& error) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (equals == std::string::npos) {
        if (const TCommand* command = FindCommand(commands, name))
            return TCommandCall{command, std::nullopt};
        error = "unknown action " + word;
        return std::nullopt;
    }
    const std::string argument = word.substr(equals + 1);
    if (const TCommand* command = FindCommand(commands, name);
        command && command->Argument != TArgumentKind::None) {
        if (command->Argument == TArgumentKind::Number && !WholeNumber(argument)) {
            error = name + "= takes a whole number of at most 18 digits: " + word;
            return std::nullopt;
        }
        return TCommandCall{command, argument};
    }
    // One of a family, by its value.
    std::string values;
    for (const TCommand& command : commands) {
        if (command.Family.empty() || command.Family != name)
            continue;
        if (command.Value == argument)
            return TCommandCall{&command, std::nullopt};
        values += (values.empty() ? "" : ", ") + command.Value;
    }
    error =
        values.empty() ? "unknown action " + word : name + "= takes one of " + values + ": " + word;
    return std::nullopt;
}

std::string PlainCaption(std::string caption) {
    const std::size_t amp = caption.find('&');
    if (amp == std::string::npos)
        return caption;
    if (amp > 0 && caption[amp - 1] == '(' && amp + 2 < caption.size() && caption[amp + 2] == ')')
        caption.erase(amp - 1, 4);
    else
        caption.erase(amp, 1);
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    return caption;
}

std::string MenuPath(const TCommandList& commands, const TCommand& command) {
    if (command.Item.empty())
        return std::string();
    std::string path = PlainCaption(command.Caption);
    // Up through the menus that hold it; a cycle cannot be made, but a bound keeps a
    // broken list from looping.
    std::string menu = command.Menu;
    for (std::size_t depth = 0; !menu.empty() && depth < commands.size(); ++depth) {
        const TCommand* holder = nullptr;
        for (const TCommand& each : commands)
            if (each.Item == menu)
                holder = &each;
        if (!holder)
            break;
        path = PlainCaption(holder->Caption) + " > " + path;
        menu = holder->Menu;
    }
    return path;
}

std::string CommandListing(const TCommandList& commands) {
    std::string listing;
    for (const TCommand& command : commands) {
        if (command.Name.empty())
            continue;
        std::string keys;
        for (const std::string& key : command.Keys)
            keys += (keys.empty() ? "" : " ") + key;
        listing += command.Name + "\t" + keys + "\t" + MenuPath(commands, command) + "\n";
    }
    return listing;
}
