// What happened in the replay, written by the snapshot tool: every match of the last
// find, the message history and the chapters of the watched row, each a tab-separated
// line, for the replay loaded after the last action.
#pragma once

#include "tools/snap/SnapDriver.h"

#include <functional>
#include <optional>
#include <string>

class TForm1;
class TOutputFile;

// The action words of this part ("watch=ROW", "marks=FILE"): true when the word is one,
// the action then filled in, or error set when it is one but malformed.
bool ParseStoryAction(const std::string& word, TSnapAction& action, std::string& error);
// Why the options cannot run as given (an output without what it lists), or nothing.
std::optional<std::string> StoryOptionsRefused(const TSnapOptions& options);

// What the run's actions chose so far: the find text, the watched row, the marks read.
struct TStoryChoice {
    std::string FindText; // UTF-8; empty: none
    int WatchRow = 0;
    std::string MarksFile;
};
// Performs a watch= or marks= action; notes (a marks file's problems) go to note.
void PerformStoryAction(const TSnapAction& action, TForm1& form, TStoryChoice& choice,
                        const std::function<void(const std::string&)>& note);

// Writes the outputs given (nullptr: not asked for); a find text Shift-JIS cannot hold
// lists nothing.
void WriteStoryOutputs(const TStoryChoice& choice, TForm1& form, TOutputFile* matches,
                       TOutputFile* messages, TOutputFile* chapters);
