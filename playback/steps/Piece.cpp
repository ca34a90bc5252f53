#include "playback/steps/Piece.h"

#include "base/Background.h"
#include "playback/steps/Player.h"

#include <new>
#include <stdexcept>

namespace {
// Snapshots of the first piece that wait while the steps' lock is busy, at most.
constexpr std::size_t MostWaiting = 8;
} // namespace

void PlayPiece(TStepJob& job, TStepPiece& piece, int index, TPieceHost& host) {
    TStepState start = job.Opening;
    start.Play.LineIndex = piece.First;
    TStepPlayer player(start, job.Lines);
    player.Cancel = &piece.Stop;
    player.UseKinds(&piece.Index.Kinds);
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
    // However the piece ends (a line it cannot play included), what waits goes in, as
    // far as there is memory for it.
    struct TPutWaiting {
        TPieceHost& Host;
        TStepPiece& First;
        std::vector<TSnapshot>& Waiting;
        ~TPutWaiting() {
            if (Waiting.empty())
                return;
            try {
                Host.PutSnapshots(First, Waiting, true);
            } catch (const std::bad_alloc&) {
            }
        }
    } putWaiting{host, piece, waiting};
    // The first piece knows its step 0; the others know the message rows of every step
    // they play after the last drawn at a cursor not known.
    auto log = [&](int step) {
        if (!job.Messages)
            return;
        const TLineRenderer::TDrawn drawn =
            step == 0 ? TLineRenderer::TDrawn{3u, ScreenColumns} : player.TakeDrawn(TPane::Message);
        piece.Messages.Add(step, player.Cells(TPane::Message), drawn.Rows, drawn.End);
    };
    if (index == 0)
        log(0);
    for (int step = 1; step <= piece.Steps; ++step) {
        const std::uint64_t reads = player.UnplacedReads();
        player.Step();
        if (piece.Stop)
            return;
        GiveWayToInput();
        if (index == 0)
            host.Reached(job.StartStep + step);
        if (player.UnplacedReads() != reads) {
            // Text drawn at a cursor not known: the join plays the steps up to here again,
            // from the true state.
            piece.Forgot = step;
            player.Forget(false);
            piece.Partial.Clear();
            piece.Messages.Clear();
            since = 0;
            lastLine = player.Line();
            continue;
        }
        log(step);
        ++since;
        if (piece.Full || !piece.Spacing.Due(since, player.Line() - lastLine))
            continue;
        // Packed here, on the piece's own thread.
        TSnapshot snapshot = index == 0 ? TSnapshot{job.StartStep + step, player.Shown()}
                                        : TSnapshot{step, player.Shown(), player.CursorKnown(),
                                                    player.ColoursKnown()};
        Pack(snapshot);
        bool room = true;
        if (index == 0) {
            // The lock is taken only when free, or when a few snapshots wait: a thread
            // that sleeps on it may lose its processor for long, and this piece is the
            // one every join waits for.
            waiting.push_back(std::move(snapshot));
            const std::optional<bool> put =
                host.PutSnapshots(piece, waiting, waiting.size() >= MostWaiting);
            if (!put) {
                since = 0;
                lastLine = player.Line();
                continue;
            }
            room = *put;
        } else {
            room = piece.Partial.MakeRoom(BytesOf(snapshot) + reserve, piece.Budget, piece.Spacing);
            if (room)
                piece.Partial.Add(std::move(snapshot));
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

namespace {

// The piece's message rows from the first step the history lacks; its log goes then.
void AppendMessages(TStepJob& job, TStepPiece& piece, bool append = true) {
    if (job.Messages && append) {
        job.History.Log.Append(piece.Messages.Log, job.Logged + 1, piece.Offset);
        job.Logged = piece.Offset + piece.Steps;
    }
    piece.Messages = TMessageLogger();
}

} // namespace

void JoinPiece(TStepJob& job, TStepPiece& piece, bool more, TPieceHost& host) {
    if (&piece == job.Pieces.front().get()) {
        job.Start = std::move(piece.Final.State);
        AppendMessages(job, piece);
        return;
    }
    TStepPlayer player(job.Start, job.Lines);
    player.Cancel = &piece.Stop;
    player.UseKinds(&piece.Index.Kinds);
    if (player.Line() != piece.First)
        throw std::logic_error("pieces joined out of order");
    const std::pair<int, std::int32_t> last = host.LastSnapshot();
    int since = piece.Offset - last.first;
    std::int32_t lastLine = last.second;
    // Plays steps from the true state with snapshots spaced as the piece's, those after
    // step `after` kept.
    auto play = [&](int from, int to, int after) {
        for (int step = from; step <= to; ++step) {
            player.Step();
            if (piece.Stop)
                throw TStepsCancelled();
            GiveWayToInput();
            if (job.Messages) {
                const TLineRenderer::TDrawn drawn = player.TakeDrawn(TPane::Message);
                job.History.Add(piece.Offset + step, player.Cells(TPane::Message), drawn.Rows,
                                drawn.End);
                job.Logged = piece.Offset + step;
            }
            if (!piece.Spacing.Due(++since, player.Line() - lastLine))
                continue;
            if (step > after)
                host.AddSnapshot(job, piece.Offset + step, player.Shown());
            since = 0;
            lastLine = player.Line();
        }
    };
    // The steps up to the last that drew at a cursor the piece did not know, from the
    // true state; then what the piece drew after them, over the state they leave.
    play(1, piece.Forgot, 0);
    auto base = std::make_shared<TSnapshot>(TSnapshot{piece.Offset + piece.Forgot, player.Shown()});
    host.AddSnapshot(job, base->Step, base->State);
    if (piece.Forgot == piece.Steps) {
        job.Start = base->State;
        AppendMessages(job, piece, false);
        return;
    }
    // The end state is put together now, for the next piece; the snapshots when a jump
    // uses one.
    if (!more || host.Resolve(piece.Final, base->State, piece.Offset + piece.Steps)) {
        host.AddPartials(job, piece, base);
        piece.Partial.Clear();
        AppendMessages(job, piece);
        if (more)
            job.Start = std::move(piece.Final.State);
        return;
    }
    // A guess did not hold: the rest of the piece played from the true state.
    piece.Partial.Clear();
    AppendMessages(job, piece, false);
    since = 0;
    lastLine = player.Line();
    play(piece.Forgot + 1, piece.Steps, piece.Forgot);
    job.Start = player.Shown();
}
