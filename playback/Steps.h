// The steps of a loaded replay: step 0 is the opening screen, step k what k presses of
// Step show after it. Which line each step stands on and what its time label reads is
// found at once in the background, and every so many steps a snapshot of what the
// screen holds; a jump plays on from the nearest snapshot on panes that keep only cells.
#pragma once

#include "base/CellCanvas.h"
#include "playback/View.h"
#include "playback/Walk.h"
#include "screen/LineRenderer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One step of the index: the line it stands on (a pause line, or the end line at the
// last step), and the time line whose text its label shows (-1: "TIME: 0").
struct TStepLine {
    std::int32_t Line;
    std::int32_t TimeLine;
};

// A viewer of its own, on panes that keep only their cells: the Step presses played on
// it are the real ones, the same commands over the same kind of state, drawing nothing.
// Starts showing the state given; safe on any thread.
class TStepPlayer : private TPlaybackView {
  public:
    TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines);
    ~TStepPlayer() override;
    TStepPlayer(const TStepPlayer&) = delete;
    TStepPlayer& operator=(const TStepPlayer&) = delete;

    void Show(const TStepState& state);
    TStepState Shown() const;
    // One press of Step, as on the window; raises the index error as it would. With a
    // flag to watch, a press through a very long step stops early once it is set.
    void Step();
    const std::atomic<bool>* Cancel = nullptr;

  private:
    void ResetPanes() override {}
    void RenderLine(std::string_view line) override;
    void ClearAttrSet() override { Renderer.State.AttrSet = 0; }
    void ClearMessageArea() override;
    void SetTimeCaption(const std::string&) override {}
    void EnableButton(TPlaybackButton, bool) override {}
    void ProcessMessages() override {}
    std::optional<std::string> ChooseReplay() override { return std::nullopt; }
    TScreenState CaptureScreen() override;
    void ShowScreen(const TScreenState&) override {}

    TViewerState State;
    TCellCanvas Map, Side, Message;
    TLineRenderer Renderer;
    TLineWalk Walk;
    unsigned Rendered = 0;
};

class TSteps {
  public:
    TSteps();
    ~TSteps();
    TSteps(const TSteps&) = delete;
    TSteps& operator=(const TSteps&) = delete;

    // Forgets what there was and starts on the replay whose opening screen is given.
    void Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening);
    // No replay to walk: the list is empty or its opening failed.
    void Clear();
    bool Loaded() const { return static_cast<bool>(Lines); }

    // The number of the last step (0 when the opening is all there is); waits for the
    // index, which takes a moment at most.
    int Last();
    TStepLine LineOf(int step);
    // The last step standing on a line at or before the given one.
    int StepAtOrBefore(std::int32_t lineIndex);
    // The step whose Step press plays the line: 0 for the opening's lines.
    int StepPlaying(std::int32_t lineIndex);
    // The first step whose time is the value or later; -1 when none is.
    int FirstStepAtTime(long long value);
    // The first step of the time shown before the step's time reads shown (Shift-JIS),
    // steps of equal times taken together; -1 when there is none.
    int PreviousTimeStart(int step, const std::string& shown);

    // The state step k shows: from the nearest snapshot at or before it, played on.
    TStepState StateOf(int step);

    // True once the index is found: the queries above answer without waiting.
    bool IndexReady();

    // ---- for the seek strip; neither waits.
    // The last step a jump reaches without playing more than one snapshot interval: the
    // step of the last snapshot made plus the interval, or the last step once all are
    // made; -1 while the steps are still being counted.
    int Reachable();
    // The steps at which the time shown changes; none while the steps are being counted.
    std::vector<int> TimeChangeSteps();
    // The line list the steps were found in.
    const std::shared_ptr<const TStringList>& List() const { return Lines; }

    // Bound on the memory the steps and snapshots take, as a share of the replay's bytes.
    static constexpr double MemoryShare = 0.5;

  private:
    friend struct TStepsProbe;
    struct TSnapshot {
        int Step;
        TStepState State;
    };

    void Stop();
    void Work(std::shared_ptr<const TStringList> lines, TStepState opening);
    // The index, from the line classes alone, as Step meets them, without drawing; false
    // when cancelled.
    bool FindIndex(const TStringList& lines, const TStepState& opening);
    // The snapshots, playing every step on a player of cells.
    void MakeSnapshots(const std::shared_ptr<const TStringList>& lines, const TStepState& opening);
    // Keeps the opening and every other snapshot, twice as far apart; false when only the
    // opening is left.
    bool ThinSnapshots();
    void WaitForIndex();
    std::int32_t TimeLineOf(int step) const;
    // The runs of steps showing one time line: run 0 from step 0 shows "TIME: 0", run
    // r > 0 is TimeChanges[r - 1]. Called with the lock held.
    int RunStart(std::size_t run) const { return run == 0 ? 0 : TimeChanges[run - 1].first; }
    std::string RunText(std::size_t run) const;
    std::size_t IndexBytes() const;

    std::shared_ptr<const TStringList> Lines;
    std::thread Worker;

    std::mutex Lock;
    std::condition_variable IndexChanged;
    std::atomic<bool> Cancel{false};
    bool IndexDone = false;
    bool SnapshotsDone = false;
    // The line each step stands on, and the steps at which the time line shown changes
    // with the line it changes to (step 0 shows "TIME: 0").
    std::vector<std::int32_t> StepLines;
    std::vector<std::pair<int, std::int32_t>> TimeChanges;
    // Snapshots in step order, the opening first: one whenever Every steps or EveryLines
    // lines were played since the last.
    std::vector<TSnapshot> Snapshots;
    int Every = 64;
    std::int32_t EveryLines = 4096;
    std::size_t SnapshotBytes = 0;
};

// The number a time label shows: its first run of decimal digits, or -1.
long long TimeNumber(std::string_view text);
