#include "playback/Steps.h"

#include "base/Background.h"
#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"
#include "screen/Panes.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

std::size_t BytesOf(const TStepState& state) {
    return sizeof state + state.Screen.Map.Cells.Bytes() + state.Screen.Side.Cells.Bytes() +
           state.Screen.Message.Cells.Bytes() + state.Play.TimeCaption.capacity();
}

// No colour a pane is drawn in: a pane colour a piece has not set yet.
constexpr TColor UnknownColor = 0xFFFFFFFF;

// A cell no draw makes (its colours are no colour): one a piece has not drawn.
TCell UnknownCell() {
    TCell cell;
    cell.Key = 0xFFFF;
    cell.Part = TCell::Blank;
    cell.Font = 0xFF;
    cell.Fore = cell.Back = UnknownColor;
    return cell;
}

// Thrown through a press whose player was told to stop.
struct TCancelled {};

} // namespace

// ---- a player of steps on panes that keep only their cells --------------------------

TStepPlayer::TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines)
    : Map(state.Screen.Map.Cells), Side(state.Screen.Side.Cells),
      Message(state.Screen.Message.Cells), Renderer(TPanes{Map, Side, Message}),
      Walk(State, *this) {
    State.Lines = std::const_pointer_cast<TStringList>(lines);
    Walk.Captions = false;
    Show(state);
}

TStepPlayer::~TStepPlayer() = default;

namespace {

void ShowPane(TCellCanvas& canvas, const TPaneState& pane) {
    canvas.SetCells(pane.Cells);
    canvas.Font = pane.Font;
    canvas.Brush = pane.Brush;
}

TPaneState PaneOf(const TCellCanvas& canvas) { return {canvas.Cells(), canvas.Font, canvas.Brush}; }

} // namespace

void TStepPlayer::Show(const TStepState& state) {
    ShowPane(Map, state.Screen.Map);
    ShowPane(Side, state.Screen.Side);
    ShowPane(Message, state.Screen.Message);
    Renderer.State = state.Screen.Render;
    Renderer.Unplaced = false;
    ColoursSet = true;
    State.Play = state.Play;
    State.AutoPlay = 0;
    CaptionLine = state.Play.TimeLine;
    Caption = state.Play.TimeCaption;
}

TStepState TStepPlayer::Shown() const {
    TStepState state{{PaneOf(Map), PaneOf(Side), PaneOf(Message), Renderer.State}, State.Play};
    if (CaptionLine != State.Play.TimeLine) {
        CaptionLine = State.Play.TimeLine;
        Caption = CaptionLine < 0 ? std::string("TIME: 0")
                                  : FromShiftJis(TakeTimeText(State.Lines->Strings(CaptionLine)));
    }
    state.Play.TimeCaption = Caption;
    return state;
}

void TStepPlayer::Step() {
    if (Walk.Begin(TLineWalk::TCommand::Step))
        Walk.PlayStep();
}

void TStepPlayer::Forget(bool all) {
    if (all) {
        Renderer.Unplaced = true;
        ColoursSet = false;
    }
    for (TCellCanvas* canvas : {&Map, &Side, &Message}) {
        TCellGrid unknown(canvas->Cells().Width(), canvas->Cells().Height());
        for (int row = 0; row < unknown.Rows(); ++row)
            std::fill(unknown.Row(row), unknown.Row(row) + unknown.Columns(), UnknownCell());
        canvas->SetCells(unknown);
    }
    // The message pane's colours stay: nothing a step plays sets them, and its text is
    // drawn in them. The join checks that guess.
    Map.Font.Color = Map.Brush.Color = Side.Font.Color = Side.Brush.Color = UnknownColor;
    Cleared.Valid = false;
}

void TStepPlayer::RenderLine(std::string_view line) {
    if (Cancel && (++Rendered & 0xFFFu) == 0 && *Cancel)
        throw TCancelled();
    // A line starting with AttrSet 0 sets the colour pair before it reads it.
    ColoursSet = ColoursSet || Renderer.State.AttrSet != 1;
    Renderer.RenderLine(line);
}

void TStepPlayer::ClearMessageArea() {
    TCellGrid& grid = Message.EditCells();
    const int rows = std::min(grid.Rows(), 2), columns = std::min(grid.Columns(), 80);
    if (Cleared.Valid && Message.Font == Cleared.Font && Message.Brush == Cleared.Brush &&
        grid.Fonts() == Cleared.Fonts) {
        for (int row = 0; row < rows; ++row)
            std::copy_n(Cleared.Rows.begin() + row * columns, columns, grid.Row(row));
        return;
    }
    ::ClearMessageArea(Message);
    // Two rows of 40 full-width blanks: the first 80 cells of rows 0 and 1.
    Cleared.Rows.clear();
    for (int row = 0; row < rows; ++row)
        Cleared.Rows.insert(Cleared.Rows.end(), grid.Row(row), grid.Row(row) + columns);
    Cleared.Font = Message.Font;
    Cleared.Brush = Message.Brush;
    Cleared.Fonts = grid.Fonts();
    Cleared.Valid = true;
}

TScreenState TStepPlayer::CaptureScreen() { return Shown().Screen; }

long long TimeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] < '0' || text[at] > '9'))
        ++at;
    if (at == text.size())
        return -1;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'),
                                    std::numeric_limits<std::int32_t>::max());
    return value;
}

// ---- the pieces of a replay and the work on them --------------------------------------

struct TSteps::TPiece {
    // The piece's steps are those whose lines lie in (First, Limit): First is a step's
    // pause line (the opening's for the first piece), Limit - 1 the next piece's First,
    // or the last line.
    std::int32_t First = 0, Limit = 0;
    // Its index, numbered from its step 0 (the step on First), the step lines of steps
    // 1 to Steps, the steps whose lines hold a time line with the last of them.
    std::vector<std::int32_t> StepLines;
    std::vector<std::pair<int, std::int32_t>> TimeChanges;
    int Steps = 0;
    std::int32_t LastLine = 0;
    bool EndsReplay = false;
    bool IndexFailed = false;
    // The number of its step 0 among all steps; set with the index.
    int Offset = 0;
    // After the end line: none of its steps are the replay's.
    bool Void = false;
    std::atomic<bool> Stop{false};

    // What its thread played from a state it did not know: the steps up to Forgot are
    // played again from the true state when the piece is joined (the last of them drew
    // text at a cursor it did not know); after it, partial snapshots, holding only what
    // the steps after drew.
    int Forgot = 0;
    std::vector<TSnapshot> Partial;
    TSnapshot Final;
    // Snapshot spacing and memory, within the piece's share of the bound.
    int Every = 64;
    std::int32_t EveryLines = 4096;
    std::size_t Bytes = 0, Budget = 0;
    bool Full = false;
    // With the lock: its index is in; its steps are played (Done).
    bool Indexed = false;
    bool Done = false, Failed = false;
};

struct TSteps::TJob {
    std::shared_ptr<const TStringList> Lines;
    TStepState Opening;
    std::vector<std::unique_ptr<TPiece>> Pieces;
    std::atomic<bool> Cancel{false};
    std::size_t Budget = 0;
    // With the lock: pieces whose index a thread took, those whose index is in, those
    // taken to be played, those joined, and whether a thread is joining. Every index is
    // looked for before any piece is played: the index waits for no piece's steps.
    int Taken = 0;
    int Indexed = 0;
    int PlayTaken = 0;
    int Joined = 0;
    bool Joining = false;
    // The true state at the first step of the next piece to join; the joining thread's.
    TStepState Start;
};

struct TSteps::TLeft {
    std::shared_ptr<const TStringList> Lines;
    std::shared_ptr<TJob> Job;
    std::vector<TSnapshot> Snapshots;
    std::vector<std::int32_t> StepLines;
    std::vector<std::pair<int, std::int32_t>> TimeChanges;
};

TSteps::TSteps() : TSteps(TOptions{}) {}

TSteps::TSteps(const TOptions& options) : Cuts{options.Pieces, options.PieceBytes} {
    PoolSize = options.Threads;
    if (PoolSize <= 0)
        PoolSize = BackgroundThreads();
}

TSteps::~TSteps() {
    Stop();
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Wake.notify_all();
    for (pthread_t thread : Pool)
        pthread_join(thread, nullptr);
}

void TSteps::StartPool() {
    // Started once and kept: a replay opened later starts no thread, so no cancel can
    // meet one half started.
    while (static_cast<int>(Pool.size()) < PoolSize) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, &TSteps::Serve, this) != 0)
            break; // fewer threads do the same work
        Pool.push_back(thread);
    }
    PoolSize = static_cast<int>(Pool.size());
}

void* TSteps::Serve(void* steps) {
    static_cast<TSteps*>(steps)->Serve();
    return nullptr;
}

void TSteps::Serve() {
    RunInBackground();
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Wake.wait(guard, [this] { return Quit || !Left.empty() || (Job && WorkFor(*Job)); });
        if (Quit)
            return;
        if (!Left.empty()) {
            std::unique_ptr<TLeft> left = std::move(Left.back());
            Left.pop_back();
            guard.unlock();
            left.reset();
            guard.lock();
            continue;
        }
        const std::shared_ptr<TJob> job = Job;
        const bool index = job->Taken < static_cast<int>(job->Pieces.size());
        const int piece = index ? job->Taken++ : job->PlayTaken++;
        ++Busy;
        guard.unlock();
        if (index)
            IndexPiece(*job, piece);
        else
            RunPiece(*job, piece);
        guard.lock();
        --Busy;
        Changed.notify_all();
        // A piece indexed may be played now.
        if (index)
            Wake.notify_all();
    }
}

void TSteps::Stop() {
    std::unique_lock<std::mutex> guard(Lock);
    if (Job) {
        Job->Cancel = true;
        Job->Taken = Job->PlayTaken = static_cast<int>(Job->Pieces.size());
        for (const std::unique_ptr<TPiece>& piece : Job->Pieces)
            piece->Stop = true;
    }
    Changed.notify_all();
    Changed.wait(guard, [this] { return Busy == 0; });
}

void TSteps::Clear() {
    Stop();
    std::unique_lock<std::mutex> guard(Lock);
    auto left = std::make_unique<TLeft>();
    left->Lines = std::move(Lines);
    left->Job = std::move(Job);
    left->Snapshots = std::move(Snapshots);
    left->StepLines = std::move(StepLines);
    left->TimeChanges = std::move(TimeChanges);
    Lines.reset();
    Job.reset();
    Snapshots.clear();
    StepLines.clear();
    TimeChanges.clear();
    if (!Pool.empty()) {
        Left.push_back(std::move(left));
        Wake.notify_one();
    } else {
        guard.unlock();
        left.reset();
        guard.lock();
    }
    SnapshotBytes = 0;
    IndexDone = true;
    IndexReadyNow = false;
    Ended = true;
    Frontier = -1;
    LastStep = -1;
    Every = 64;
    Changed.notify_all();
}

namespace {

// The first pause line at or after the line holding the given byte of the text, after
// line after; count when there is none.
std::int32_t PauseFrom(const TStringList& lines, std::size_t byte, std::int32_t after) {
    std::int32_t low = after + 1, high = lines.Count();
    // The last line starting at or before the byte.
    while (high - low > 1) {
        const std::int32_t middle = low + (high - low) / 2;
        if (lines.Offset(middle) <= byte)
            low = middle;
        else
            high = middle;
    }
    for (std::int32_t line = low; line < lines.Count(); ++line)
        if (IsPauseLine(lines.Strings(line)))
            return line;
    return lines.Count();
}

} // namespace

void TSteps::Begin(std::shared_ptr<const TStringList> lines, const TStepState& opening) {
    Clear();
    StartPool();
    TCuts cuts;
    {
        std::lock_guard<std::mutex> guard(Lock);
        cuts = Cuts;
    }
    auto job = std::make_shared<TJob>();
    job->Lines = lines;
    job->Opening = opening;
    const std::int32_t count = lines->Count();
    const std::int32_t first = opening.Play.LineIndex;
    job->Budget = static_cast<std::size_t>(cuts.Share * static_cast<double>(lines->Offset(count)));
    // The lines after the opening, cut into pieces of about equal bytes at pause lines.
    const std::size_t from = lines->Offset(std::min(first + 1, count)), to = lines->Offset(count);
    const std::size_t most =
        static_cast<std::size_t>(cuts.Pieces > 0 ? cuts.Pieces : 2 * int(Pool.size()));
    const std::size_t wanted = std::clamp<std::size_t>(
        (to - from) / std::max<std::size_t>(cuts.PieceBytes, 1), 1, std::max<std::size_t>(most, 1));
    std::vector<std::int32_t> starts{first};
    for (std::size_t i = 1; i < wanted && first + 1 < count; ++i) {
        const std::int32_t start = PauseFrom(*lines, from + (to - from) * i / wanted, first);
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
        piece->Every = cuts.Every;
        piece->EveryLines = cuts.EveryLines;
        job->Pieces.push_back(std::move(piece));
    }
    // The first piece's share holds the opening, each other's the state where its cursor
    // is placed.
    job->Pieces.front()->Budget += static_cast<std::size_t>(cuts.Share * static_cast<double>(from));
    job->Pieces.front()->Bytes = BytesOf(opening);
    {
        std::lock_guard<std::mutex> guard(Lock);
        Lines = lines;
        Job = job;
        PieceCount = static_cast<int>(job->Pieces.size());
        StepLines = {first};
        TimeChanges.clear();
        Snapshots.push_back({0, opening});
        SnapshotBytes = BytesOf(opening);
        IndexDone = false;
        IndexReadyNow = false;
        Ended = false;
        Frontier = 0;
        LastStep = 0;
        Every = cuts.Every;
    }
    if (Pool.empty()) {
        // No thread could be started: the work is done here, at once.
        for (int index = 0; index < PieceCount; ++index) {
            job->Taken = index + 1;
            IndexPiece(*job, index);
        }
        for (int index = 0; index < PieceCount; ++index) {
            job->PlayTaken = index + 1;
            RunPiece(*job, index);
        }
        return;
    }
    Wake.notify_all();
}

bool TSteps::WorkFor(const TJob& job) const {
    const int count = static_cast<int>(job.Pieces.size());
    return job.Taken < count ||
           (job.PlayTaken < count && job.Pieces[static_cast<std::size_t>(job.PlayTaken)]->Indexed);
}

void TSteps::IndexPiece(TJob& job, int index) {
    {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return !Held || job.Cancel; });
    }
    FindPieceIndex(job, *job.Pieces[static_cast<std::size_t>(index)]);
}

void TSteps::RunPiece(TJob& job, int index) {
    TPiece& piece = *job.Pieces[static_cast<std::size_t>(index)];
    {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return !HeldPlay || job.Cancel; });
    }
    try {
        if (!piece.Stop && !piece.IndexFailed)
            PlayPiece(job, piece, index);
        else
            piece.Failed = !piece.Stop;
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

void TSteps::FindPieceIndex(TJob& job, TPiece& piece) {
    try {
        const TStringList& lines = *job.Lines;
        std::int32_t timeLine = -1;
        piece.LastLine = piece.First;
        for (std::int32_t line = piece.First + 1; line < piece.Limit; ++line) {
            const std::string_view text = lines.Strings(line);
            const bool pause = IsPauseLine(text);
            const bool end = !pause && IsEndLine(text);
            if (pause || end) {
                piece.StepLines.push_back(line);
                if (timeLine >= 0)
                    piece.TimeChanges.emplace_back(static_cast<int>(piece.StepLines.size()),
                                                   timeLine);
                timeLine = -1;
                if (end) {
                    piece.EndsReplay = true;
                    break;
                }
            } else if (IsTimeLine(text)) {
                timeLine = line;
            }
            if ((line & 0xFFF) == 0 && piece.Stop)
                break;
        }
        piece.Steps = static_cast<int>(piece.StepLines.size());
        if (piece.Steps > 0)
            piece.LastLine = piece.StepLines.back();
        piece.Budget -=
            std::min(piece.Budget, piece.StepLines.size() * sizeof(std::int32_t) +
                                       piece.TimeChanges.size() * sizeof(piece.TimeChanges[0]));
    } catch (...) {
        piece.IndexFailed = true;
    }
    std::lock_guard<std::mutex> guard(Lock);
    piece.Indexed = true;
    if (++job.Indexed == static_cast<int>(job.Pieces.size()) && !job.Cancel)
        BuildIndex(job);
}

void TSteps::BuildIndex(TJob& job) {
    std::size_t steps = 1, changes = 0;
    for (const std::unique_ptr<TPiece>& piece : job.Pieces) {
        steps += piece->StepLines.size();
        changes += piece->TimeChanges.size();
    }
    std::vector<std::int32_t> lines;
    std::vector<std::pair<int, std::int32_t>> times;
    try {
        lines.reserve(steps);
        times.reserve(changes);
    } catch (...) {
    }
    lines.push_back(job.Opening.Play.LineIndex);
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
        piece->Offset = static_cast<int>(lines.size()) - 1;
        for (const auto& [step, line] : piece->TimeChanges)
            times.emplace_back(piece->Offset + step, line);
        lines.insert(lines.end(), piece->StepLines.begin(), piece->StepLines.end());
        std::vector<std::int32_t>().swap(piece->StepLines);
        std::vector<std::pair<int, std::int32_t>>().swap(piece->TimeChanges);
        over = piece->EndsReplay;
    }
    StepLines = std::move(lines);
    TimeChanges = std::move(times);
    IndexDone = true;
    IndexReadyNow = true;
    LastStep = static_cast<int>(StepLines.size()) - 1;
    Changed.notify_all();
    Woken();
}

void TSteps::Reached(int step) {
    Frontier = step;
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

void TSteps::Woken() const {
    if (Progress)
        Progress();
}

void TSteps::PlayPiece(TJob& job, TPiece& piece, int index) {
    TStepState start = job.Opening;
    start.Play.LineIndex = piece.First;
    TStepPlayer player(start, job.Lines);
    player.Cancel = &piece.Stop;
    // The first piece starts from the true opening; the others from a state they do not
    // know, and keep only what they draw.
    if (index > 0)
        player.Forget(true);
    // The first piece puts its snapshots among the steps' own as they come; the others
    // keep theirs until they are joined.
    int since = 0;
    std::int32_t lastLine = player.Line();
    const std::size_t reserve = index > 0 ? 2 * BytesOf(job.Opening) : 0;
    std::vector<TSnapshot> waiting;
    // However the piece ends (a line it cannot play included), what waits goes in.
    struct TPutWaiting {
        TSteps& Steps;
        TPiece& First;
        std::vector<TSnapshot>& Waiting;
        ~TPutWaiting() {
            if (Waiting.empty())
                return;
            std::lock_guard<std::mutex> guard(Steps.Lock);
            Steps.PutSnapshots(First, Waiting);
        }
    } putWaiting{*this, piece, waiting};
    for (int step = 1; step <= piece.Steps; ++step) {
        const std::uint64_t reads = player.UnplacedReads();
        player.Step();
        if (piece.Stop)
            return;
        if (index == 0)
            Reached(step);
        if (player.UnplacedReads() != reads) {
            // Text drawn at a cursor not known: the join plays the steps up to here again,
            // from the true state.
            piece.Forgot = step;
            player.Forget(false);
            piece.Partial.clear();
            piece.Bytes = 0;
            since = 0;
            lastLine = player.Line();
            continue;
        }
        ++since;
        if (piece.Full || (since < piece.Every && player.Line() - lastLine < piece.EveryLines))
            continue;
        TStepState state = player.Shown();
        const std::size_t bytes = BytesOf(state);
        bool room = true;
        if (index == 0) {
            // The lock is taken only when free, or when a few snapshots wait: a thread
            // that sleeps on it may lose its processor for long, and this piece is the
            // one every join waits for.
            waiting.push_back({step, std::move(state)});
            std::unique_lock<std::mutex> guard(Lock, std::try_to_lock);
            if (!guard.owns_lock() && waiting.size() < MostWaiting) {
                since = 0;
                lastLine = player.Line();
                continue;
            }
            if (!guard.owns_lock())
                guard.lock();
            room = PutSnapshots(piece, waiting);
        } else {
            while (piece.Bytes + bytes + reserve > piece.Budget && !piece.Partial.empty()) {
                // Every other one kept, twice as far apart.
                std::vector<TSnapshot> kept;
                piece.Bytes = 0;
                for (std::size_t i = 1; i < piece.Partial.size(); i += 2) {
                    piece.Bytes += BytesOf(piece.Partial[i].State);
                    kept.push_back(std::move(piece.Partial[i]));
                }
                piece.Partial = std::move(kept);
                piece.Every *= 2;
                piece.EveryLines *= 2;
            }
            room = piece.Bytes + bytes + reserve <= piece.Budget;
            if (room) {
                piece.Partial.push_back(
                    {step, std::move(state), player.CursorKnown(), player.ColoursKnown()});
                piece.Bytes += bytes;
            }
        }
        // Not even one more fits: jumps play on from the snapshots there are.
        piece.Full = !room;
        since = 0;
        lastLine = player.Line();
    }
    if (player.Line() != piece.LastLine)
        throw std::logic_error("steps played differ from the index");
    if (index + 1 < static_cast<int>(job.Pieces.size()))
        piece.Final = {piece.Steps, player.Shown(), player.CursorKnown(), player.ColoursKnown()};
}

bool TSteps::PutSnapshots(TPiece& first, std::vector<TSnapshot>& waiting) {
    bool room = true;
    for (TSnapshot& snapshot : waiting) {
        const std::size_t bytes = BytesOf(snapshot.State);
        while (first.Bytes + bytes > first.Budget && (room = ThinSnapshots(first)))
            ;
        if (!room)
            break;
        Snapshots.push_back(std::move(snapshot));
        SnapshotBytes += bytes;
        first.Bytes += bytes;
    }
    waiting.clear();
    return room;
}

bool TSteps::ThinSnapshots(TPiece& first) {
    if (Snapshots.size() <= 1)
        return false;
    std::vector<TSnapshot> kept;
    SnapshotBytes = 0;
    for (std::size_t i = 0; i < Snapshots.size(); i += 2) {
        SnapshotBytes += BytesOf(Snapshots[i].State);
        kept.push_back(std::move(Snapshots[i]));
    }
    Snapshots = std::move(kept);
    first.Bytes = SnapshotBytes;
    first.Every *= 2;
    first.EveryLines *= 2;
    Every = std::max(Every, first.Every);
    return true;
}

void TSteps::Join(TJob& job) {
    std::unique_lock<std::mutex> guard(Lock);
    if (job.Joining)
        return;
    job.Joining = true;
    const int count = static_cast<int>(job.Pieces.size());
    bool over = false;
    while (!job.Cancel && IndexDone && job.Joined < count) {
        TPiece& piece = *job.Pieces[static_cast<std::size_t>(job.Joined)];
        if (piece.Void) {
            over = true;
            break;
        }
        if (!piece.Done)
            break;
        if (piece.Failed) {
            over = true;
            break;
        }
        guard.unlock();
        // Its state at the end is wanted when a piece of the replay follows.
        const bool more =
            job.Joined + 1 < count && !job.Pieces[static_cast<std::size_t>(job.Joined) + 1]->Void;
        bool joined = true;
        try {
            JoinPiece(job, piece, more);
        } catch (...) {
            joined = false;
        }
        guard.lock();
        if (!joined) {
            over = true;
            break;
        }
        ++job.Joined;
        Every = std::max(Every, piece.Every);
        Frontier = piece.Offset + piece.Steps;
        Changed.notify_all();
        if (Frontier >= Wanted) {
            Wanted = std::numeric_limits<int>::max();
            Woken();
        }
    }
    if (!job.Cancel && IndexDone && (over || job.Joined == count)) {
        for (const std::unique_ptr<TPiece>& rest : job.Pieces)
            rest->Stop = true;
        Ended = true;
        Changed.notify_all();
        Woken();
    }
    job.Joining = false;
}

void TSteps::AddSnapshot(int step, TStepState state) {
    const std::size_t bytes = BytesOf(state);
    std::lock_guard<std::mutex> guard(Lock);
    if (Snapshots.back().Step >= step || SnapshotBytes + bytes + IndexBytes() > Job->Budget)
        return;
    Snapshots.push_back({step, std::move(state)});
    SnapshotBytes += bytes;
}

void TSteps::JoinPiece(TJob& job, TPiece& piece, bool more) {
    if (&piece == job.Pieces.front().get()) {
        job.Start = std::move(piece.Final.State);
        return;
    }
    TStepPlayer player(job.Start, job.Lines);
    player.Cancel = &piece.Stop;
    if (player.Line() != piece.First)
        throw std::logic_error("pieces joined out of order");
    int since;
    std::int32_t lastLine;
    {
        std::lock_guard<std::mutex> guard(Lock);
        since = piece.Offset - Snapshots.back().Step;
        lastLine = Snapshots.back().State.Play.LineIndex;
    }
    // Plays steps from the true state with snapshots spaced as the piece's, those after
    // step `after` kept.
    auto play = [&](int from, int to, int after) {
        for (int step = from; step <= to; ++step) {
            player.Step();
            if (piece.Stop)
                throw TCancelled();
            if (++since < piece.Every && player.Line() - lastLine < piece.EveryLines)
                continue;
            if (step > after)
                AddSnapshot(piece.Offset + step, player.Shown());
            since = 0;
            lastLine = player.Line();
        }
    };
    // The steps up to the last that drew at a cursor the piece did not know, from the
    // true state; then what the piece drew after them, over the state they leave.
    play(1, piece.Forgot, 0);
    auto base = std::make_shared<TSnapshot>(TSnapshot{piece.Offset + piece.Forgot, player.Shown()});
    AddSnapshot(base->Step, base->State);
    if (piece.Forgot == piece.Steps) {
        job.Start = base->State;
        return;
    }
    // The end state is put together now, for the next piece; the snapshots when a jump
    // uses one.
    if (!more || Resolve(piece.Final, base->State, piece.Offset + piece.Steps)) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            for (TSnapshot& partial : piece.Partial) {
                const std::size_t bytes = BytesOf(partial.State);
                if (SnapshotBytes + bytes + IndexBytes() > Job->Budget)
                    break;
                partial.Step += piece.Offset;
                partial.Base = base;
                Snapshots.push_back(std::move(partial));
                SnapshotBytes += bytes;
            }
        }
        std::vector<TSnapshot>().swap(piece.Partial);
        if (more)
            job.Start = std::move(piece.Final.State);
        return;
    }
    // A guess did not hold: the rest of the piece played from the true state.
    std::vector<TSnapshot>().swap(piece.Partial);
    since = 0;
    lastLine = player.Line();
    play(piece.Forgot + 1, piece.Steps, piece.Forgot);
    job.Start = player.Shown();
}

bool TSteps::Resolve(TSnapshot& snapshot, const TStepState& base, int step) const {
    auto resolve = [](TPaneState& pane, const TPaneState& under, bool colours) {
        // What the piece guessed: the fonts, and the colours of a pane it never sets.
        if (pane.Font.Name != under.Font.Name || pane.Font.Size != under.Font.Size)
            return false;
        if (!colours && (!(pane.Font == under.Font) || !(pane.Brush == under.Brush)))
            return false;
        TCellGrid cells = under.Cells;
        if (cells.Columns() != pane.Cells.Columns() || cells.Rows() != pane.Cells.Rows())
            return false;
        // The piece's fonts as the true grid numbers them, added in the order first used.
        std::vector<std::uint8_t> fonts;
        bool same = true;
        for (const TCellFont& font : pane.Cells.Fonts()) {
            fonts.push_back(cells.FontIndex(font.Name, font.Size));
            same = same && fonts.back() == fonts.size() - 1;
        }
        const TCell unknown = UnknownCell();
        for (int row = 0; row < cells.Rows(); ++row) {
            const TCell* drawn = pane.Cells.Row(row);
            TCell* out = cells.Row(row);
            for (int column = 0; column < cells.Columns(); ++column) {
                if (drawn[column] == unknown)
                    continue;
                if (drawn[column].Fore == UnknownColor || drawn[column].Back == UnknownColor ||
                    drawn[column].Font >= fonts.size())
                    return false;
                out[column] = drawn[column];
                if (!same)
                    out[column].Font = fonts[drawn[column].Font];
            }
        }
        if (!pane.Cells.Exact())
            cells.MarkInexact();
        pane.Cells = std::move(cells);
        if (pane.Font.Color == UnknownColor)
            pane.Font.Color = under.Font.Color;
        if (pane.Brush.Color == UnknownColor)
            pane.Brush.Color = under.Brush.Color;
        return true;
    };
    TStepState& partial = snapshot.State;
    if (!resolve(partial.Screen.Map, base.Screen.Map, true) ||
        !resolve(partial.Screen.Side, base.Screen.Side, true) ||
        !resolve(partial.Screen.Message, base.Screen.Message, false))
        return false;
    // Nothing since the step forgotten at moved the cursor, or set the colour pair.
    TRenderState& render = partial.Screen.Render;
    if (!snapshot.Cursor) {
        render.CursorX = base.Screen.Render.CursorX;
        render.CursorY = base.Screen.Render.CursorY;
        render.SideColumn = base.Screen.Render.SideColumn;
    }
    if (!snapshot.Colours)
        render.Colors = base.Screen.Render.Colors;
    partial.Play.TimeLine = TimeLineOf(step);
    partial.Play.TimeCaption = CaptionOf(partial.Play.TimeLine);
    return true;
}

// ---- what the steps answer ---------------------------------------------------------

std::size_t TSteps::IndexBytes() const {
    return StepLines.capacity() * sizeof(std::int32_t) +
           TimeChanges.capacity() * sizeof(TimeChanges[0]);
}

void TSteps::WaitForIndex() {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this] { return IndexDone; });
}

bool TSteps::WaitFor(int step, std::chrono::milliseconds most) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        // Said before looking, so that the work either sees it or is seen past the step.
        if (step >= 0)
            Wanted = std::min(Wanted.load(), step);
        if (!Job || Ended || (step < 0 ? IndexDone : Frontier >= step))
            return true;
        if (Changed.wait_until(guard, deadline) == std::cv_status::timeout)
            return !Job || Ended || (step < 0 ? IndexDone : Frontier >= step);
    }
}

int TSteps::Reachable() const {
    if (!Lines || LastStep < 0 || !IndexReadyNow)
        return -1;
    return Ended ? LastStep.load() : Frontier.load();
}

bool TSteps::Ready(int step) const {
    return Lines && step <= (Ended ? LastStep.load() : Frontier.load());
}

int TSteps::Last() {
    if (!Lines)
        return -1;
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<int>(StepLines.size()) - 1;
}

std::int32_t TSteps::TimeLineOf(int step) const {
    auto after = std::upper_bound(
        TimeChanges.begin(), TimeChanges.end(), step,
        [](int at, const std::pair<int, std::int32_t>& change) { return at < change.first; });
    return after == TimeChanges.begin() ? -1 : std::prev(after)->second;
}

std::string TSteps::CaptionOf(std::int32_t timeLine) const {
    return timeLine < 0 ? std::string("TIME: 0")
                        : FromShiftJis(TakeTimeText(Lines->Strings(timeLine)));
}

TStepLine TSteps::LineOf(int step) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    return {StepLines.at(static_cast<std::size_t>(step)), TimeLineOf(step)};
}

int TSteps::StepAtOrBefore(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto after = std::upper_bound(StepLines.begin(), StepLines.end(), lineIndex);
    return static_cast<int>(after - StepLines.begin()) - 1;
}

int TSteps::StepPlaying(std::int32_t lineIndex) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    auto at = std::lower_bound(StepLines.begin(), StepLines.end(), lineIndex);
    return static_cast<int>(at - StepLines.begin());
}

std::string TSteps::RunText(std::size_t run) const {
    return run == 0 ? std::string("TIME: 0")
                    : TakeTimeText(Lines->Strings(TimeChanges[run - 1].second));
}

int TSteps::FirstStepAtTime(long long value) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    for (std::size_t run = 0; run <= TimeChanges.size(); ++run)
        if (TimeNumber(RunText(run)) >= value)
            return RunStart(run);
    return -1;
}

int TSteps::PreviousTimeStart(int step, const std::string& shown) {
    WaitForIndex();
    std::lock_guard<std::mutex> guard(Lock);
    // The run the step is in, then back over the runs that read as shown does.
    std::size_t run = static_cast<std::size_t>(
        std::upper_bound(
            TimeChanges.begin(), TimeChanges.end(), step,
            [](int at, const std::pair<int, std::int32_t>& change) { return at < change.first; }) -
        TimeChanges.begin());
    while (RunText(run) == shown) {
        if (run == 0)
            return -1;
        --run;
    }
    const std::string previous = RunText(run);
    while (run > 0 && RunText(run - 1) == previous)
        --run;
    return RunStart(run);
}

TStepState TSteps::StateOf(int step) {
    // For the background work to pass the step, not beside it.
    while (!WaitFor(step, std::chrono::milliseconds(1000)))
        ;
    TSnapshot nearest;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Snapshots.empty())
            return TStepState();
        auto after = std::upper_bound(
            Snapshots.begin(), Snapshots.end(), step,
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
}

std::pair<TStepState, int> TSteps::TrueState(const TSnapshot& snapshot) const {
    if (!snapshot.Base)
        return {snapshot.State, snapshot.Step};
    TSnapshot resolved = snapshot;
    if (Resolve(resolved, snapshot.Base->State, snapshot.Step))
        return {std::move(resolved.State), snapshot.Step};
    // A guess of its piece does not hold here: from the true state it was drawn over.
    return {snapshot.Base->State, snapshot.Base->Step};
}

bool TSteps::IndexReady() {
    std::lock_guard<std::mutex> guard(Lock);
    return IndexDone;
}

std::vector<int> TSteps::TimeChangeSteps() {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<int> steps;
    if (!IndexDone)
        return steps;
    steps.reserve(TimeChanges.size());
    for (const std::pair<int, std::int32_t>& change : TimeChanges)
        steps.push_back(change.first);
    return steps;
}
