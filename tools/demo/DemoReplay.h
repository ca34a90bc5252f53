// The demo replay in examples/: a short KDRX session in the cave of the kobolds, made
// by a small scripted game so that every line class and sequence kind turns up.
#pragma once

#include <string>

// The whole file: Shift-JIS bytes with CR LF line ends. The same bytes on every run.
std::string MakeDemoReplay();
