/*
 * Keeps a list of commands and turns a typed word, either a name or name=value, into one of them.
 * Parsing looks for an exact name first, then for a family member with that value, and otherwise
 * composes an error that suggests similar names. Parsed calls point into the list they were given,
 * so it must outlive them. Captions are stripped of their access keys to build the menu paths
 * shown in the listing.
 */
#include "base/CommandTable.h"

#include <algorithm>

// Argument, Family and Value keep their defaults; the caller can set them through the returned
// reference.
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
    // Commands may have no name, and an empty word must not pick one of those.
    if (name.empty())
        return nullptr;
    for (const TCommand& command : commands)
        if (command.Name == name)
            return &command;
    return nullptr;
}

namespace {

// Digits only, with no sign or spaces; 18 of them always fit a signed 64-bit integer.
bool WholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The edit distance between two words: insertions, deletions, substitutions and the
// swap of two neighbours ("stpe" is one from "step").
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // For "stpe" and "step" at i = j = 4 the last two letters are crossed, so the cost is
            // d[2][2] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "unknown action WORD", with the names nearest to it when one is near enough to be
// what was meant.
std::string UnknownAction(const TCommandList& commands, const std::string& word,
                          const std::string& name) {
    const std::size_t nearEnough = std::max<std::size_t>(1, name.size() / 3);
    std::size_t best = nearEnough + 1;
    std::vector<std::string> nearest;
    for (const TCommand& command : commands) {
        if (command.Name.empty())
            continue;
        const std::size_t distance = Distance(name, command.Name);
        // A nearer name discards those gathered so far; equally near ones are kept in list order.
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best)
            nearest.push_back(command.Name);
    }
    // Three names a, b and c read "(did you mean a, b or c?)"; with none, the text ends after the
    // word.
    std::string text = "unknown action " + word;
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? " (did you mean " : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return nearest.empty() ? text : text + "?)";
}

} // namespace

// Writes error only when it returns nothing. The first '=' splits the word, so "a=b=c" has the
// name "a" and the argument "b=c".
std::optional<TCommandCall> ParseCommandCall(const TCommandList& commands, const std::string& word,
                                             std::string& error) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (equals == std::string::npos) {
        // Accepted even if the command takes an argument: the call then carries none, which
        // differs from the empty one that "name=" gives.
        if (const TCommand* command = FindCommand(commands, name))
            return TCommandCall{command, std::nullopt};
        error = UnknownAction(commands, word, name);
        return std::nullopt;
    }
    const std::string argument = word.substr(equals + 1);
    // A command that takes an argument wins over a family of the same name; one that takes none
    // falls through to the family search.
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
        // The value has already chosen the command, so the call carries no argument.
        if (command.Value == argument)
            return TCommandCall{&command, std::nullopt};
        values += (values.empty() ? "" : ", ") + command.Value;
    }
    // With no family values gathered, "step=3" for a step that takes no argument is reported as
    // unknown, with "step" itself suggested at distance 0.
    error = values.empty() ? UnknownAction(commands, word, name)
                           : name + "= takes one of " + values + ": " + word;
    return std::nullopt;
}

std::string PlainCaption(std::string caption) {
    const std::size_t amp = caption.find('&');
    if (amp == std::string::npos)
        return caption;
    // "Open (&O)" loses the four characters "(&O)" and then the space before them, while "&Open"
    // loses just the ampersand.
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
    // Each turn puts one holder's caption in front, giving "File > Open" for an item in the File
    // menu. A menu that no command in the list stands for ends the path there.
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
        // Nameless commands cannot be called by a word, but still serve as holders in the paths of
        // others.
        if (command.Name.empty())
            continue;
        std::string keys;
        for (const std::string& key : command.Keys)
            keys += (keys.empty() ? "" : " ") + key;
        // Both tabs are written even when keys or path are empty, so the columns keep their
        // places.
        listing += command.Name + "\t" + keys + "\t" + MenuPath(commands, command) + "\n";
    }
    return listing;
}
