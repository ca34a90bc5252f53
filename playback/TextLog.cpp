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
    Texts.clear();
    Hashes.clear();
    Table.Clear();
    Blocks.clear();
    BlockBytes = BlockLeft = BlocksBytes = 0;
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
    return Intern(text, std::hash<std::string_view>()(text));
}

std::uint32_t TTextLog::Intern(std::string_view text, std::uint64_t hash) {
    auto same = [&](std::uint32_t held) { return Hashes[held] == hash && Texts[held] == text; };
    std::size_t slot = Table.Find(hash, same);
    if (Table.Holds(slot))
        return Table.At(slot);
    if (Texts.size() >= NoText - 1)
        throw std::bad_alloc();
    // Every allocation first, so that running out leaves the log as it was.
    const auto count = static_cast<std::uint32_t>(Texts.size());
    Table.MakeRoom(count, [&](std::uint32_t held) { return Hashes[held]; });
    slot = Table.Find(hash, same);
    if (Texts.size() == Texts.capacity())
        Texts.reserve(Texts.size() * 2 + 16);
    if (Hashes.size() == Hashes.capacity())
        Hashes.reserve(Hashes.size() * 2 + 16);
    if (text.size() > BlockLeft) {
        // Blocks from 1 KiB, twice as big each time up to 64 KiB, or as big as the text.
        const std::size_t size = std::max(
            text.size(), std::min<std::size_t>(std::max<std::size_t>(BlockBytes * 2, 1024), 65536));
        Blocks.push_back(std::make_unique<char[]>(size));
        BlockBytes = BlockLeft = size;
        BlocksBytes += size;
    }
    char* to = Blocks.back().get() + (BlockBytes - BlockLeft);
    std::copy(text.begin(), text.end(), to);
    BlockLeft -= text.size();
    Texts.emplace_back(to, text.size());
    Hashes.push_back(hash);
    Table.Put(slot, count);
    return count;
}

void TTextLog::Append(const TTextLog& later, int fromStep, int offset) {
    // Each of the later log's texts looked up here once, however many entries hold it.
    std::vector<std::uint32_t> ours(later.Texts.size(), NoText);
    auto ourText = [&](std::uint32_t text) {
        std::uint32_t& our = ours[text];
        if (our == NoText)
            our = Intern(later.Texts[text], later.Hashes[text]);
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
        const std::string_view text = Texts[t];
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
    return Entries.capacity() * sizeof(TEntry) + Texts.capacity() * sizeof(std::string_view) +
           Hashes.capacity() * sizeof(std::uint64_t) + Table.Bytes() + BlocksBytes +
           Last.capacity() * sizeof(std::uint32_t);
}

namespace {

// The characters of a pane row's cells [0, columns) put at their screen columns of a
// row of 80: a double-byte character only while both its halves are there; blanks,
// invalid bytes and halves are spaces.
void PutRow(char32_t* row, const TCellGrid& grid, int y, int firstColumn, int columns) {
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
    // On the stack: the chapters read a row at nearly every step.
    char32_t columns[ScreenColumns];
    std::fill(std::begin(columns), std::end(columns), U' ');
    // Each pane's cells where the geometry puts them; the map's whole cells only.
    if (row >= MapPane.Row && row < MapPane.Row + MapPane.Rows && (panes & 1u << spMap))
        PutRow(columns, map, row - MapPane.Row, MapPane.Column, map.Width() / CellWidth);
    if (panes & 1u << spSide)
        PutRow(columns, side, row - SidePane.Row, SidePane.Column, side.Columns());
    if (row >= MessagePane.Row && (panes & 1u << spMessage))
        PutRow(columns, message, row - MessagePane.Row, MessagePane.Column, message.Columns());
    // Without the blanks either side.
    int first = 0, last = ScreenColumns;
    while (first < last && (columns[first] == U' ' || columns[first] == 0))
        ++first;
    while (last > first && (columns[last - 1] == U' ' || columns[last - 1] == 0))
        --last;
    std::string text;
    text.reserve(static_cast<std::size_t>(last - first) * 3);
    for (int at = first; at < last; ++at)
        if (columns[at] != 0)
            AppendUtf8(text, columns[at]);
    return text;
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
    KnownSlots.Clear();
}

void TMessageLogger::Add(int step, const TCellGrid& message, std::uint32_t rows, std::int64_t end) {
    for (int row = 0; row < 2; ++row)
        Log.AddText(step, row, rows & 1u << row ? TextOf(message, row, end) : TTextLog::NoText);
}

namespace {

// Rows of cells a message logger keeps to look texts up by, at most.
constexpr std::size_t MostKnown = 4096;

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
    // Cells are compared byte for byte (TCell has no padding), all at once.
    const std::size_t slot = KnownSlots.Find(hash, [&](std::uint32_t known) {
        const TKnown& seen = Known[known];
        return seen.Hash == hash && seen.Cells.size() == columns &&
               std::memcmp(cells, seen.Cells.data(), columns * sizeof(TCell)) == 0;
    });
    if (KnownSlots.Holds(slot))
        return Known[KnownSlots.At(slot)].Text;
    static const TCellGrid none;
    const std::string text = ScreenRowText(none, none, message, MessageRows[row], 1u << spMessage);
    const std::uint32_t id = text.empty() ? TTextLog::NoText : Log.Intern(text);
    // Rows of ever new texts (a count in the message) would keep many times the texts'
    // memory: the rows seen are forgotten every so many.
    if (Known.size() >= MostKnown) {
        Known.clear();
        KnownSlots.Clear();
    }
    const auto count = static_cast<std::uint32_t>(Known.size());
    KnownSlots.MakeRoom(count, [&](std::uint32_t known) { return Known[known].Hash; });
    Known.push_back({hash, std::vector<TCell>(cells, cells + columns), id});
    KnownSlots.Put(KnownSlots.Find(hash, [](std::uint32_t) { return false; }), count);
    return id;
}
