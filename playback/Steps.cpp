#include "playback/Steps.h"

#include "base/Background.h"
#include "base/Shortage.h"
#include "base/StringList.h"
#include "base/Types.h"
#include "playback/Replay.h"
#include "playback/steps/Pool.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>

// ---- the pieces of a replay and the work on them --------------------------------------

struct TSteps::TLeft {
    std::shared_ptr<const TStringList> Lines;
    std::shared_ptr<TJob> Job;
    TSnapshotList Snapshots;
    TStepIndex Index;
};

namespace {

// Raises the value to at least the one given, never lowering it.
void RaiseTo(std::atomic<int>& value, int to) {
    int was = value.load();
    while (was < to && !value.compare_exchange_weak(was, to))
        ;
}

} // namespace

TSteps::TSteps() : TSteps(TOptions{}) {}

TSteps::TSteps(const TOptions& options) : Cuts(options) {
    Snapshots.Pinned = 1;
    PoolSize = options.Threads > 0 ? options.Threads : BackgroundThreads(options.Window);
}

void TSteps::ShareWithWindow(bool window) {
    std::lock_guard<std::mutex> guard(Lock);
    Cuts.Window = window;
    if (!Pool && Cuts.Threads <= 0)
        PoolSize = BackgroundThreads(window);
}

TSteps::~TSteps() {
    Stop();
    Pool.reset();
}

void TSteps::StartPool() {
    // Started once and kept: a replay opened later starts no thread, so no cancel can
    // meet one half started.
    if (!Pool)
        Pool = std::make_unique<TWorkerPool>(PoolSize);
    PoolSize = Pool->Start();
    Slicing = PoolSize == 0;
}

void TSteps::Stop() {
    // The window's thread waits here for the work: it handles no input until then, and
    // the workers giving way to that input would only hold it up.
    LowerInput();
    std::unique_lock<std::mutex> guard(Lock);
    if (Job) {
        Job->Cancel = true;
        for (const std::unique_ptr<TPiece>& piece : Job->Pieces)
            piece->Stop = true;
    }
    Changed.notify_all();
    Changed.wait(guard, [this] { return Busy == 0; });
    // The tasks no thread took go with their job, freed without the lock.
    std::deque<TTask> dropped = std::move(Pending);
    Pending.clear();
    guard.unlock();
}

void TSteps::Clear() {
    Stop();
    std::unique_lock<std::mutex> guard(Lock);
    std::shared_ptr<TLeft> left;
    try {
        left = std::make_shared<TLeft>();
        left->Lines = std::move(Lines);
        left->Job = std::move(Job);
        left->Snapshots = std::move(Snapshots);
        left->Index = std::move(Index);
    } catch (const std::bad_alloc&) {
        // Freed here, then.
    }
    Lines.reset();
    Job.reset();
    Snapshots.Clear();
    Messages.reset();
    Index = TStepIndex();
    if (left && Pool && Pool->Size() > 0) {
        try {
            Pool->Post([left = std::move(left)] {});
        } catch (const std::bad_alloc&) {
        }
    }
    if (left) {
        guard.unlock();
        left.reset();
        guard.lock();
    }
    IndexDone = true;
    IndexReadyNow = false;
    Ended = true;
    Short = false;
    IndexLost = false;
    Frontier = -1;
    LastStep = -1;
    Every = 64;
    PieceStarts.clear();
    WorkerBusy.clear();
    WorkCpu = 0;
    Changed.notify_all();
}

namespace {

// The first pause line at or after the line holding the given byte of the text, after
// line after; count when there is none.
std::int32_t PauseFrom(const TStringList& lines, std::size_t byte, std::int32_t after) {
    for (std::int32_t line = lines.LineHolding(byte, after + 1); line < lines.Count(); ++line)
        if (IsPauseLine(lines.Strings(line)))
            return line;
    return lines.Count();
}

} // namespace

void TSteps::Recut(const TOptions& options) {
    std::lock_guard<std::mutex> guard(Lock);
    const int threads = Cuts.Threads;
    const bool window = Cuts.Window;
    Cuts = options;
    Cuts.Threads = threads;
    Cuts.Window = window;
}

void TSteps::Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening) {
    Owner = std::this_thread::get_id();
    Clear();
    std::shared_ptr<TJob> job;
    try {
        StartPool();
        TOptions cuts;
        {
            std::lock_guard<std::mutex> guard(Lock);
            cuts = Cuts;
        }
        job = std::make_shared<TJob>();
        job->Lines = lines;
        job->Opening = opening;
        job->Messages = cuts.Messages;
        const std::int32_t count = lines->Count();
        const std::int32_t first = opening.Play.LineIndex;
        job->Budget =
            static_cast<std::size_t>(cuts.Share * static_cast<double>(lines->Offset(count)));
        // The lines after the opening, cut into pieces of about equal bytes at pause lines.
        const std::size_t from = lines->Offset(std::min(first + 1, count)),
                          to = lines->Offset(count);
        const std::size_t most = cuts.Pieces > 0 ? static_cast<std::size_t>(cuts.Pieces)
                                 : Slicing       ? std::numeric_limits<std::size_t>::max()
                                                 : static_cast<std::size_t>(8 * PoolSize);
        const std::size_t wanted =
            std::clamp<std::size_t>((to - from) / std::max<std::size_t>(cuts.PieceBytes, 1), 1,
                                    std::max<std::size_t>(most, 1));
        // The last pieces smaller and smaller (the very last about a tail's share of the
        // others): the threads take the pieces in order, and one that the machine gives
        // less time to at the end holds the work up by a small piece at most.
        const std::size_t tail =
            std::min<std::size_t>(2 * static_cast<std::size_t>(PoolSize), wanted / 4);
        auto weight = [&](std::size_t i) {
            return i + tail < wanted
                       ? 1.0
                       : static_cast<double>(wanted - i) / static_cast<double>(tail + 1);
        };
        double total = 0;
        for (std::size_t i = 0; i < wanted; ++i)
            total += weight(i);
        std::vector<std::int32_t> starts{first};
        double before = 0;
        for (std::size_t i = 1; i < wanted && first + 1 < count; ++i) {
            before += weight(i - 1);
            const std::size_t at =
                from + static_cast<std::size_t>(static_cast<double>(to - from) * before / total);
            const std::int32_t start = PauseFrom(*lines, std::min(at, to), first);
            if (start < count && start > starts.back())
                starts.push_back(start);
        }
        for (std::size_t i = 0; i < starts.size(); ++i) {
            auto piece = std::make_unique<TPiece>();
            piece->First = starts[i];
            piece->Limit = i + 1 < starts.size() ? starts[i + 1] + 1 : std::max(count, first + 1);
            piece->Budget = static_cast<std::size_t>(
                cuts.Share * static_cast<double>(lines->Offset(std::min(piece->Limit, count)) -
                                                 lines->Offset(std::min(piece->First + 1, count))));
            piece->Spacing = {cuts.Every, cuts.EveryLines};
            job->Pieces.push_back(std::move(piece));
        }
        // The first piece's share holds the opening, each other's the state where its
        // cursor is placed.
        job->Pieces.front()->Budget +=
            static_cast<std::size_t>(cuts.Share * static_cast<double>(from));
        TStepIndex index(first);
        TSnapshotList snapshots;
        snapshots.Pinned = 1;
        snapshots.Add({0, opening});
        std::lock_guard<std::mutex> guard(Lock);
        Lines = lines;
        Job = job;
        PieceCount = static_cast<int>(job->Pieces.size());
        Index = std::move(index);
        Snapshots = std::move(snapshots);
        IndexDone = false;
        IndexReadyNow = false;
        Ended = false;
        Frontier = 0;
        LastStep = 0;
        Every = cuts.Every;
    } catch (const std::bad_alloc&) {
        // Not even the work could be set up: the replay plays on without its steps.
        std::lock_guard<std::mutex> guard(Lock);
        Lines = lines;
        Job.reset();
        Short = true;
        IndexLost = true;
        return;
    }
    Launch(job, false);
}

void TSteps::Launch(const std::shared_ptr<TJob>& job, bool indexed) {
    const int count = static_cast<int>(job->Pieces.size());
    bool pooled = Pool && Pool->Size() > 0;
    for (int task = indexed ? count : 0; task < 2 * count; ++task) {
        const bool index = task < count;
        const int piece = index ? task : task - count;
        try {
            if (pooled) {
                if (index)
                    Pool->Post([this, job, piece] { IndexTask(job, piece); });
                else
                    Pool->Post([this, job, piece] { PlayTask(job, piece); });
                continue;
            }
            if (Slicing) {
                // Counted a slice at a time by whoever asks, in the order given.
                std::lock_guard<std::mutex> guard(Lock);
                Pending.push_back({job, piece, index});
                continue;
            }
        } catch (const std::bad_alloc&) {
            pooled = false;
        }
        // No thread to give it to, nor room to keep it: the work is done here, at once.
        if (index)
            IndexTask(job, piece);
        else
            PlayTask(job, piece);
    }
}

bool TSteps::RunPending() {
    TTask task;
    {
        std::lock_guard<std::mutex> guard(Lock);
        while (!Pending.empty() && Pending.front().Job->Cancel)
            Pending.pop_front();
        if (Pending.empty())
            return false;
        const TTask& first = Pending.front();
        // A held stage, or a piece whose index another caller still looks for, waits
        // here rather than in the task: the caller is the window's thread.
        if (Held[first.Index ? 0 : 1] ||
            (!first.Index && !first.Job->Pieces[static_cast<std::size_t>(first.Piece)]->Indexed))
            return false;
        task = std::move(Pending.front());
        Pending.pop_front();
    }
    if (task.Index)
        IndexTask(task.Job, task.Piece);
    else
        PlayTask(task.Job, task.Piece);
    return true;
}

bool TSteps::WorkSlice(std::chrono::microseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (RunPending() && std::chrono::steady_clock::now() < until)
        ;
    // Nothing left to run and no caller running any: nothing more can come.
    std::lock_guard<std::mutex> guard(Lock);
    return Job && !Ended && (!Pending.empty() || Busy > 0);
}

bool TSteps::Enter(const TJob& job) {
    if (job.Cancel)
        return false;
    ++Busy;
    return true;
}

namespace {

double ThreadCpu() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

TSteps::TTaskClock::TTaskClock() : Began(std::chrono::steady_clock::now()), Cpu(ThreadCpu()) {}

struct TSteps::TLeaving {
    TSteps& Steps;
    const TTaskClock Clock;
    explicit TLeaving(TSteps& steps) : Steps(steps) {}
    ~TLeaving() { Steps.Leave(Clock); }
    TLeaving(const TLeaving&) = delete;
    TLeaving& operator=(const TLeaving&) = delete;
};

void TSteps::Leave(const TTaskClock& clock) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clock.Began).count();
    const double cpu = ThreadCpu() - clock.Cpu;
    {
        std::lock_guard<std::mutex> guard(Lock);
        --Busy;
        WorkCpu += cpu;
        const std::thread::id self = std::this_thread::get_id();
        auto worker = std::find_if(WorkerBusy.begin(), WorkerBusy.end(),
                                   [&](const auto& busy) { return busy.first == self; });
        if (worker != WorkerBusy.end())
            worker->second += seconds;
        else
            try {
                WorkerBusy.emplace_back(self, seconds);
            } catch (const std::bad_alloc&) {
            }
    }
    Changed.notify_all();
}

void TSteps::IndexTask(const std::shared_ptr<TJob>& job, int index) {
    {
        std::unique_lock<std::mutex> guard(Lock);
        if (!Enter(*job))
            return;
        Changed.wait(guard, [&] { return !Held[0] || job->Cancel; });
    }
    const TLeaving leaving(*this);
    FindPieceIndex(*job, *job->Pieces[static_cast<std::size_t>(index)]);
}

void TSteps::PlayTask(const std::shared_ptr<TJob>& job, int index) {
    TPiece& piece = *job->Pieces[static_cast<std::size_t>(index)];
    {
        std::unique_lock<std::mutex> guard(Lock);
        if (!Enter(*job))
            return;
        Changed.wait(guard, [&] { return (piece.Indexed && !Held[1]) || job->Cancel; });
    }
    const TLeaving leaving(*this);
    RunPiece(*job, index);
}

void TSteps::FindPieceIndex(TJob& job, TPiece& piece) {
    piece.LastLine = piece.First;
    try {
        MayRunShort(TShortagePoint::StepIndex);
        TPieceIndex found = IndexLines(*job.Lines, piece.First, piece.Limit, piece.Stop);
        piece.Steps = found.Steps();
        piece.LastLine = found.LastLine;
        piece.EndsReplay = found.EndsReplay;
        piece.Budget -= std::min(piece.Budget, found.Bytes());
        piece.Index = std::move(found);
    } catch (const std::bad_alloc&) {
        piece.IndexShort = true;
    } catch (...) {
        piece.IndexFailed = true;
    }
    std::shared_ptr<TJob> lesser;
    {
        std::lock_guard<std::mutex> guard(Lock);
        piece.Indexed = true;
        if (++job.Indexed == static_cast<int>(job.Pieces.size()) && !job.Cancel) {
            try {
                BuildIndex(job);
            } catch (const std::bad_alloc&) {
                lesser = RunShort(job);
            }
        }
        Changed.notify_all();
    }
    if (lesser)
        Launch(lesser, false);
}

void TSteps::BuildIndex(TJob& job) {
    MayRunShort(TShortagePoint::StepIndex);
    std::size_t steps = 1, changes = 0;
    for (const std::unique_ptr<TPiece>& piece : job.Pieces) {
        if (piece->IndexShort)
            throw std::bad_alloc();
        steps += piece->Index.StepLines.size();
        changes += piece->Index.TimeChanges.size();
    }
    TStepIndex index(job.Pieces.front()->First);
    index.Reserve(steps, changes);
    std::vector<int> starts;
    starts.reserve(job.Pieces.size());
    bool over = false;
    for (const std::unique_ptr<TPiece>& piece : job.Pieces) {
        // A piece after the end line, or after one whose lines could not be looked at,
        // has no steps of the replay.
        if (over || piece->IndexFailed) {
            over = true;
            piece->Void = true;
            piece->Stop = true;
            continue;
        }
        piece->Offset = index.Append(piece->Index);
        starts.push_back(piece->Offset);
        over = piece->EndsReplay;
    }
    Index = std::move(index);
    PieceStarts = std::move(starts);
    IndexDone = true;
    LastStep = Index.Last();
    IndexReadyNow = true;
    Changed.notify_all();
    Woken();
}

void TSteps::RunPiece(TJob& job, int index) {
    TPiece& piece = *job.Pieces[static_cast<std::size_t>(index)];
    try {
        if (piece.IndexShort) {
            // The index is looked for again, with less.
        } else if (!piece.Stop && !piece.IndexFailed) {
            MayRunShort(TShortagePoint::StepPlay);
            PlayPiece(job, piece, index, *this);
        } else {
            piece.Failed = !piece.Stop;
        }
    } catch (const std::bad_alloc&) {
        piece.Short = true;
    } catch (...) {
        // A replay the player cannot play is one the viewer cannot either, and a cancel
        // ends the work: what was joined so far stays.
        piece.Failed = true;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        piece.Done = true;
    }
    Join(job);
}

void TSteps::Reached(int step) {
    RaiseTo(Frontier, step);
    if (step >= Wanted) {
        std::lock_guard<std::mutex> guard(Lock);
        Wanted = std::numeric_limits<int>::max();
        Changed.notify_all();
        Woken();
    }
}

void TSteps::OnProgress(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(Lock);
    Progress = std::move(wake);
}

void TSteps::Woken() const noexcept {
    // Waking is best effort (a waiter looks again at its next timeout), and it must not
    // take a worker out of its task before it leaves: the steps would never be idle.
    try {
        if (Progress)
            Progress();
    } catch (...) {
    }
}

std::optional<bool> TSteps::PutSnapshots(TPiece& first, std::vector<TSnapshot>& waiting,
                                         bool wait) {
    // A thread that sleeps on the lock may lose its processor for long, and the first
    // piece is the one every join waits for: it waits only when told to.
    std::unique_lock<std::mutex> guard(Lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        if (!wait)
            return std::nullopt;
        guard.lock();
    }
    bool room = true;
    for (TSnapshot& snapshot : waiting) {
        // A job that took over from the opening passes steps a snapshot stands for.
        if (Snapshots.Items.back().Step >= snapshot.Step)
            continue;
        Pack(snapshot);
        room = Snapshots.MakeRoom(BytesOf(snapshot), first.Budget, first.Spacing);
        Every = std::max(Every, first.Spacing.Every);
        if (!room)
            break;
        Snapshots.Add(std::move(snapshot));
    }
    waiting.clear();
    return room;
}

void TSteps::Join(TJob& job) {
    std::shared_ptr<TJob> lesser;
    {
        std::unique_lock<std::mutex> guard(Lock);
        if (job.Joining)
            return;
        job.Joining = true;
        const int count = static_cast<int>(job.Pieces.size());
        bool over = false, ranShort = false;
        while (!job.Cancel && IndexDone && job.Joined < count) {
            TPiece& piece = *job.Pieces[static_cast<std::size_t>(job.Joined)];
            if (piece.Void) {
                over = true;
                break;
            }
            if (!piece.Done)
                break;
            if (piece.Short) {
                ranShort = true;
                break;
            }
            if (piece.Failed) {
                over = true;
                break;
            }
            guard.unlock();
            // Its state at the end is wanted when a piece of the replay follows.
            const bool more = job.Joined + 1 < count &&
                              !job.Pieces[static_cast<std::size_t>(job.Joined) + 1]->Void;
            bool joined = true;
            try {
                MayRunShort(TShortagePoint::StepJoin);
                JoinPiece(job, piece, more, *this);
            } catch (const std::bad_alloc&) {
                ranShort = true;
            } catch (...) {
                joined = false;
            }
            guard.lock();
            // Its lines are played through: what they are is not wanted again.
            piece.Index.Kinds = TLineKinds();
            if (ranShort)
                break;
            if (!joined) {
                over = true;
                break;
            }
            ++job.Joined;
            Every = std::max(Every, piece.Spacing.Every);
            RaiseTo(Frontier, piece.Offset + piece.Steps);
            Changed.notify_all();
            if (Frontier >= Wanted) {
                Wanted = std::numeric_limits<int>::max();
                Woken();
            }
        }
        if (ranShort && !job.Cancel)
            lesser = RunShort(job);
        else if (!job.Cancel && IndexDone && (over || job.Joined == count))
            EndWork(job);
        job.Joining = false;
    }
    if (lesser)
        Launch(lesser, true);
}

void TSteps::EndWork(TJob& job) {
    for (const std::unique_ptr<TPiece>& rest : job.Pieces)
        rest->Stop = true;
    // The history once it holds every step, handed over once (a piece joined after the
    // end ends the work again).
    if (job.Messages && IndexDone && !IndexLost && job.Logged == Index.Last()) {
        job.Logged = -1;
        try {
            job.History.Log.Shrink();
            Messages = std::make_shared<const TTextLog>(std::move(job.History.Log));
        } catch (const std::bad_alloc&) {
        }
    }
    Ended = true;
    Changed.notify_all();
    Woken();
}

std::shared_ptr<TSteps::TJob> TSteps::RunShort(TJob& job) {
    job.Cancel = true;
    for (const std::unique_ptr<TPiece>& piece : job.Pieces)
        piece->Stop = true;
    if (!job.Lesser) {
        try {
            auto lesser = std::make_shared<TJob>();
            lesser->Lesser = true;
            lesser->Lines = job.Lines;
            // What a join was putting in may be half in: the history is left to whoever
            // makes it from the snapshots.
            lesser->Budget = job.Budget / 2;
            const std::int32_t count = job.Lines->Count();
            if (!IndexDone) {
                // From the opening, the index looked for again; the snapshots made stay.
                auto piece = std::make_unique<TPiece>();
                piece->Spacing = job.Pieces.front()->Spacing;
                piece->Budget = lesser->Budget;
                lesser->Opening = job.Opening;
                piece->First = job.Pieces.front()->First;
                piece->Limit = std::max(count, piece->First + 1);
                lesser->Pieces.push_back(std::move(piece));
            } else {
                // From the last step a snapshot stands for, whose state is known; counted
                // a slice at a time, in pieces of a slice each, played one after the other.
                auto [state, step] = TrueState(Snapshots.Items.back());
                lesser->Opening = std::move(state);
                lesser->StartStep = step;
                const int last = Index.Last();
                std::vector<int> starts{step};
                const std::size_t bytes = std::max<std::size_t>(Cuts.PieceBytes, 1);
                while (Slicing && starts.back() < last) {
                    const std::size_t at = Lines->Offset(Index.LineOf(starts.back())) + bytes;
                    if (at >= Lines->Offset(count))
                        break;
                    starts.push_back(std::max(
                        starts.back() + 1,
                        Index.StepAtOrBefore(Lines->LineHolding(at, Index.LineOf(step) + 1))));
                }
                if (starts.size() > 1 && starts.back() >= last)
                    starts.pop_back();
                // Each piece the whole: one piece's partial snapshots live only until it
                // is joined, at once, and the list keeps what it takes within the job's.
                const std::size_t budget = lesser->Budget - std::min(lesser->Budget, Index.Bytes());
                for (std::size_t i = 0; i < starts.size(); ++i) {
                    const int end = i + 1 < starts.size() ? starts[i + 1] : last;
                    auto piece = std::make_unique<TPiece>();
                    piece->Spacing = job.Pieces.front()->Spacing;
                    piece->Budget = budget;
                    piece->First = Index.LineOf(starts[i]);
                    piece->Offset = starts[i];
                    piece->Steps = end - starts[i];
                    piece->LastLine = Index.LineOf(end);
                    piece->Limit = i + 1 < starts.size() ? piece->LastLine + 1
                                                         : std::max(count, piece->First + 1);
                    piece->Indexed = true;
                    lesser->Pieces.push_back(std::move(piece));
                }
            }
            Job = lesser;
            Changed.notify_all();
            return lesser;
        } catch (const std::bad_alloc&) {
        }
    }
    // Even less would not do: the work is over, short, and says so.
    Short = true;
    if (!IndexDone) {
        IndexLost = true;
        IndexDone = true;
    }
    EndWork(job);
    return nullptr;
}

std::pair<int, std::int32_t> TSteps::LastSnapshot() {
    std::lock_guard<std::mutex> guard(Lock);
    return {Snapshots.Items.back().Step, Snapshots.Items.back().State.Play.LineIndex};
}

void TSteps::AddPartials(const TJob& job, TPiece& piece,
                         const std::shared_ptr<const TSnapshot>& base) {
    std::lock_guard<std::mutex> guard(Lock);
    for (TSnapshot& partial : piece.Partial.Items) {
        if (Snapshots.Bytes + BytesOf(partial) + Index.Bytes() > job.Budget)
            break;
        partial.Step += piece.Offset;
        partial.Base = base;
        Snapshots.Add(std::move(partial));
    }
}

void TSteps::AddSnapshot(const TJob& job, int step, TStepState state) {
    // Packed before the lock is taken.
    TSnapshot snapshot{step, std::move(state)};
    Pack(snapshot);
    const std::size_t bytes = BytesOf(snapshot);
    std::lock_guard<std::mutex> guard(Lock);
    if (Snapshots.Items.back().Step >= step || Snapshots.Bytes + bytes + Index.Bytes() > job.Budget)
        return;
    Snapshots.Add(std::move(snapshot));
}

bool TSteps::Resolve(TSnapshot& snapshot, const TStepState& base, int step) const {
    if (!::Resolve(snapshot, base))
        return false;
    snapshot.State.Play.TimeLine = Index.TimeLineOf(step);
    snapshot.State.Play.TimeCaption = TimeCaptionOf(*Lines, snapshot.State.Play.TimeLine);
    return true;
}

// ---- what the steps answer ---------------------------------------------------------

void TSteps::WaitForIndex() {
    while (!IndexDone)
        WaitFor(-1, std::chrono::milliseconds(1000));
}

bool TSteps::WaitFor(int step, std::chrono::milliseconds most) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        // Said before looking, so that the work either sees it or is seen past the step.
        if (step >= 0)
            Wanted = std::min(Wanted.load(), step);
        if (!Job || Ended || (step < 0 ? IndexDone.load() : Frontier >= step))
            return true;
        if (Slicing && std::chrono::steady_clock::now() < deadline) {
            // No thread counts the steps: this one counts what it waits for.
            guard.unlock();
            const bool ran = RunPending();
            guard.lock();
            if (ran)
                continue;
        }
        if (Changed.wait_until(guard, deadline) == std::cv_status::timeout)
            return !Job || Ended || (step < 0 ? IndexDone.load() : Frontier >= step);
    }
}

int TSteps::Reachable() const {
    if (!Lines || LastStep < 0 || !IndexReadyNow)
        return -1;
    return Ended && !Short ? LastStep.load() : Frontier.load();
}

bool TSteps::Ready(int step) const {
    return Lines && step <= (Ended && !Short ? LastStep.load() : Frontier.load());
}

int TSteps::Last() {
    if (!Loaded())
        return -1;
    if (IndexReadyNow)
        return LastStep;
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return IndexLost ? -1 : Index.Last();
}

std::vector<std::int32_t> TSteps::StepLines() {
    if (!Loaded())
        return {};
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return IndexLost ? std::vector<std::int32_t>() : Index.Lines();
}

TStepLine TSteps::LineOf(int step) {
    if (const TStepIndex* index = OwnIndex())
        return {index->LineOf(step), index->TimeLineOf(step)};
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return {Index.LineOf(step), Index.TimeLineOf(step)};
}

const TStepIndex* TSteps::OwnIndex() const {
    return IndexReadyNow && Owner.load() == std::this_thread::get_id() ? &Index : nullptr;
}

int TSteps::StepAtOrBefore(std::int32_t lineIndex) {
    if (const TStepIndex* index = OwnIndex())
        return index->StepAtOrBefore(lineIndex);
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return Index.StepAtOrBefore(lineIndex);
}

int TSteps::StepPlaying(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return Index.StepPlaying(lineIndex);
}

int TSteps::FirstStepAtTime(long long value) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return Index.FirstStepAtTime(*Lines, value);
}

int TSteps::PreviousTimeStart(int step, const std::string& shown) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return Index.PreviousTimeStart(*Lines, step, shown);
}

TStepState TSteps::StateOf(int step) {
    // For the background work to pass the step, not beside it.
    while (!WaitFor(step, std::chrono::milliseconds(1000)))
        ;
    try {
        TSnapshot nearest;
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Snapshots.Items.empty())
                return TStepState();
            auto after = std::upper_bound(
                Snapshots.Items.begin(), Snapshots.Items.end(), step,
                [](int wanted, const TSnapshot& snapshot) { return wanted < snapshot.Step; });
            nearest = *std::prev(after);
        }
        auto [from, at] = TrueState(nearest);
        if (at == step)
            return from;
        TStepPlayer player(from, Lines);
        for (; at < step; ++at)
            player.Step();
        return player.Shown();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

std::pair<TStepState, int> TSteps::TrueState(const TSnapshot& snapshot) const {
    if (!snapshot.Base)
        return {Unpacked(snapshot), snapshot.Step};
    TSnapshot resolved = snapshot;
    if (Resolve(resolved, snapshot.Base->State, snapshot.Step))
        return {std::move(resolved.State), snapshot.Step};
    // A guess of its piece does not hold here: from the true state it was drawn over.
    return {snapshot.Base->State, snapshot.Base->Step};
}

std::shared_ptr<const TTextLog> TSteps::MessageHistory() {
    std::lock_guard<std::mutex> guard(Lock);
    return Messages;
}

bool TSteps::IndexReady() { return IndexDone; }

std::vector<int> TSteps::TimeChangeSteps() {
    std::lock_guard<std::mutex> guard(Lock);
    if (!IndexDone)
        return {};
    return Index.TimeChangeSteps();
}

TSteps::TFigures TSteps::Figures() {
    std::unique_lock<std::mutex> guard(Lock);
    // Once the work is over, its last tasks are let leave first: the one that ended it
    // counts its time as it leaves.
    Changed.wait(guard, [this] { return !Ended || Busy == 0; });
    TFigures figures;
    figures.Complete = Ended;
    figures.Interval = Every;
    figures.Snapshots = Snapshots.Items.size();
    figures.Bytes = Snapshots.Bytes + Index.Bytes();
    figures.MessageBytes = Messages ? Messages->Bytes() : 0;
    figures.Pieces = PieceCount;
    figures.PieceStarts = PieceStarts;
    figures.Workers = PoolSize;
    figures.WorkCpu = WorkCpu;
    for (const auto& busy : WorkerBusy)
        figures.WorkerSeconds.push_back(busy.second);
    return figures;
}

void TSteps::Hold(TStage stage, bool held) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Held[stage == TStage::Index ? 0 : 1] = held;
    }
    Changed.notify_all();
}
