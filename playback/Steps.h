// The steps of a loaded replay: step 0 is the opening screen, step k what k presses of
// Step show after it. Found in the background on every core: the line each step stands
// on and the time line its label shows (the index), and every so many steps a snapshot
// of what the screen holds. The replay is cut into pieces at pause lines; each piece is
// played from a state it does not know yet, keeping only what it draws once a position
// sequence has placed its cursor, and the pieces are joined in order, the few steps
// before that played again from the true state. A jump waits for the snapshot before its
// step and plays on from there on panes that keep only cells.
#pragma once

#include "base/CellCanvas.h"
#include "playback/View.h"
#include "playback/Walk.h"
#include "screen/LineRenderer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <pthread.h>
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
    friend class TSteps;
    // For the step worker. The line the player stands on.
    std::int32_t Line() const { return State.Play.LineIndex; }
    // Takes the state shown as not known (a piece of the replay played before the state
    // it starts from is): every cell, and the colours of the map and side panes; with
    // all, the cursor, SideColumn and the colour pair too. From here on the panes hold
    // only what is drawn.
    void Forget(bool all);
    // Whether the cursor and SideColumn, and the colour pair, are known again.
    bool CursorKnown() const { return !Renderer.Unplaced; }
    bool ColoursKnown() const { return ColoursSet; }
    // Texts drawn at a cursor not known: what they drew is not known either.
    std::uint64_t UnplacedReads() const { return Renderer.UnplacedReads; }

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
    bool ColoursSet = true;
    // The caption of the time line last asked for: the walk leaves captions to Shown().
    mutable std::int32_t CaptionLine = -1;
    mutable std::string Caption = "TIME: 0";
    // The message area as the last ClearMessageArea left it, with the colours and font
    // it was drawn in: put back whole while they hold (a step of a replay of tiny steps
    // costs little more than that).
    struct TCleared {
        bool Valid = false;
        TFont Font;
        TBrush Brush;
        std::vector<TCell> Rows;
        std::vector<TCellFont> Fonts;
    } Cleared;
};

class TSteps {
  public:
    struct TOptions {
        // Threads that find the steps; 0: one a core, at most 16.
        int Threads = 0;
        // Pieces a replay is cut into at most; 0: two a thread, so that a thread the
        // machine gives less time to holds up the end by half a piece of its share.
        int Pieces = 0;
        // The least bytes of lines that make a piece of their own.
        std::size_t PieceBytes = std::size_t(64) << 10;
    };

    TSteps();
    explicit TSteps(const TOptions& options);
    ~TSteps();
    TSteps(const TSteps&) = delete;
    TSteps& operator=(const TSteps&) = delete;

    // Called from the work, on whatever thread does it, when what a waiter waits for may
    // have come: the index, a step asked for with WaitFor, the end of the work. It must
    // only wake whoever waits (a loop of events, say), never call back into the steps.
    void OnProgress(std::function<void()> wake);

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

    // The state step k shows: waits until the background work has passed the step, then
    // plays on from the nearest snapshot at or before it.
    TStepState StateOf(int step);

    // True once the index is found: the queries above answer without waiting.
    bool IndexReady();
    // ---- for the seek strip and the jumps; none waits but WaitFor.
    // How far a jump is instant now: every step up to the one returned is shown within a
    // frame, played on from a snapshot already made; Last() once the background work is
    // over; -1 while the steps are still being counted.
    int Reachable() const;
    // True when the step can be shown within a frame now: the work passed it, which is
    // known even while the steps are still being counted.
    bool Ready(int step) const;
    // The steps at which the time shown changes; none while the steps are being counted.
    std::vector<int> TimeChangeSteps();
    // Waits at most the time given until the step is reachable (a negative step: until
    // the index is found), or the work is over; true when that came.
    bool WaitFor(int step, std::chrono::milliseconds most);
    // The line list the steps were found in.
    const std::shared_ptr<const TStringList>& List() const { return Lines; }

    // Bound on the memory the steps and snapshots take, as a share of the replay's bytes.
    static constexpr double MemoryShare = 0.5;

  private:
    friend struct TStepsProbe;
    struct TSnapshot {
        int Step;
        TStepState State;
        // A piece's partial snapshot: whether its cursor and colour pair are known, and
        // the true state it is drawn over (with its step), put together when a jump
        // uses it. None: the snapshot is the true state.
        bool Cursor = true, Colours = true;
        std::shared_ptr<const TSnapshot> Base = nullptr;
    };
    // What a replay left when the next is begun, freed on a thread of the pool: the
    // window need not wait for a replay's memory to go.
    struct TLeft;
    struct TPiece;
    struct TJob;

    // Starts the threads when the first replay is begun: a window that opens none starts
    // none (the snapshot tool's start-up).
    void StartPool();
    static void* Serve(void* steps);
    void Serve();
    void Stop();
    // Work a thread of the pool can take now: an index to look for, or an indexed piece
    // to play. Called with the lock held.
    bool WorkFor(const TJob& job) const;
    void IndexPiece(TJob& job, int index);
    // Plays an indexed piece and joins what can be.
    void RunPiece(TJob& job, int index);
    void FindPieceIndex(TJob& job, TPiece& piece);
    void PlayPiece(TJob& job, TPiece& piece, int index);
    // Called with the lock held when every piece's index is in.
    void BuildIndex(TJob& job);
    // Joins the pieces that can be, in order, unless another thread does.
    void Join(TJob& job);
    // Joins one piece; more: a piece of the replay follows, which starts where it ends.
    void JoinPiece(TJob& job, TPiece& piece, bool more);
    // Adds a snapshot made by a join, unless the memory bound says no; takes the lock.
    void AddSnapshot(int step, TStepState state);
    // The state a piece's partial snapshot stands for, over the true state of the step
    // its piece last forgot at; false when the piece's guesses do not hold there.
    bool Resolve(TSnapshot& partial, const TStepState& base, int step) const;
    // A snapshot as the true state of its step, and that step.
    std::pair<TStepState, int> TrueState(const TSnapshot& snapshot) const;
    // The first piece's snapshots made since the lock was last free, put among the
    // steps' own; false when even thinning left no room. Called with the lock held.
    bool PutSnapshots(TPiece& first, std::vector<TSnapshot>& waiting);
    static constexpr std::size_t MostWaiting = 8;
    // Keeps the opening and every other snapshot of the first piece, twice as far apart;
    // false when only the opening is left. Called with the lock held.
    bool ThinSnapshots(TPiece& first);
    // The first piece reached the step: a waiter for it, or for one before it, wakes.
    void Reached(int step);
    std::int32_t TimeLineOf(int step) const;
    std::string CaptionOf(std::int32_t timeLine) const;
    // The runs of steps showing one time line: run 0 from step 0 shows "TIME: 0", run
    // r > 0 is TimeChanges[r - 1]. Called with the lock held.
    int RunStart(std::size_t run) const { return run == 0 ? 0 : TimeChanges[run - 1].first; }
    std::string RunText(std::size_t run) const;
    std::size_t IndexBytes() const;
    void WaitForIndex();

    // How replays are cut (at most so many pieces, each at least so many bytes), how far
    // apart snapshots start (steps, lines), and the memory bound's share.
    struct TCuts {
        int Pieces;
        std::size_t PieceBytes;
        int Every = 64;
        std::int32_t EveryLines = 4096;
        double Share = MemoryShare;
    } Cuts;
    int PieceCount = 0;
    std::shared_ptr<const TStringList> Lines;

    std::mutex Lock;
    // Work for the pool, and the progress the waiters wait for.
    std::condition_variable Wake, Changed;
    std::function<void()> Progress; // set and called with the lock held
    void Woken() const;
    // Started on the steps themselves, no state of their own on the heap: nothing a
    // leak check could see half handed over while one starts.
    std::vector<pthread_t> Pool;
    int PoolSize = 1;
    std::shared_ptr<TJob> Job;
    std::vector<std::unique_ptr<TLeft>> Left;
    int Busy = 0;
    bool Quit = false;
    // For the tests: while set, the work does not start; while HeldPlay is, the steps
    // are counted but none is played.
    bool Held = false, HeldPlay = false;
    // The least step a blocked waiter waits for: the work wakes it once it passes there.
    std::atomic<int> Wanted{std::numeric_limits<int>::max()};

    std::atomic<int> Frontier{-1};
    std::atomic<int> LastStep{-1};
    std::atomic<bool> Ended{true};
    bool IndexDone = true;
    // IndexDone as the queries that never wait read it.
    std::atomic<bool> IndexReadyNow{false};
    // The line each step stands on, and the steps at which the time line shown changes
    // with the line it changes to (step 0 shows "TIME: 0").
    std::vector<std::int32_t> StepLines;
    std::vector<std::pair<int, std::int32_t>> TimeChanges;
    // Snapshots in step order, the opening first, each the true state of its step.
    std::vector<TSnapshot> Snapshots;
    std::size_t SnapshotBytes = 0;
    // The widest spacing of snapshots in steps, for the figures.
    int Every = 64;
};

// The number a time label shows: its first run of decimal digits, or -1.
long long TimeNumber(std::string_view text);
