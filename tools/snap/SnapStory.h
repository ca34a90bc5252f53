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

// Writes the outputs given (nullptr: not asked for), once the window's lists are whole.
void WriteStoryOutputs(TForm1& form, TOutputFile* matches, TOutputFile* messages,
                       TOutputFile* chapters);
