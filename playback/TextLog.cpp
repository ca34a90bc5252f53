#include "playback/TextLog.h"

#include "base/Utf8.h"
#include "screen/RowCharacters.h"

#include <algorithm>
#include <cstring>
#include <new>

TTextLog::TTextLog(int rows, bool keepOverBlank)
    : KeepOverBlank(keepOverBlank), Last(static_cast<std::size_t>(std::clamp(rows, 1, 2)), NoText) {
}

void TTextLog::Clear() {
    std::fill(Last.begin(), Last.end(), NoText);
    Entries.clear();
    Index.clear();
    Texts.clear();
    TextBytes = 0;
}

void TTextLog::Add(int step, int row, std::string_view text) {
    if (text.empty()) {
        AddText(step, row, NoText);
        return;
    }
    const std::uint32_t last = Last.at(static_cast<std::size_t>(row));
    if (last != NoText && Texts[last] == text)
        return;
    AddText(step, row, Intern(text));
}

void TTextLog::AddText(int step, int row, std::uint32_t text) {
    std::uint32_t& last = Last.at(static_cast<std::size_t>(row));
    if (text == NoText) {
        if (!KeepOverBlank)
            last = NoText;
        return;
    }
    if (last == text)
        return;
    Entries.push_back({step, text, static_cast<std::uint32_t>(row)});
    last = text;
}

std::uint32_t TTextLog::Intern(std::string_view text) {
    auto found = Index.find(text);
    if (found == Index.end()) {
        if (Texts.size() >= NoText)
            throw std::bad_alloc();
        Texts.emplace_back(text);
        TextBytes += text.size();
        found = Index.emplace(Texts.back(), static_cast<std::uint32_t>(Texts.size() - 1)).first;
    }
    return found->second;
}

void TTextLog::Append(const TTextLog& later, int fromStep, int offset) {
    // Each of the later log's texts looked up here once, however many entries hold it.
    std::vector<std::uint32_t> ours(later.Texts.size(), NoText);
    auto ourText = [&](std::uint32_t text) {
        std::uint32_t& our = ours[text];
        if (our == NoText)
            our = Intern(later.Texts[text]);
        return our;
    };
    bool first[2] = {true, true};
    for (const TEntry& entry : later.Entries) {
        const int step = entry.Step + offset;
        if (step < fromStep)
            continue;
        const std::size_t row = entry.Row;
        if (row >= Last.size())
            continue;
        const std::uint32_t text = ourText(entry.Text);
        std::uint32_t& last = Last[row];
        const bool repeats = first[row] && last == text && (KeepOverBlank || step == fromStep);
        first[row] = false;
        if (repeats)
            continue;
        last = text;
        Entries.push_back({step, text, entry.Row});
    }
    // The rows as the later log ends them: a row it leaves without a text keeps this
    // one's over blanks, and is blank otherwise.
    for (std::size_t row = 0; row < Last.size() && row < later.Last.size(); ++row) {
        if (later.Last[row] != NoText)
            Last[row] = ourText(later.Last[row]);
        else if (!KeepOverBlank)
            Last[row] = NoText;
    }
}

void TTextLog::Shrink() { Entries.shrink_to_fit(); }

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

std::string ScreenRowText(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
                          int row, unsigned panes) {
    std::vector<char32_t> columns(ScreenColumns, U' ');
    // Each pane's cells where the geometry puts them; the map's whole cells only.
    if (row >= MapPane.Row && row < MapPane.Row + MapPane.Rows && (panes & 1u << spMap))
        PutRow(columns, map, row - MapPane.Row, MapPane.Column, map.Width() / CellWidth);
    if (panes & 1u << spSide)
        PutRow(columns, side, row - SidePane.Row, SidePane.Column, side.Columns());
    if (row >= MessagePane.Row && (panes & 1u << spMessage))
        PutRow(columns, message, row - MessagePane.Row, MessagePane.Column, message.Columns());
    std::string text;
    for (const char32_t code : columns)
        if (code != 0)
            AppendUtf8(text, code);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string ScreenRowText(const TScreenState& screen, int row, unsigned panes) {
    return ScreenRowText(screen.Map.Cells, screen.Side.Cells, screen.Message.Cells, row, panes);
}

unsigned WatchedPanes(const TCellGrid& side, int row) {
    return row >= 1 && row <= side.Rows() ? 1u << spSide : AllPanes;
}

std::string WatchedRowText(const TScreenState& screen, int row) {
    return ScreenRowText(screen, row, WatchedPanes(screen.Side.Cells, row));
}

// ---- the message rows as a player shows them

void TMessageLogger::Clear() {
    Log.Clear();
    Known.clear();
}

void TMessageLogger::Add(int step, const TCellGrid& message, std::uint32_t rows, std::int64_t end) {
    for (int row = 0; row < 2; ++row)
        Log.AddText(step, row, rows & 1u << row ? TextOf(message, row, end) : TTextLog::NoText);
}

namespace {

// The key of the full-width blank the message rows are cleared to, pair after pair.
constexpr std::uint16_t FullWidthBlank = 0x8140;

// A hash of bytes, 32 at a time in four lanes: the cells a row's text is looked up by,
// each hit compared whole, so speed counts more than spread.
std::uint64_t Rotated(std::uint64_t value, int by) { return value << by | value >> (64 - by); }

std::uint64_t HashOf(const void* data, std::size_t bytes) {
    constexpr std::uint64_t Odd = 0x9E3779B97F4A7C15ull;
    const auto* at = static_cast<const unsigned char*>(data);
    std::uint64_t lanes[4] = {bytes, Odd, Odd * 3, Odd * 5};
    auto mix = [&](std::uint64_t& lane, const unsigned char* from, std::size_t count) {
        std::uint64_t word = 0;
        std::memcpy(&word, from, count);
        lane = Rotated((lane ^ word) * Odd, 29);
    };
    for (; bytes >= 32; bytes -= 32, at += 32)
        for (int lane = 0; lane < 4; ++lane)
            mix(lanes[lane], at + 8 * lane, 8);
    for (int lane = 0; bytes > 0; ++lane) {
        const std::size_t count = std::min<std::size_t>(bytes, 8);
        mix(lanes[lane], at, count);
        at += count;
        bytes -= count;
    }
    std::uint64_t hash =
        lanes[0] ^ Rotated(lanes[1], 16) ^ Rotated(lanes[2], 32) ^ Rotated(lanes[3], 48);
    hash = (hash ^ hash >> 31) * Odd;
    return hash ^ hash >> 29;
}

} // namespace

std::uint32_t TMessageLogger::TextOf(const TCellGrid& message, int row, std::int64_t end) {
    if (row >= message.Rows())
        return TTextLog::NoText;
    // Past the cells drawn, the full-width blanks the row was cleared to: the text is
    // that of the cells before the last blanks left as the clear put them, and of how
    // many those cells are.
    std::size_t columns = static_cast<std::size_t>(
        std::clamp<std::int64_t>(end, 0, std::min(message.Columns(), ScreenColumns)));
    const TCell* cells = &message.At(0, row);
    while (columns > 0 && cells[columns - 1].Key == FullWidthBlank &&
           cells[columns - 1].Part == (columns % 2 ? TCell::Left : TCell::Right))
        --columns;
    if (columns == 0)
        return TTextLog::NoText;
    const std::uint64_t hash = HashOf(cells, columns * sizeof(TCell));
    const auto found = Known.find(hash);
    if (found != Known.end() && found->second.Cells.size() == columns &&
        std::equal(cells, cells + columns, found->second.Cells.begin()))
        return found->second.Text;
    static const TCellGrid none;
    const std::string text = ScreenRowText(none, none, message, MessageRows[row], 1u << spMessage);
    const std::uint32_t id = text.empty() ? TTextLog::NoText : Log.Intern(text);
    // A hash two rows share keeps the first: the other's text is made each time.
    if (found == Known.end())
        Known.emplace(hash, TKnown{std::vector<TCell>(cells, cells + columns), id});
    return id;
}
