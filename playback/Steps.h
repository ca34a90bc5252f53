// The steps of a loaded replay: step 0 is the opening screen, step k what k presses of
// Step show after it. Found in the background on every core: the line each step stands
// on and the time line its label shows (the index), and every so many steps a snapshot
// of what the screen holds. The replay is cut into pieces at pause lines; each piece is
// played from a state it does not know yet, keeping only what it draws once a position
// sequence has placed its cursor, and the pieces are joined in order, the few steps
// before that played again from the true state. A jump waits for the snapshot before its
// step and plays on from there on panes that keep only cells.
//
// The parts are in steps/: the player, the index of pieces, the snapshots and the pool.
#pragma once

#include "playback/View.h"
#include "playback/steps/Piece.h"
#include "playback/steps/PieceIndex.h"
#include "playback/steps/Player.h"
#include "playback/steps/Snapshots.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TWorkerPool;

class TSteps : private TPieceHost {
  public:
    // Bound on the memory the steps and snapshots take, as a share of the replay's bytes.
    static constexpr double MemoryShare = 0.35;
    struct TOptions {
        // Threads that find the steps; 0: one a core, at most 16, less the one a window's
        // thread keeps to itself.
        int Threads = 0;
        // Pieces a replay is cut into at most; 0: eight a thread, each taken by whichever
        // thread is free next, so that a thread the machine gives less time to holds up
        // the end by at most a small piece. Counted without a thread, the pieces are as
        // many as PieceBytes makes: each is about a slice of the window's time.
        int Pieces = 0;
        // The least bytes of lines that make a piece of their own.
        std::size_t PieceBytes = std::size_t(64) << 10;
        // How far apart snapshots start at first, in steps and in lines.
        int Every = 64;
        std::int32_t EveryLines = 4096;
        // The share of the replay's bytes the steps and snapshots may take.
        double Share = MemoryShare;
        // A window shares the machine with the work; without one (the snapshot tool) the
        // work takes every core.
        bool Window = true;
        // The message history kept while the steps are counted (MessageHistory()).
        bool Messages = true;
    };

    TSteps();
    explicit TSteps(const TOptions& options);
    ~TSteps() override;
    TSteps(const TSteps&) = delete;
    TSteps& operator=(const TSteps&) = delete;

    // Called from the work, on whatever thread does it, when what a waiter waits for may
    // have come: the index, a step asked for with WaitFor, the end of the work. It must
    // only wake whoever waits (a loop of events, say), never call back into the steps.
    void OnProgress(std::function<void()> wake);
    // How the next replay begun is cut, as the options given (the threads stay).
    void Recut(const TOptions& options);
    // Whether a window shares the machine with the work (see TOptions::Window); heeded
    // until the first replay begun starts the threads.
    void ShareWithWindow(bool window);

    // Forgets what there was and starts on the replay whose opening screen is given.
    void Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening);
    // No replay to walk: the list is empty or its opening failed.
    void Clear();
    // False also once the index could not be found for want of memory (RanShort()).
    bool Loaded() const { return Lines && !IndexLost; }

    // The number of the last step (0 when the opening is all there is); waits for the
    // index, which takes a moment at most.
    int Last();
    TStepLine LineOf(int step);
    // The line each step stands on, step 0 first, in one piece for a pass over many
    // lines in order (the steps of every match); empty when there are no steps.
    std::vector<std::int32_t> StepLines();
    // The last step standing on a line at or before the given one.
    int StepAtOrBefore(std::int32_t lineIndex);
    // The step whose Step press plays the line: 0 for the opening's lines.
    int StepPlaying(std::int32_t lineIndex);
    // The first step whose time is the value or later; -1 when none is.
    int FirstStepAtTime(long long value);
    // The first step of the time shown before the step's time reads shown (Shift-JIS),
    // steps of equal times taken together; -1 when there is none.
    int PreviousTimeStart(int step, const std::string& shown);

    // The state step k shows: waits until the background work has passed the step (or
    // is over), then plays on from the nearest snapshot at or before it.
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
    // Without a thread to count them (the machine gave none), the steps are counted by
    // whoever asks: WaitFor and the queries that wait count what they wait for, and the
    // window counts the rest a slice at a time while it is idle. Sliced(): the steps are
    // counted so; WorkSlice counts for about the time given, true while more is left.
    bool Sliced() const { return Slicing; }
    bool WorkSlice(std::chrono::microseconds budget);
    // The line list the steps were found in.
    const std::shared_ptr<const TStringList>& List() const { return Lines; }
    // The machine ran out of memory for the work, even when it was tried again with
    // less: no step past Reachable() is reached (none at all once the index is lost).
    // The replay is never shorter for it: Last() stays the last step there is.
    bool RanShort() const { return Short; }
    // What the message rows showed at every step (TTextLog rows 0 and 1: screen rows 23
    // and 24), kept while the steps were counted; null until every step is counted, and
    // for a replay whose counting ran short or was told not to keep it.
    std::shared_ptr<const TTextLog> MessageHistory();

    // ---- what the work holds, for the benchmark's figures
    struct TFigures {
        // The background work is over (every snapshot made): from then on a jump plays
        // at most Interval steps, or a few thousand lines, whichever comes first.
        bool Complete = false;
        int Interval = 0;
        std::size_t Snapshots = 0;
        // Memory held for the steps and snapshots, and for the message history.
        std::size_t Bytes = 0, MessageBytes = 0;
        // The pieces the replay was cut into, and the step each starts from once the
        // index is found.
        int Pieces = 0;
        std::vector<int> PieceStarts;
        // The threads that may work, and how long each that did worked on this replay.
        int Workers = 0;
        std::vector<double> WorkerSeconds;
        // The processor time of the work on this replay, its threads' together, seconds.
        double WorkCpu = 0;
    };
    // Once the work is over, waits for its last tasks to count their time.
    TFigures Figures();
    bool Complete() const { return Ended; }

    // Where the work on a replay begun can be held: before its index is looked for, and
    // before any step is played. The viewer never holds it; whatever watches the work
    // does, to see the viewer while the work waits.
    enum class TStage { Index, Play };
    void Hold(TStage stage, bool held);

  private:
    using TPiece = TStepPiece;
    using TJob = TStepJob;
    // What a replay left when the next is begun, freed on a thread of the pool: the
    // window need not wait for a replay's memory to go.
    struct TLeft;

    // Starts the threads when the first replay is begun: a window that opens none starts
    // none (the snapshot tool's start-up).
    void StartPool();
    void Stop();
    // Gives the job's work to the pool: the pieces' indexes unless found, then the
    // pieces played in order. Kept for whoever counts when no thread could be started;
    // done here, at once, when there is no room to keep it.
    void Launch(const std::shared_ptr<TJob>& job, bool indexed);
    // A task not given to a thread, run by whoever counts the steps (Sliced()).
    struct TTask {
        std::shared_ptr<TJob> Job;
        int Piece = 0;
        bool Index = false;
    };
    // Runs the first task waiting unless held; true when one ran.
    bool RunPending();
    void IndexTask(const std::shared_ptr<TJob>& job, int index);
    void PlayTask(const std::shared_ptr<TJob>& job, int index);
    // Whether a task of the job may run, counted as busy then; with the lock held.
    bool Enter(const TJob& job);
    // When a task began, on the clock and on its thread's processor time.
    struct TTaskClock {
        TTaskClock();
        std::chrono::steady_clock::time_point Began;
        double Cpu;
    };
    // Ends a task, its time counted to its thread and its processor time to the work.
    void Leave(const TTaskClock& clock);
    // Leaves however the task ends, so that the steps can become idle and stop.
    struct TLeaving;
    void FindPieceIndex(TJob& job, TPiece& piece);
    // Plays an indexed piece and joins what can be.
    void RunPiece(TJob& job, int index);
    // Called with the lock held when every piece's index is in.
    void BuildIndex(TJob& job);
    // Joins the pieces that can be, in order, unless another thread does.
    void Join(TJob& job);
    // ---- what the pieces' work gives the steps and asks of them
    void Reached(int step) override;
    std::optional<bool> PutSnapshots(TPiece& first, std::vector<TSnapshot>& waiting,
                                     bool wait) override;
    std::pair<int, std::int32_t> LastSnapshot() override;
    void AddSnapshot(const TJob& job, int step, TStepState state) override;
    void AddPartials(const TJob& job, TPiece& piece,
                     const std::shared_ptr<const TSnapshot>& base) override;
    // The state a piece's partial snapshot stands for, over the true state of the step
    // its piece last forgot at, the time shown included.
    bool Resolve(TSnapshot& partial, const TStepState& base, int step) const override;
    // A snapshot as the true state of its step, and that step.
    std::pair<TStepState, int> TrueState(const TSnapshot& snapshot) const;
    // The machine ran out during the job: it ends, and a job that asks less takes its
    // place (one piece on one thread, from the last true snapshot), unless it was that
    // one; then the work is over, short. Called with the lock held; the job to launch.
    std::shared_ptr<TJob> RunShort(TJob& job);
    // Over, with what was reached; with the lock held.
    void EndWork(TJob& job);
    void WaitForIndex();

    TOptions Cuts;
    int PieceCount = 0;
    std::shared_ptr<const TStringList> Lines;

    std::mutex Lock;
    // The progress the waiters and the held work wait for.
    std::condition_variable Changed;
    std::function<void()> Progress; // set and called with the lock held
    void Woken() const noexcept;
    int PoolSize = 1;
    std::shared_ptr<TJob> Job;
    std::deque<TTask> Pending;
    // Set as the threads are started, on the thread that begins the replays.
    std::atomic<bool> Slicing{false};
    int Busy = 0;
    bool Held[2] = {false, false};
    // The least step a blocked waiter waits for: the work wakes it once it passes there.
    std::atomic<int> Wanted{std::numeric_limits<int>::max()};

    std::atomic<int> Frontier{-1};
    std::atomic<int> LastStep{-1};
    std::atomic<bool> Ended{true};
    std::atomic<bool> Short{false}, IndexLost{false};
    // Written with the lock held; read without it by the window's queries, which would
    // otherwise wait for a worker that holds the lock and lost its processor.
    std::atomic<bool> IndexDone{true};
    // The index found, as the queries that never wait read it: LastStep is set before it.
    std::atomic<bool> IndexReadyNow{false};
    // The thread that begins and clears the replays (the window's). Once it has seen the
    // index found, the index stays as it is until that thread begins or clears again: it
    // reads it without the lock.
    std::atomic<std::thread::id> Owner{};
    const TStepIndex* OwnIndex() const;
    TStepIndex Index;
    std::vector<int> PieceStarts;
    // How long each thread of the pool worked on the replay, for the figures.
    std::vector<std::pair<std::thread::id, double>> WorkerBusy;
    double WorkCpu = 0;
    // Snapshots in step order, the opening first, each the true state of its step (or
    // a partial one over a true state).
    TSnapshotList Snapshots;
    std::shared_ptr<const TTextLog> Messages;
    // The widest spacing of snapshots in steps, for the figures.
    int Every = 64;
    // Last, so that its threads are gone before anything they use.
    std::unique_ptr<TWorkerPool> Pool;
};
