/*
 * Plays a replay's steps again to record what the message rows and one watched row showed, and
 * offers small helpers for looking up marks and formatting time labels. LogRows cuts the steps
 * into pieces, and threads take them through a shared counter. LogPiece plays each into logs of
 * its own, so the threads share no log. Once the threads are done, the pieces' logs are joined in
 * step order. The steps must already be counted, and the stop flag ends the work early with
 * partial logs.
 */
#include "playback/History.h"

#include "base/Background.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "base/Threads.h"
#include "base/Utf8.h"
#include "playback/Replay.h"
#include "screen/Geometry.h"
#include "screen/LineRenderer.h"
#include "screen/RowCharacters.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

// The search is strict both ways, so a mark on the step itself is passed over. With lists 3, 8 and
// 5 and step 5, forwards gives 8 and backwards gives 3.
int NeighbourStep(const std::vector<int>& a, const std::vector<int>& b, int step, bool backwards) {
    int best = -1;
    for (const std::vector<int>* list : {&a, &b}) {
        if (backwards) {
            const auto at = std::lower_bound(list->begin(), list->end(), step);
            if (at != list->begin())
                best = std::max(best, *std::prev(at));
        } else {
            const auto at = std::upper_bound(list->begin(), list->end(), step);
            if (at != list->end() && (best < 0 || *at < best))
                best = *at;
        }
    }
    return best;
}

namespace {

// One piece of LogRows: the steps [from, to), played from the step before from, which
// only tells what the rows showed before the piece.
struct TRowPiece {
    int From = 0, To = 0;
    TMessageLogger Messages;
    TTextLog Chapters{1, true};
    bool Stopped = false;
};

void LogPiece(TSteps& steps, TRowPiece& piece, bool messages, int watchRow,
              const std::atomic<bool>* stop) {
    MayRunShort(TShortagePoint::RowLog);
    // The first piece has no step before it, so it starts on step 0 and logs that step as its own.
    const int start = std::max(piece.From - 1, 0);
    const TStepState from = steps.StateOf(start);
    // Only the panes read are drawn on. The watched row is read again only after a step
    // drew on it; a message row is blanked at every step, so one that shows in it is
    // read at every step.
    const unsigned panes = watchRow > 0 ? WatchedPanes(from.Screen.Side.Cells, watchRow) : 0u;
    TStepPlayer player(from, steps.List(), panes | (messages ? 1u << spMessage : 0u));
    const bool everyStep = (panes & 1u << spMessage) && watchRow >= MessagePane.Row;
    // Rows outside 0 to 31 give no bit, which keeps the shift defined when the watched row lies
    // above the pane.
    auto bit = [](int row) { return row >= 0 && row < 32 ? std::uint32_t(1) << row : 0u; };
    const std::uint32_t mapRow = panes & 1u << spMap ? bit(watchRow - MapPane.Row) : 0u;
    const std::uint32_t sideRow = panes & 1u << spSide ? bit(watchRow - SidePane.Row) : 0u;
    // With all set, nothing has been played yet, so both message rows count as drawn over their
    // full width and the watched row is read regardless.
    auto log = [&](int step, bool all) {
        const std::uint32_t map = player.TakeDrawn(TPane::Map).Rows;
        const std::uint32_t side = player.TakeDrawn(TPane::Side).Rows;
        const TLineRenderer::TDrawn message =
            all ? TLineRenderer::TDrawn{3u, ScreenColumns} : player.TakeDrawn(TPane::Message);
        if (messages)
            piece.Messages.Add(step, player.Cells(TPane::Message), message.Rows, message.End);
        if (watchRow > 0 && (all || everyStep || (map & mapRow) || (side & sideRow)))
            piece.Chapters.Add(step, 0,
                               ScreenRowText(player.Cells(TPane::Map), player.Cells(TPane::Side),
                                             player.Cells(TPane::Message), watchRow, panes));
    };
    log(start, true);
    for (int step = start + 1; step < piece.To; ++step) {
        // Relaxed order is enough because the flag carries no data, only the wish to end. What was
        // logged up to here stays in the piece.
        if (stop && stop->load(std::memory_order_relaxed)) {
            piece.Stopped = true;
            return;
        }
        GiveWayToInput();
        player.Step();
        log(step, false);
    }
}

} // namespace

bool LogRows(TSteps& steps, TTextLog* messages, int watchRow, TTextLog* chapters,
             const std::atomic<bool>* stop, int threads, int pieceSteps) {
    const int last = steps.Last();
    if (last < 0)
        return true;
    if (threads <= 0)
        threads = BackgroundThreads();
    // Pieces of some hundreds of steps: the snapshot each starts from costs some.
    const int count = std::clamp((last + 1) / std::max(pieceSteps, 1), 1, threads * 2);
    std::vector<TRowPiece> pieces(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The product is taken in 64 bits because steps times pieces could overflow an int. 1000
        // steps in 3 pieces give [0, 333), [333, 666) and [666, 1000), without gap or overlap.
        pieces[static_cast<std::size_t>(i)].From =
            static_cast<int>(static_cast<long long>(last + 1) * i / count);
        pieces[static_cast<std::size_t>(i)].To =
            static_cast<int>(static_cast<long long>(last + 1) * (i + 1) / count);
    }
    const bool logMessages = messages != nullptr;
    // Row 0 turns the watched row off in LogPiece, since screen rows count from 1.
    const int row = chapters ? watchRow : 0;
    std::atomic<int> next{0};
    // Each increment hands out a different index, so no two threads touch the same piece and no
    // lock is needed.
    RunOnThreads(static_cast<unsigned>(std::min(threads, count)), [&] {
        for (int i; (i = next++) < count;)
            LogPiece(steps, pieces[static_cast<std::size_t>(i)], logMessages, row, stop);
    });
    bool whole = true;
    // Goes by piece order, not by which thread finished first. After a stop, a later piece may be
    // complete while an earlier one breaks off, so the joined logs can have holes.
    for (const TRowPiece& piece : pieces) {
        whole = whole && !piece.Stopped;
        if (messages)
            messages->Append(piece.Messages.Log, piece.From);
        if (chapters)
            chapters->Append(piece.Chapters, piece.From);
    }
    return whole;
}

// Working byte by byte is fine for UTF-8, whose longer characters use only bytes from 0x80 up. The
// cast keeps those from comparing as negative and turning into spaces.
std::string FieldText(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

std::string StepTimeText(TSteps& steps, int step) {
    const std::int32_t timeLine = steps.LineOf(step).TimeLine;
    if (timeLine < 0)
        return ZeroTimeText;
    // Control characters become spaces before the trim, so they vanish at the ends too. A label of
    // nothing but spaces comes out empty.
    std::string text = FieldText(FromShiftJis(TakeTimeText(steps.List()->Strings(timeLine))));
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}
