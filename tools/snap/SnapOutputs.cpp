#include "tools/snap/SnapOutputs.h"

#include "app/Settings.h"
#include "base/OutputFile.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

const std::vector<TSnapOutputKind>& SnapOutputKinds() {
    static const std::vector<TSnapOutputKind> kinds = {
        {"--png", ".png", &TSnapOptions::PngFile, "the client area after the last action"},
        {"--trace", "", &TSnapOptions::TraceFile, "one line per event from start-up on"},
        {"--text", "", &TSnapOptions::TextFile, "the screen as text after the last action"},
        {"--gif", ".gif", &TSnapOptions::GifFile,
         "the client area after start-up, each action and each pause of auto-play"},
        {"--cast", ".cast", &TSnapOptions::CastFile,
         "the screen as an asciicast v2 recording, frames as for --gif"},
    };
    return kinds;
}

std::string SnapOutputsHelp() {
    std::string help;
    for (const TSnapOutputKind& kind : SnapOutputKinds()) {
        help += "  " + std::string(kind.Option) + " FILE: " + kind.Help;
        if (*kind.Extension)
            help += std::string(" (FILE ends in ") + kind.Extension + ")";
        help += "\n";
    }
    return help + "  --frame-ms MS: how long each frame of --gif and --cast shows, 20 to 60000\n"
                  "    (default 500)\n"
                  "  --help: this text\n"
                  "exit status: 0 every action ran and every output was written; 1 an output\n"
                  "  could not be written; 2 bad arguments, or an output names a file the run\n"
                  "  reads (nothing runs then); 3 the viewer showed an error (the run went on)\n";
}

namespace {

bool EndsWithAnyCase(const std::string& name, const std::string& ending) {
    // The extension of the name's last part, which must have more than the extension.
    const std::size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() <= ending.size())
        return false;
    return ::strncasecmp(base.c_str() + base.size() - ending.size(), ending.c_str(),
                         ending.size()) == 0;
}

} // namespace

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
        else if (*kind.Extension && !EndsWithAnyCase(arguments[i + 1], kind.Extension))
            error = arguments[i] + " needs a name ending in " + kind.Extension + ": " +
                    arguments[i + 1];
        else
            target = arguments[++i];
        return true;
    }
    return false;
}

namespace {

struct TIdentity {
    dev_t Device;
    ino_t Inode;
};

// The file a name leads to, through any links; nothing when there is none.
std::optional<TIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return TIdentity{info.st_dev, info.st_ino};
}

// What the session reads: each replay an action opens and the settings file.
std::vector<std::pair<std::string, std::string>> Inputs(const TSnapOptions& options) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const TSnapAction& action : options.Actions)
        if (action.Kind == akOpen && !action.Path.empty())
            inputs.emplace_back("the replay " + action.Path, action.Path);
    inputs.emplace_back(std::string("the settings file ") + SettingsFileName, SettingsFileName);
    return inputs;
}

// Why the output at name may not be written, if it may not.
std::optional<std::string> Overwrites(const TSnapOptions& options, const char* option,
                                      const std::string& name) {
    const std::optional<TIdentity> output = IdentityOf(name);
    if (!output)
        return std::nullopt;
    for (const auto& [what, path] : Inputs(options)) {
        const std::optional<TIdentity> input = IdentityOf(path);
        if (input && input->Device == output->Device && input->Inode == output->Inode)
            return std::string(option) + " " + name + " would overwrite " + what;
    }
    return std::nullopt;
}

} // namespace

struct TSnapOutputs::TFile {
    const TSnapOutputKind* Kind = nullptr;
    std::string Name;   // as given
    std::string Target; // where it is renamed to: the name, or the file a link there leads to
    std::string Temporary;
    std::FILE* Stream = nullptr;
    bool Committed = false;
};

TSnapOutputs::TSnapOutputs(const TSnapOptions& options) : Options(options) {}

TSnapOutputs::~TSnapOutputs() {
    for (const std::unique_ptr<TFile>& file : Files) {
        if (file->Stream)
            std::fclose(file->Stream);
        if (!file->Committed && !file->Temporary.empty())
            ::unlink(file->Temporary.c_str());
    }
}

std::optional<std::string> TSnapOutputs::NamesAnInput() const {
    for (const TSnapOutputKind& kind : SnapOutputKinds())
        if (std::optional<std::string> reason =
                Overwrites(Options, kind.Option, Options.*kind.File))
            return reason;
    return std::nullopt;
}

bool TSnapOutputs::Create(std::string& failed) {
    for (const TSnapOutputKind& kind : SnapOutputKinds()) {
        const std::string& name = Options.*kind.File;
        if (name.empty())
            continue;
        auto file = std::make_unique<TFile>();
        file->Kind = &kind;
        file->Name = name;
        file->Target = ReplacedFile(name);
        const int fd = CreateTemporaryBeside(file->Target, file->Temporary);
        if (fd < 0) {
            failed = name;
            return false;
        }
        file->Stream = ::fdopen(fd, "wb");
        Files.push_back(std::move(file));
        if (!Files.back()->Stream) {
            ::close(fd);
            failed = name;
            return false;
        }
    }
    return true;
}

std::FILE* TSnapOutputs::File(std::string TSnapOptions::*kind) const {
    for (const std::unique_ptr<TFile>& file : Files)
        if (file->Kind->File == kind)
            return file->Stream;
    return nullptr;
}

bool TSnapOutputs::Commit(std::string& failed) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // First every file complete and every name checked, then the renames: one output
    // that cannot be written leaves none renamed.
    for (const std::unique_ptr<TFile>& file : Files) {
        // The mode of the file it replaces, or that of a new file.
        struct stat info {};
        const bool exists = ::stat(file->Target.c_str(), &info) == 0;
        const mode_t mode = exists && S_ISREG(info.st_mode) ? info.st_mode & 07777 : 0666 & ~mask;
        std::FILE* stream = file->Stream;
        file->Stream = nullptr;
        bool complete = std::fflush(stream) == 0 && !std::ferror(stream) &&
                        ::fchmod(::fileno(stream), mode) == 0 && ::fsync(::fileno(stream)) == 0;
        complete = std::fclose(stream) == 0 && complete;
        if (!complete || (exists && S_ISDIR(info.st_mode))) {
            failed = "cannot write " + file->Name;
            return false;
        }
        // The inputs once more, right before the names change hands.
        if (std::optional<std::string> reason =
                Overwrites(Options, file->Kind->Option, file->Name)) {
            failed = *reason;
            return false;
        }
    }
    for (const std::unique_ptr<TFile>& file : Files) {
        if (::rename(file->Temporary.c_str(), file->Target.c_str()) != 0) {
            failed = "cannot write " + file->Name + ": " + std::strerror(errno);
            return false;
        }
        file->Committed = true;
    }
    return true;
}

bool WritePicture(QWidget& widget, std::FILE* file) {
    const QImage picture = widget.grab().toImage();
    QFile out;
    if (picture.isNull() || !out.open(file, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    const bool written = picture.save(&out, "PNG");
    out.close();
    return written;
}

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    unsigned min, value;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    // U+0080 to U+009F are the C1 controls.
    if (value <= 0x9F)
        return 0;
    return length;
}

} // namespace

std::string TerminalText(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = c >= 0x20 && c != 0x7F ? Utf8Length(text, at) : 0;
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
        ++at;
    }
    return out;
}

void SnapError(std::string_view line) { std::cerr << TerminalText(line) << '\n'; }
