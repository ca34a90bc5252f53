// The snapshot tool's driver: the real main window on Qt's offscreen platform, driven
// by a list of actions as a user would drive it, with a trace of what it shows and a
// picture of the client area at the end.
#pragma once

#include "export/Video.h"

#include <optional>
#include <string>
#include <vector>

enum TSnapActionKind {
    akCommand, // a command of the window, by its name
    akOpen,    // File > Open, its dialog answered with the path
    akKey,     // a key pressed on the window
    akSeek,    // a click on the seek strip
};

struct TSnapAction {
    TSnapActionKind Kind = akCommand;
    std::string Command;                 // the command's name: "step", "goto", "zoom2"
    std::optional<std::string> Argument; // what it takes after "=", when it takes one
    std::string Path;                    // open: the dialog's answer; empty answers with a cancel
    std::string Text;                    // key: the key's name
    double Fraction = 0;                 // seek: where on the strip, 0 its left end to 1 its right
    bool Nested = false; // "^": starts inside the previous action's next ProcessMessages
    std::string Word;    // as given, without "^"
    // As in the trace: "open=PATH", "step", ...
    std::string Name() const { return Word; }
};

struct TSnapOptions {
    std::string PngFile;       // empty: no picture
    std::string TraceFile;     // empty: no trace file
    std::string TextFile;      // empty: no screen text
    std::string GifFile;       // empty: no animation
    std::string CastFile;      // empty: no terminal recording
    std::string MatchesFile;   // empty: no list of the matches
    std::string MessagesFile;  // empty: no message history
    std::string ChaptersFile;  // empty: no chapters
    std::string VideoFile;     // empty: no video
    TVideoOptions Video;       // --video-scale, --video-quality
    int FrameMs = 500;         // how long each frame of the animation and the recording shows
    int Zoom = 1;              // --zoom: the window's factor from the start
    bool PngZoomed = false;    // --png-zoomed: the picture as the window shows it, at its zoom
    bool CastChapters = false; // --cast-markers chapters: the cast's markers at the chapters
    std::vector<TSnapAction> Actions;
    bool Help = false;     // --help: the usage, and nothing else
    bool Commands = false; // --commands: the window's commands, and nothing else
    bool Version = false;  // --version: the version, and nothing else
};

// What --help prints first, and what a bad command line is told.
std::string SnapUsage();

// The window's commands as --commands prints them: one a line, its name (an action),
// its keys and its menu path, split by tabs.
std::string SnapCommandList();

// Nested actions in a row, each started inside the one before it, at most.
constexpr int MaxNestedActions = 100;

// The command line without the program name. Nothing, with the reason in error, for
// arguments the tool does not take.
std::optional<TSnapOptions> ParseSnapArguments(const std::vector<std::string>& arguments,
                                               std::string& error);

// Creates the main form (any earlier forms are deleted), runs the actions inside the
// event loop and writes the picture and the trace. The Qt application must exist. Every
// trace line also goes to traceLines when given. Returns the exit status: 0 when every
// action ran and every output was written, 1 when an output could not be written (no
// regular file is then), 2 when an output is a folder, names a file the session reads
// or the same file as another (nothing runs), 3 when the viewer showed an error, 4 when
// a find searched and found no further match.
int RunSnapSession(const TSnapOptions& options, std::vector<std::string>* traceLines = nullptr);

// The whole program: arguments (2 and a usage line when bad; the usage on standard
// output and 0 for --help, the version for --version), platform, session. SIGINT,
// SIGTERM and SIGHUP end it with 128 + the signal, its temporary files removed.
int SnapMain(int argc, char** argv);
