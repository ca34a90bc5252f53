#include "playback/History.h"

#include "base/ShiftJis.h"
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

TTextLog::TTextLog(int rows, bool keepOverBlank)
    : KeepOverBlank(keepOverBlank), Last(static_cast<std::size_t>(std::max(rows, 1)), None) {}

void TTextLog::Clear() {
    std::fill(Last.begin(), Last.end(), None);
    Entries.clear();
    Index.clear();
    Texts.clear();
    TextBytes = 0;
}

void TTextLog::Add(int step, int row, std::string_view text) {
    std::uint32_t& last = Last.at(static_cast<std::size_t>(row));
    if (text.empty()) {
        if (!KeepOverBlank)
            last = None;
        return;
    }
    if (last != None && Texts[last] == text)
        return;
    last = Intern(text);
    Entries.push_back({step, last, row});
}

std::uint32_t TTextLog::Intern(std::string_view text) {
    auto found = Index.find(text);
    if (found == Index.end()) {
        Texts.emplace_back(text);
        TextBytes += text.size();
        found = Index.emplace(Texts.back(), static_cast<std::uint32_t>(Texts.size() - 1)).first;
    }
    return found->second;
}

void TTextLog::Append(const TTextLog& later, int fromStep) {
    bool first = true;
    for (const TEntry& entry : later.Entries) {
        if (entry.Step < fromStep)
            continue;
        const std::string_view text = later.Texts[entry.Text];
        std::uint32_t& last = Last.at(static_cast<std::size_t>(entry.Row));
        if (first && KeepOverBlank && last != None && Texts[last] == text) {
            first = false;
            continue;
        }
        first = false;
        last = Intern(text);
        Entries.push_back({entry.Step, last, entry.Row});
    }
    // The rows as the later log ends them: a row it leaves without a text keeps this
    // one's over blanks, and is blank otherwise.
    for (std::size_t row = 0; row < Last.size() && row < later.Last.size(); ++row) {
        if (later.Last[row] != None)
            Last[row] = Intern(later.Texts[later.Last[row]]);
        else if (!KeepOverBlank)
            Last[row] = None;
    }
}

std::vector<std::uint32_t> TTextLog::Filter(std::string_view needle) const {
    std::vector<std::uint32_t> rows;
    if (needle.empty()) {
        rows.resize(Entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<std::uint32_t>(i);
        return rows;
    }
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<bool> holds(Texts.size());
    for (std::size_t t = 0; t < Texts.size(); ++t) {
        const std::string& text = Texts[t];
        holds[t] = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                               [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
    }
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (holds[Entries[i].Text])
            rows.push_back(static_cast<std::uint32_t>(i));
    return rows;
}

std::vector<int> TTextLog::Steps() const {
    std::vector<int> steps;
    for (const TEntry& entry : Entries)
        if (steps.empty() || steps.back() != entry.Step)
            steps.push_back(entry.Step);
    return steps;
}

std::size_t TTextLog::Bytes() const {
    return Entries.capacity() * sizeof(TEntry) + Texts.size() * sizeof(std::string) + TextBytes +
           Index.size() * (sizeof(std::string_view) + sizeof(std::uint32_t) + 16) +
           Last.capacity() * sizeof(std::uint32_t);
}

namespace {

// The characters of a pane row's cells [0, columns) put at their screen columns of a
// row of 80: a double-byte character only while both its halves are there; blanks,
// invalid bytes and halves are spaces.
void PutRow(std::vector<char32_t>& row, const TCellGrid& grid, int y, int firstColumn,
            int columns) {
    if (y < 0 || y >= grid.Rows())
        return;
    columns = std::min({columns, grid.Columns(), ScreenColumns + 1 - firstColumn});
    ForEachShownCharacter(
        grid, y, columns,
        [&](int x, int width, const std::optional<TShiftJisChar>& character, const TCell&) {
            const std::size_t at = static_cast<std::size_t>(firstColumn + x - 1);
            // Blanks of either width, control and invalid bytes and halves are spaces.
            const bool shows = character && character->Valid &&
                               (width == 2 ? character->Code != U'\u3000' : character->Code > U' ');
            row[at] = shows ? character->Code : U' ';
            if (width == 2)
                row[at + 1] = shows ? 0 : U' ';
        });
}

} // namespace

std::string ScreenRowText(const TScreenState& screen, int row, unsigned panes) {
    std::vector<char32_t> columns(ScreenColumns, U' ');
    // Each pane's cells where the geometry puts them; the map's whole cells only.
    if (row >= MapPane.Row && row < MapPane.Row + MapPane.Rows && (panes & 1u << spMap))
        PutRow(columns, screen.Map.Cells, row - MapPane.Row, MapPane.Column,
               screen.Map.Cells.Width() / CellWidth);
    if (panes & 1u << spSide)
        PutRow(columns, screen.Side.Cells, row - SidePane.Row, SidePane.Column,
               screen.Side.Cells.Columns());
    if (row >= MessagePane.Row && (panes & 1u << spMessage))
        PutRow(columns, screen.Message.Cells, row - MessagePane.Row, MessagePane.Column,
               screen.Message.Cells.Columns());
    std::string text;
    for (const char32_t code : columns)
        if (code != 0)
            AppendUtf8(text, code);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string WatchedRowText(const TScreenState& screen, int row) {
    return ScreenRowText(screen, row,
                         row >= 1 && row <= screen.Side.Cells.Rows() ? 1u << spSide : AllPanes);
}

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
    int From, To;
    TTextLog Messages{2}, Chapters{1, true};
    bool Stopped = false;
};

void LogPiece(TSteps& steps, TRowPiece& piece, bool messages, int watchRow,
              const std::atomic<bool>* stop) {
    const int start = std::max(piece.From - 1, 0);
    TStepPlayer player(steps.StateOf(start), steps.List());
    auto log = [&](int step) {
        const TStepState shown = player.Shown();
        if (messages)
            for (int row = 0; row < 2; ++row)
                piece.Messages.Add(step, row, ScreenRowText(shown.Screen, MessageRows[row]));
        if (watchRow > 0)
            piece.Chapters.Add(step, 0, WatchedRowText(shown.Screen, watchRow));
    };
    log(start);
    for (int step = start + 1; step < piece.To; ++step) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            piece.Stopped = true;
            return;
        }
        player.Step();
        log(step);
    }
}

} // namespace

bool LogRows(TSteps& steps, TTextLog* messages, int watchRow, TTextLog* chapters,
             const std::atomic<bool>* stop, int threads, int pieceSteps) {
    const int last = steps.Last();
    if (last < 0)
        return true;
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    // Pieces of some hundreds of steps: the snapshot each starts from costs some.
    const int count = std::clamp((last + 1) / std::max(pieceSteps, 1), 1, threads * 2);
    std::vector<TRowPiece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back({static_cast<int>(static_cast<long long>(last + 1) * i / count),
                          static_cast<int>(static_cast<long long>(last + 1) * (i + 1) / count)});
    const bool logMessages = messages != nullptr;
    const int row = chapters ? watchRow : 0;
    std::atomic<int> next{0};
    RunOnThreads(static_cast<unsigned>(std::min(threads, count)), [&] {
        for (int i; (i = next++) < count;)
            LogPiece(steps, pieces[static_cast<std::size_t>(i)], logMessages, row, stop);
    });
    bool whole = true;
    for (const TRowPiece& piece : pieces) {
        whole = whole && !piece.Stopped;
        if (messages)
            messages->Append(piece.Messages, piece.From);
        if (chapters)
            chapters->Append(piece.Chapters, piece.From);
    }
    return whole;
}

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
    std::string text = FieldText(FromShiftJis(TakeTimeText(steps.List()->Strings(timeLine))));
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}
