// Bookmarks with notes and the watched row, as the user keeps them beside a replay in a
// small UTF-8 text file (NAME.marks): read back leniently, every line it can, and told
// what it could not use, so that a damaged or foreign file never moves the viewer wrong.
#pragma once

#include "base/StringList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TBookmark {
    int Step = 0;
    std::string Note; // UTF-8, one line
    friend bool operator==(const TBookmark& a, const TBookmark& b) {
        return a.Step == b.Step && a.Note == b.Note;
    }
};

// What a marks file holds: the bookmarks in step order (one a step) and the watched row
// (a screen row from 1, 0 for none).
struct TMarks {
    std::vector<TBookmark> Bookmarks;
    int WatchRow = 0;
    // The replay the marks were made for: its fingerprint and last step (0: not said).
    std::uint64_t Replay = 0;
    int LastStep = -1;

    // The bookmark at the step, or nullptr.
    const TBookmark* At(int step) const;
    // Adds or replaces the bookmark at its step, keeping the order.
    void Put(TBookmark bookmark);
    // False when there was none at the step.
    bool Remove(int step);
    bool Empty() const { return Bookmarks.empty() && WatchRow == 0; }
};

// The fingerprint of a replay's bytes (64-bit FNV-1a over every line, each ended by a
// line feed): a marks file written for another replay is told apart by it.
std::uint64_t ReplayFingerprint(const TStringList& lines);

// The marks file beside a replay: its name with the extension replaced (demo.bat ->
// demo.marks), or ".marks" added to a name that has none.
std::string MarksPathFor(const std::string& replayPath);

// What reading a marks file found wrong, each at its line (from 1; 0: the whole file).
struct TMarksProblem {
    enum TKind {
        mpBadLine,     // not "step<TAB>note", "watch<TAB>ROW" or "replay<TAB>..."
        mpInvalidText, // invalid UTF-8
        mpControl,     // a NUL byte or another control character (C0, DEL, C1) but the tab
        mpPastEnd,     // a step past the replay's last
        mpOtherReplay, // written for another replay: nothing of it is used
        mpTooLarge,    // only the first MostBytes were read
        mpBadRow,      // a watched row outside 1 to 25
    };
    // For mpBadLine, what is wrong with it.
    enum TFault {
        lfNoTab,        // neither a step nor a key, and no tab after it
        lfStepNaN,      // the field before the tab is not a step number
        lfStepNegative, // a step below 0
        lfStepTooLarge, // a step too large for any replay
        lfRowNaN,       // the watched row is not a number
        lfReplay,       // a replay line without its fingerprint and last step
    };
    TKind Kind;
    long long Line;    // for mpPastEnd, the step
    char32_t Code = 0; // for mpControl, the character
    TFault Fault = lfNoTab;
};

struct TMarksRead {
    TMarks Marks;
    // The first problems, at most MostProblems, and how many there were in all.
    std::vector<TMarksProblem> Problems;
    std::size_t ProblemCount = 0;
    static constexpr std::size_t MostProblems = 100;
    void Add(TMarksProblem problem) {
        if (Problems.size() < MostProblems)
            Problems.push_back(problem);
        ++ProblemCount;
    }
};

// The most of a marks file read: a file of bookmarks is small, a larger one is cut there
// (at its last whole line) and said to be.
constexpr std::size_t MostMarksBytes = std::size_t(4) << 20;

// Reads the text of a marks file; a problem with a line drops that line only.
TMarksRead ParseMarks(std::string_view text);
// Keeps of what was read only what fits the replay: a file of another replay gives
// nothing (one problem), a bookmark past the last step is dropped with a problem each.
void FitMarks(TMarksRead& read, std::uint64_t replay, int lastStep);
// The file's text for the marks of a replay, as ParseMarks reads it back.
std::string FormatMarks(const TMarks& marks);

// The problems as the user reads them, in Japanese, a line each (at most `most` lines
// and one that tells how many more); empty when there were none.
std::string MarksProblemsText(const TMarksRead& read, std::size_t most = 8);

// Reads NAME.marks when it stands there as a regular file: false when there is none (or
// it cannot be read), otherwise its marks and problems (a file over MostMarksBytes is
// read that far).
bool LoadMarksFile(const std::string& path, TMarksRead& read);
