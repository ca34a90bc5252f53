// The snapshot tool's outputs and what it writes to standard error. Every output is an
// option and a file name; the name's bytes are used as given, and "-" is standard output.
// Outputs that name a file the session reads, a folder, or one file between them are
// refused before anything runs. A regular file is written under a temporary name in its
// folder and renamed over its name only once complete; anything else (a device, a FIFO,
// a terminal, a descriptor) is written into directly, as the bytes come.
#pragma once

#include "base/OutputFile.h"
#include "base/Trace.h"
#include "tools/snap/SnapDriver.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

// One kind of output. A new kind is a row of SnapOutputKinds() and a field of
// TSnapOptions; parsing, the usage text, the input check and the writing follow.
struct TSnapOutputKind {
    const char* Option;              // "--png"
    const char* Extension;           // the name must end so, any case; "" for any name
    std::string TSnapOptions::*File; // where the parsed name goes; empty when not given
    const char* Help;                // one line for --help
};
const std::vector<TSnapOutputKind>& SnapOutputKinds();

// The outputs' lines of the help text, and the exit statuses.
std::string SnapOutputsHelp();

// When arguments[i] is an output option, takes it and its file name (i then stands on
// the name) and returns true; error is set when the name is missing or repeated, or when
// a name that makes or replaces a regular file has the wrong extension ("-", a device or
// a FIFO need none).
bool ParseOutputOption(const std::vector<std::string>& arguments, std::size_t& i,
                       TSnapOptions& options, std::string& error);

// The given outputs of a session, from the checks before the run to the rename.
class TSnapOutputs {
  public:
    explicit TSnapOutputs(const TSnapOptions& options);
    ~TSnapOutputs();
    TSnapOutputs(const TSnapOutputs&) = delete;
    TSnapOutputs& operator=(const TSnapOutputs&) = delete;

    // Why the outputs may not be written as given: one is a folder, one is the same file
    // (device and inode, through any links) as a replay an action opens or the settings
    // file, or two are one file (by any name or link, standard output included). Nothing
    // when none is.
    std::optional<std::string> Refused() const;

    // Opens each output: a temporary file beside a regular one, anything else as it is
    // (a FIFO waits for its reader). False, with "cannot write NAME: REASON", when one
    // cannot be.
    bool Create(std::string& failed);
    // The output of a kind, or nothing when it was not given.
    TOutputFile* File(std::string TSnapOptions::*kind) const;
    // True when an output goes to standard output.
    bool OnStandardOutput() const;
    // Completes each output, then renames each regular one over its name, checking the
    // inputs once more; false, with the reason, at the first that fails. The rest are
    // removed.
    bool Commit(std::string& failed);

  private:
    struct TFile;
    const TSnapOptions& Options;
    std::vector<std::unique_ptr<TFile>> Files;
};

// "cannot write NAME: REASON" for an output that failed: the reason of its failed write,
// else the one given.
std::string CannotWrite(const TOutputFile& file, const std::string& reason);

// A picture as PNG into an output; false when it cannot be made.
bool WritePicture(const QImage& picture, TOutputFile& file);

// "cannot start a thread", and which limit it met, for the system's reason a thread could
// not be started for.
std::string CannotStartThread(int error);
// What a failure that ended the run says: a thread that could not be started is told as
// such, anything else by its own text.
std::string FailureText(const std::exception& failure);

// A line to standard error, through TerminalText.
void SnapError(std::string_view line);
