#include "tools/snap/SnapOutputs.h"

#include "app/Settings.h"
#include "base/OutputFile.h"
#include "base/Paths.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

const std::vector<TSnapOutputKind>& SnapOutputKinds() {
    static const std::vector<TSnapOutputKind> kinds = {
        {"--png", ".png", &TSnapOptions::PngFile, "the client area after the last action"},
        {"--trace", "", &TSnapOptions::TraceFile, "one line per event from start-up on"},
        {"--text", "", &TSnapOptions::TextFile, "the screen as text after the last action"},
        {"--gif", ".gif", &TSnapOptions::GifFile,
         "the client area after start-up, each action and each pause of auto-play"},
        {"--cast", ".cast", &TSnapOptions::CastFile,
         "the screen as an asciicast v2 recording, frames as for --gif"},
        {"--matches", "", &TSnapOptions::MatchesFile,
         "every match of the last find=TEXT or findregex=PATTERN: step, time, pane, row, "
         "column, text"},
        {"--messages", "", &TSnapOptions::MessagesFile,
         "the message history: step, time, text of each message shown"},
        {"--chapters", "", &TSnapOptions::ChaptersFile,
         "each change of the watched row (watch=ROW): step, time, its new text"},
        {"--video", ".mp4 .webm .mkv", &TSnapOptions::VideoFile,
         "a video, frames as for --gif: H.264, VP9 or lossless"},
    };
    return kinds;
}

namespace {

const char* const StandardOutputName = "-";

// Any of the endings, which are separated by spaces.
bool EndsWithAnyCase(const std::string& name, const std::string& endings) {
    for (std::size_t at = 0; at <= endings.size();) {
        const std::size_t space = std::min(endings.find(' ', at), endings.size());
        if (HasExtension(name, endings.substr(at, space - at)))
            return true;
        at = space + 1;
    }
    return false;
}

// The endings as a reader takes them: ".mp4, .webm or .mkv".
std::string EndingsText(const std::string& endings) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= endings.size();) {
        const std::size_t space = std::min(endings.find(' ', at), endings.size());
        words.push_back(endings.substr(at, space - at));
        at = space + 1;
    }
    std::string text = words.front();
    for (std::size_t i = 1; i < words.size(); ++i)
        text += (i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

TOutputTarget TargetOf(const std::string& name) {
    return name == StandardOutputName ? StandardOutputTarget() : OutputTargetOf(name);
}

} // namespace

std::string SnapOutputsHelp() {
    std::string help;
    for (const TSnapOutputKind& kind : SnapOutputKinds()) {
        help += "  " + std::string(kind.Option) + " FILE: " + kind.Help;
        if (*kind.Extension)
            help += " (FILE ends in " + EndingsText(kind.Extension) + ")";
        help += "\n";
    }
    return help +
           "  --frame-ms MS: how long each frame of --gif, --cast and --video shows, 20 to\n"
           "    60000 (default 500)\n"
           "  --cast-markers time|chapters: --cast's markers where the time label changes\n"
           "    (default), or at each chapter of the row watch=ROW chooses, labelled with it\n"
           "  --video-scale N: each pixel of --video a block of N x N, 1 to " +
           std::to_string(TVideoOptions::MaxScale) + " (default 2)\n" +
           "  --video-quality Q: constant quality of --video, 1 (smallest) to 100 (default " +
           std::to_string(TVideoOptions::DefaultQuality) + ");\n" +
           "    the .mkv keeps every pixel\n"
           "  --video on a pipe, a device or - is fragmented MP4 unless its name ends in\n"
           "    .webm or .mkv\n"
           "  --png-zoomed: --png shows the window at its zoom, seek strip and all\n"
           "    (without it, the client area at x1 as pictures show it)\n"
           "  --zoom N: the window at xN from the start, 1 to 4\n"
           "  --help: this text; --version: the tool's version\n"
           "FILE - is standard output; a device, FIFO or terminal is written into as it\n"
           "  is, a regular file replaced only once complete\n"
           "exit status: 0 every action ran and every output was written; 1 an output\n"
           "  could not be written; 2 bad arguments, or an output is a folder, names a\n"
           "  file the run reads or the same file as another (nothing runs then); 3 the\n"
           "  viewer showed an error (the run went on); 4 a find (find=, findnext,\n"
           "  findprev) searched and found no further match; 128 + N ended by signal N\n"
           "  (SIGINT, SIGTERM, SIGHUP), its temporary files removed\n";
}

bool ParseOutputOption(const std::vector<std::string>& arguments, std::size_t& i,
                       TSnapOptions& options, std::string& error) {
    for (const TSnapOutputKind& kind : SnapOutputKinds()) {
        if (arguments[i] != kind.Option)
            continue;
        std::string& target = options.*kind.File;
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            error = arguments[i] + " needs a file name";
        else if (!target.empty())
            error = arguments[i] + " given twice";
        else if (*kind.Extension && !EndsWithAnyCase(arguments[i + 1], kind.Extension) &&
                 TargetOf(arguments[i + 1]).Kind == TOutputTarget::tkFile)
            error = arguments[i] + " needs a name ending in " + EndingsText(kind.Extension) + ": " +
                    arguments[i + 1];
        else
            target = arguments[++i];
        return true;
    }
    return false;
}

namespace {

// What the session reads: each replay an action opens, each marks file and the settings
// file.
std::vector<std::pair<std::string, std::string>> Inputs(const TSnapOptions& options) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const TSnapAction& action : options.Actions) {
        if (action.Kind == akOpen && !action.Path.empty())
            inputs.emplace_back("the replay " + action.Path, action.Path);
        if (action.Kind == akCommand && action.Command == "marks" && action.Argument)
            inputs.emplace_back("the marks file " + *action.Argument, *action.Argument);
    }
    inputs.emplace_back(std::string("the settings file ") + SettingsFileName, SettingsFileName);
    return inputs;
}

// Why the output may not be written, if it may not: it is a file the session reads.
std::optional<std::string> Overwrites(const TSnapOptions& options, const char* option,
                                      const std::string& name, const TOutputTarget& output) {
    if (!output.Exists)
        return std::nullopt;
    for (const auto& [what, path] : Inputs(options)) {
        struct stat input {};
        if (::stat(path.c_str(), &input) == 0 && input.st_dev == output.Device &&
            input.st_ino == output.Inode)
            return std::string(option) + " " + name + " would overwrite " + what;
    }
    return std::nullopt;
}

} // namespace

struct TSnapOutputs::TFile {
    const TSnapOutputKind* Kind = nullptr;
    std::string Name; // as given
    TOutputTarget Target;
    std::unique_ptr<TOutputFile> Output;
};

TSnapOutputs::TSnapOutputs(const TSnapOptions& options) : Options(options) {
    for (const TSnapOutputKind& kind : SnapOutputKinds()) {
        const std::string& name = Options.*kind.File;
        if (name.empty())
            continue;
        auto file = std::make_unique<TFile>();
        file->Kind = &kind;
        file->Name = name;
        file->Target = TargetOf(name);
        Files.push_back(std::move(file));
    }
}

TSnapOutputs::~TSnapOutputs() = default;

std::optional<std::string> TSnapOutputs::Refused() const {
    // The outputs, and the marks files the actions save, which are written as surely.
    struct TWritten {
        std::string Option, Name;
        TOutputTarget Target;
    };
    std::vector<TWritten> written;
    for (const std::unique_ptr<TFile>& file : Files)
        written.push_back({file->Kind->Option, file->Name, file->Target});
    for (const TSnapAction& action : Options.Actions)
        if (action.Kind == akCommand && action.Command == "savemarks" && action.Argument)
            written.push_back({"savemarks=", *action.Argument, TargetOf(*action.Argument)});
    for (const TWritten& file : written) {
        if (file.Target.Kind == TOutputTarget::tkFolder)
            return "cannot write " + file.Name + ": " + std::strerror(EISDIR);
        if (std::optional<std::string> reason =
                Overwrites(Options, file.Option.c_str(), file.Name, file.Target))
            return reason;
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        for (std::size_t j = i + 1; j < written.size(); ++j)
            if (written[i].Target.SameFile(written[j].Target))
                return written[i].Option + " " + written[i].Name + " and " + written[j].Option +
                       " " + written[j].Name + " are the same file";
    return std::nullopt;
}

bool TSnapOutputs::Create(std::string& failed) {
    for (const std::unique_ptr<TFile>& file : Files) {
        try {
            file->Output = std::make_unique<TOutputFile>(file->Name, file->Target);
        } catch (const EOutputError& error) {
            failed = "cannot write " + file->Name + ": " + error.Reason();
            return false;
        }
    }
    return true;
}

TOutputFile* TSnapOutputs::File(std::string TSnapOptions::*kind) const {
    for (const std::unique_ptr<TFile>& file : Files)
        if (file->Kind->File == kind)
            return file->Output.get();
    return nullptr;
}

bool TSnapOutputs::OnStandardOutput() const {
    const TOutputTarget out = StandardOutputTarget();
    for (const std::unique_ptr<TFile>& file : Files)
        if (file->Target.SameFile(out))
            return true;
    return false;
}

bool TSnapOutputs::Commit(std::string& failed) {
    // First every file complete and every name checked, then the renames: one output
    // that cannot be written leaves none renamed.
    const auto everyFile = [&](void (TOutputFile::*step)()) {
        try {
            for (const std::unique_ptr<TFile>& file : Files)
                if (file->Output)
                    (file->Output.get()->*step)();
        } catch (const EOutputError& error) {
            failed = "cannot write " + error.Name + ": " + error.Reason();
            return false;
        }
        return true;
    };
    if (!everyFile(&TOutputFile::Complete))
        return false;
    // The inputs once more, right before the names change hands.
    for (const std::unique_ptr<TFile>& file : Files)
        if (std::optional<std::string> reason =
                Overwrites(Options, file->Kind->Option, file->Name, TargetOf(file->Name))) {
            failed = *reason;
            return false;
        }
    return everyFile(&TOutputFile::Commit);
}

std::string CannotWrite(const TOutputFile& file, const std::string& reason) {
    return "cannot write " + file.Path() + ": " +
           (file.Error() != 0 ? std::string(std::strerror(file.Error())) : reason);
}

bool WritePicture(const QImage& picture, TOutputFile& file) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return false;
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

std::string CannotStartThread(int error) {
    std::string text = "cannot start a thread: " + std::string(std::strerror(error));
    // EAGAIN alone reads as a passing trouble; it is a limit the run cannot get past.
    if (error == EAGAIN)
        text += " (the limit of threads for the user or the system is reached)";
    return text;
}

std::string FailureText(const std::exception& failure) {
    // The standard library tells a thread it could not start by this error alone.
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure);
        system && system->code() == std::errc::resource_unavailable_try_again)
        return CannotStartThread(EAGAIN);
    return failure.what();
}

void SnapError(std::string_view line) { std::cerr << TerminalText(line) << '\n'; }
