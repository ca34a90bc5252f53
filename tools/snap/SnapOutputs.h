// The snapshot tool's outputs and what it writes to standard error. Every output is an
// option and a file name; the name's bytes are used as given. An output that names a
// file the session reads is refused before anything runs, and each is written under a
// temporary name in its folder and renamed over its name only once it is complete.
#pragma once

#include "tools/snap/SnapDriver.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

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
// the name) and returns true; error is set when the name is missing, repeated or has the
// wrong extension.
bool ParseOutputOption(const std::vector<std::string>& arguments, std::size_t& i,
                       TSnapOptions& options, std::string& error);

// The given outputs of a session, from the check before the run to the rename.
class TSnapOutputs {
  public:
    explicit TSnapOutputs(const TSnapOptions& options);
    ~TSnapOutputs();
    TSnapOutputs(const TSnapOutputs&) = delete;
    TSnapOutputs& operator=(const TSnapOutputs&) = delete;

    // Why an output may not be written: it is the same file (device and inode, through
    // any links) as a replay an action opens or the settings file. Nothing when none is.
    std::optional<std::string> NamesAnInput() const;

    // Creates each output's temporary file; false, with the name, when one cannot be.
    bool Create(std::string& failed);
    // The temporary file of an output kind, or nothing when it was not given.
    std::FILE* File(std::string TSnapOptions::*kind) const;
    // Completes each file and renames it over its name, checking the inputs once more;
    // false, with the reason, at the first that fails. The rest are removed.
    bool Commit(std::string& failed);

  private:
    struct TFile;
    const TSnapOptions& Options;
    std::vector<std::unique_ptr<TFile>> Files;
};

// The picture of a widget as PNG into an output's file; false when that fails.
bool WritePicture(QWidget& widget, std::FILE* file);

// Text for a terminal: control bytes (C0, DEL, C1) and bytes that are not UTF-8 written
// as \xHH, so a file name cannot drive the terminal; readable UTF-8 stays as it is.
std::string TerminalText(std::string_view text);

// A line to standard error, through TerminalText.
void SnapError(std::string_view line);
