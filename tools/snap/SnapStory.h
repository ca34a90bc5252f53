// What happened in the replay, written by the snapshot tool: every match of the last
// find, the message history and the chapters of the watched row, each a tab-separated
// line, for the replay loaded after the last action.
#pragma once

#include "tools/snap/SnapDriver.h"

#include <optional>
#include <string>

class TForm1;
class TOutputFile;

// Why the options cannot run as given (an output without what it lists), or nothing.
std::optional<std::string> StoryOptionsRefused(const TSnapOptions& options);
// Whether an action names the row whose changes are chapters: watch=ROW, or a marks file,
// which holds it.
bool WatchesARow(const TSnapOptions& options);

// Writes the outputs given (nullptr: not asked for), once the window's lists are whole;
// the reason, before anything is written, when the list of matches cannot be whole.
// Throws EOutOfMemory when a list ran short of memory.
std::string WriteStoryOutputs(TForm1& form, TOutputFile* matches, TOutputFile* messages,
                              TOutputFile* chapters);
