#include "desktop/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace {

// The raw arguments the parser takes as positional: every one that is "-" or does not
// start with "-", and all after "--", but the value that follows an option taking one.
// These are the parser's positional arguments in the same order.
std::vector<std::string> RawPositional(int argc, char** argv, const TCommandLineSpec& spec) {
    auto takesValue = [&spec](const std::string& argument) {
        for (const TValueOption& option : spec.Options)
            if (argument == "--" + option.Name || argument == "-" + option.Name)
                return true;
        return false;
    };
    std::vector<std::string> found;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-')
            found.push_back(argument);
        else if (takesValue(argument))
            ++i;
    }
    return found;
}

} // namespace

TCommandLine ParseCommandLine(int argc, char** argv, const TCommandLineSpec& spec) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);

    QCommandLineParser parser;
    // "-help" is "--help", and "-platform" one unknown option rather than eight.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromStdString(spec.Description));
    // Help of its own: Qt's also offers --help-all for Qt's options, which this
    // command line does not take.
    const QCommandLineOption help(QStringList{"h", "help"}, "Displays this help.");
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    std::vector<QCommandLineOption> valued;
    for (const TValueOption& option : spec.Options) {
        valued.emplace_back(QString::fromStdString(option.Name),
                            QString::fromStdString(option.Help),
                            QString::fromStdString(option.ValueName));
        parser.addOption(valued.back());
    }
    if (!spec.ArgumentName.empty())
        parser.addPositionalArgument(QString::fromStdString(spec.ArgumentName),
                                     QString::fromStdString(spec.ArgumentHelp),
                                     QString::fromStdString(spec.ArgumentSyntax));

    TCommandLine line;
    if (!parser.parse(arguments)) {
        line.Ok = false;
        line.Error = parser.errorText().toStdString();
    } else {
        line.Help = parser.isSet(help);
        line.Version = parser.isSet(version);
        for (std::size_t i = 0; i < valued.size(); ++i) {
            if (!parser.isSet(valued[i]))
                continue;
            const TValueOption& option = spec.Options[i];
            const std::string value = parser.value(valued[i]).toStdString();
            line.Values[option.Name] = value;
            // One value each: a second would silently win over the first.
            if (parser.values(valued[i]).size() > 1) {
                line.Ok = false;
                line.Error = "--" + option.Name + " is given more than once.";
            } else if (!option.Allowed.empty() &&
                       std::find(option.Allowed.begin(), option.Allowed.end(), value) ==
                           option.Allowed.end()) {
                std::string allowed;
                for (const std::string& each : option.Allowed)
                    allowed += (allowed.empty() ? "" : ", ") + each;
                line.Ok = false;
                line.Error =
                    "--" + option.Name + " takes one of " + allowed + ", not '" + value + "'.";
            }
        }
        const QStringList positional = parser.positionalArguments();
        std::vector<std::string> raw = RawPositional(argc, argv, spec);
        if (raw.size() == static_cast<std::size_t>(positional.size())) {
            line.Arguments = std::move(raw);
        } else {
            for (const QString& argument : positional)
                line.Arguments.push_back(QFile::encodeName(argument).toStdString());
        }
        if (line.Ok && !line.Help && !line.Version && line.Arguments.size() > spec.MaxArguments) {
            line.Ok = false;
            line.Error = spec.MaxArguments == 0 ? "No arguments are taken."
                                                : "Too many arguments: at most " +
                                                      std::to_string(spec.MaxArguments) + ".";
        }
    }
    if (line.Help || !line.Ok) {
        // Qt names the program in the usage as its application object was called: one
        // without a window system serves when there is none, and where one exists (a
        // test) the name given here takes its place.
        std::unique_ptr<QCoreApplication> core;
        int coreArgc = 1;
        if (!QCoreApplication::instance() && argc > 0)
            core = std::make_unique<QCoreApplication>(coreArgc, argv);
        QString text = parser.helpText();
        if (argc > 0 && QCoreApplication::instance() && !QCoreApplication::arguments().isEmpty()) {
            const QString shown = QCoreApplication::arguments().constFirst();
            const qsizetype at = text.indexOf(shown);
            if (at >= 0 && at < text.indexOf('\n'))
                text.replace(at, shown.size(), QFile::decodeName(argv[0]));
        }
        line.HelpText = text.toStdString();
    }
    return line;
}
