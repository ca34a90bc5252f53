/*
 * Finds the line each step stands on and the time line it shows, one range of lines at a time,
 * then answers lookups by step, line or time. IndexLines numbers a range's steps from its own step
 * 0, and Append shifts them behind those already held. Pieces must be appended in line order,
 * because the lookups use binary search on sorted lists. The time searches go over runs of steps
 * that share a time line.
 */
#include "playback/steps/PieceIndex.h"

#include "base/Background.h"
#include "base/StringList.h"
#include "playback/Replay.h"

#include <algorithm>
#include <iterator>

std::size_t TPieceIndex::Bytes() const {
    return StepLines.size() * sizeof(std::int32_t) + TimeChanges.size() * sizeof(TimeChanges[0]) +
           Kinds.Bytes();
}

TPieceIndex IndexLines(const TStringList& lines, std::int32_t first, std::int32_t limit,
                       const std::atomic<bool>& stop) {
    TPieceIndex piece;
    // The last time line seen since the previous step, or -1 when there was none.
    std::int32_t timeLine = -1;
    piece.LastLine = first;
    // Lines tagged as they were loaded are not read again.
    const std::uint8_t* tags = lines.TagsBy(KindTag);
    if (!tags) {
        piece.Kinds = TLineKinds(first + 1);
        piece.Kinds.Reserve(std::max(limit - first - 1, 0));
    }
    std::int32_t line = first + 1;
    for (; line < limit; ++line) {
        TLineKind kind;
        if (tags) {
            kind = static_cast<TLineKind>(tags[line / 4] >> (line % 4 * 2) & 3u);
        } else {
            kind = KindOf(lines.Strings(line));
            piece.Kinds.Add(kind);
        }
        if (kind == TLineKind::Pause || kind == TLineKind::End) {
            piece.StepLines.push_back(line);
            if (timeLine >= 0)
                piece.TimeChanges.emplace_back(piece.Steps(), timeLine);
            timeLine = -1;
            if (kind == TLineKind::End) {
                piece.EndsReplay = true;
                break;
            }
        } else if (kind == TLineKind::Time) {
            timeLine = line;
        }
        // Every 4096 lines is often enough to notice stop without slowing the scan.
        if ((line & 0xFFF) == 0) {
            if (stop)
                break;
            GiveWayToInput();
        }
    }
    // The lines looked at: up to the one it stopped on, or all.
    if (tags)
        piece.Kinds = TLineKinds(tags, first + 1, std::min(line + 1, limit) - first - 1);
    if (piece.Steps() > 0)
        piece.LastLine = piece.StepLines.back();
    return piece;
}

void TStepIndex::Reserve(std::size_t steps, std::size_t changes) {
    StepLines.reserve(steps);
    TimeChanges.reserve(changes);
}

int TStepIndex::Append(TPieceIndex& piece) {
    // Read before the insert below. With steps 0 to 7 held, offset is 7 and the piece's step 1
    // becomes step 8.
    const int offset = Last();
    for (const auto& [step, line] : piece.TimeChanges)
        TimeChanges.emplace_back(offset + step, line);
    StepLines.insert(StepLines.end(), piece.StepLines.begin(), piece.StepLines.end());
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    // piece.Steps() is 0 from here on, so callers must take the count beforehand.
    std::vector<std::int32_t>().swap(piece.StepLines);
    TTimeChanges().swap(piece.TimeChanges);
    return offset;
}

// Counts the changes at or before the step: with changes at steps 3 and 8, step 2 is in run 0,
// step 3 in run 1 and step 9 in run 2.
std::size_t TStepIndex::RunOf(int step) const {
    return static_cast<std::size_t>(
        std::upper_bound(
            TimeChanges.begin(), TimeChanges.end(), step,
            [](int at, const std::pair<int, std::int32_t>& change) { return at < change.first; }) -
        TimeChanges.begin());
}

std::int32_t TStepIndex::TimeLineOf(int step) const {
    const std::size_t run = RunOf(step);
    return run == 0 ? -1 : TimeChanges[run - 1].second;
}

int TStepIndex::StepAtOrBefore(std::int32_t line) const {
    auto after = std::upper_bound(StepLines.begin(), StepLines.end(), line);
    return static_cast<int>(after - StepLines.begin()) - 1;
}

int TStepIndex::StepPlaying(std::int32_t line) const {
    auto at = std::lower_bound(StepLines.begin(), StepLines.end(), line);
    return static_cast<int>(at - StepLines.begin());
}

std::string TStepIndex::RunText(const TStringList& lines, std::size_t run) const {
    return TimeTextOf(lines, run == 0 ? -1 : TimeChanges[run - 1].second);
}

int TStepIndex::FirstStepAtTime(const TStringList& lines, long long value) const {
    // Runs are tried in order, so the times need not rise through the replay.
    for (std::size_t run = 0; run <= TimeChanges.size(); ++run)
        if (TimeNumber(RunText(lines, run)) >= value)
            return RunStart(run);
    return -1;
}

int TStepIndex::PreviousTimeStart(const TStringList& lines, int step,
                                  const std::string& shown) const {
    // The run the step is in, then back over the runs that read as shown does.
    std::size_t run = RunOf(step);
    // If the label shows something other than this run's time, the loop does not move and the
    // step's own run is the answer. With runs reading A, B, B, C, C, a step in the last and C
    // shown, this stops at the second B and the loop below goes back to the first.
    while (RunText(lines, run) == shown) {
        if (run == 0)
            return -1;
        --run;
    }
    const std::string previous = RunText(lines, run);
    while (run > 0 && RunText(lines, run - 1) == previous)
        --run;
    return RunStart(run);
}

std::vector<int> TStepIndex::TimeChangeSteps() const {
    std::vector<int> steps;
    steps.reserve(TimeChanges.size());
    for (const std::pair<int, std::int32_t>& change : TimeChanges)
        steps.push_back(change.first);
    return steps;
}

std::size_t TStepIndex::Bytes() const {
    // Capacity, not size, so that room set aside by Reserve is counted too.
    return StepLines.capacity() * sizeof(std::int32_t) +
           TimeChanges.capacity() * sizeof(TimeChanges[0]);
}
