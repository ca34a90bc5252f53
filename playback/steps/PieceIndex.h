// The index of a replay's steps: the line each step stands on (a pause line, or the end
// line at the last step) and the time line its label shows. Found a piece at a time, each
// piece's steps numbered from its own step 0, then put together in order.
#pragma once

#include "playback/LineKinds.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TStringList;

// A step as the index knows it: its line, and its time line (-1: none yet).
struct TStepLine {
    std::int32_t Line;
    std::int32_t TimeLine;
};

// Steps at which the time line shown changes, with the line it changes to.
using TTimeChanges = std::vector<std::pair<int, std::int32_t>>;

// The steps of the lines in (First, Limit): those of steps 1 to Steps(), step 0 standing
// on First.
struct TPieceIndex {
    std::vector<std::int32_t> StepLines;
    TTimeChanges TimeChanges;
    std::int32_t LastLine = 0;
    // What each line looked at is, for the steps played over them.
    TLineKinds Kinds;
    // The end line was met: no line after it is a step.
    bool EndsReplay = false;
    int Steps() const { return static_cast<int>(StepLines.size()); }
    std::size_t Bytes() const;
};

// Looks at the lines after first and before limit; stops early (what it found so far
// kept) once stop is set.
TPieceIndex IndexLines(const TStringList& lines, std::int32_t first, std::int32_t limit,
                       const std::atomic<bool>& stop);

class TStepIndex {
  public:
    // No step at all; or step 0 alone, on the opening's line.
    TStepIndex() = default;
    explicit TStepIndex(std::int32_t openingLine) : StepLines{openingLine} {}
    void Reserve(std::size_t steps, std::size_t changes);
    // A piece's steps after the last ones; its own lists are freed. The number its step 0
    // has among all steps.
    int Append(TPieceIndex& piece);

    int Last() const { return static_cast<int>(StepLines.size()) - 1; }
    std::int32_t LineOf(int step) const { return StepLines.at(static_cast<std::size_t>(step)); }
    // The line of every step, step 0 first.
    const std::vector<std::int32_t>& Lines() const { return StepLines; }
    std::int32_t TimeLineOf(int step) const;
    // The last step standing on a line at or before the given one.
    int StepAtOrBefore(std::int32_t line) const;
    // The step whose Step press plays the line: 0 for the opening's lines.
    int StepPlaying(std::int32_t line) const;
    // The first step whose time is the value or later; -1 when none is.
    int FirstStepAtTime(const TStringList& lines, long long value) const;
    // The first step of the time shown before the step's time reads shown (Shift-JIS),
    // steps of equal times taken together; -1 when there is none.
    int PreviousTimeStart(const TStringList& lines, int step, const std::string& shown) const;
    std::vector<int> TimeChangeSteps() const;
    std::size_t Bytes() const;

  private:
    // The runs of steps showing one time line: run 0 from step 0 shows no time line yet,
    // run r > 0 is TimeChanges[r - 1].
    int RunStart(std::size_t run) const { return run == 0 ? 0 : TimeChanges[run - 1].first; }
    std::string RunText(const TStringList& lines, std::size_t run) const;
    std::size_t RunOf(int step) const;

    std::vector<std::int32_t> StepLines;
    TTimeChanges TimeChanges;
};
