// The viewer's start from a command line: tallowmere [FILE], --help, --version.
#pragma once

#include <iosfwd>

// What main does: reads the command line (help and version on out, the usage on err
// with status 2 when it is wrong), starts the application where a window system is
// reachable (else one line on standard error and status 1), with Qt's dialogs in
// Japanese, creates the main form and runs the event loop. A file given is opened as
// File > Open would open it, once the window is shown and the event loop runs.
int TallowmereMain(int argc, char** argv, std::ostream& out, std::ostream& err);

// The line printed where no window system can be reached.
extern const char* const NoDisplayMessage;
