// A program's command line read by Qt's parser: -h/--help, -v/--version and the
// positional arguments, before any window system is needed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// An option that takes a value: "--NAME VALUE" or "--NAME=VALUE".
struct TValueOption {
    std::string Name;      // without the dashes, such as "zoom"
    std::string ValueName; // as the help shows it, such as "N"
    std::string Help;
    std::vector<std::string> Allowed; // the values it takes; any when empty
};

struct TCommandLineSpec {
    std::string Description; // the help's first paragraph
    std::string ArgumentName;
    std::string ArgumentHelp;
    std::string ArgumentSyntax; // as the usage line shows it, such as "[FILE]"
    std::size_t MaxArguments = 0;
    std::vector<TValueOption> Options;
};

struct TCommandLine {
    bool Ok = true;
    std::string Error; // when not Ok: what was wrong, one line
    bool Help = false;
    bool Version = false;
    // Byte for byte as given: a file name need not be valid text.
    std::vector<std::string> Arguments;
    // The value given for each option that takes one, by its name; each may be given
    // once.
    std::map<std::string, std::string> Values;
    // The usage and options; filled when asked for and after an error.
    std::string HelpText;
};

TCommandLine ParseCommandLine(int argc, char** argv, const TCommandLineSpec& spec);
