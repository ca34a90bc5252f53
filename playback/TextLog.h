// What rows of the screen showed, step by step, as text: the log the message history and
// the chapters are kept in, and the rows' texts as copy-as-text shows them.
#pragma once

#include "base/Cells.h"
#include "playback/View.h"
#include "screen/Geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Numbers 0, 1, ... found by their hashes: an open table at most half full, each number
// held plus one (0: an empty slot). Its owner keeps each number's hash and tells apart
// numbers of equal hashes.
class THashSlots {
  public:
    // The slot holding the number of the hash that same(number) takes, or the empty slot
    // where it would go.
    template <class TSame> std::size_t Find(std::uint64_t hash, TSame same) const {
        if (Slots.empty())
            return 0;
        const std::size_t mask = Slots.size() - 1;
        std::size_t at = hash & mask;
        for (; Slots[at] != 0 && !same(Slots[at] - 1); at = (at + 1) & mask)
            ;
        return at;
    }
    bool Holds(std::size_t slot) const { return slot < Slots.size() && Slots[slot] != 0; }
    std::uint32_t At(std::size_t slot) const { return Slots[slot] - 1; }
    // Room for one more number besides the held ones (0 to held - 1), the table grown
    // when it would be over half full: hashOf(n) tells each one's hash. Slots found before
    // are found again after it.
    template <class THashOf> void MakeRoom(std::uint32_t held, THashOf hashOf) {
        if ((std::size_t(held) + 1) * 2 <= Slots.size())
            return;
        std::vector<std::uint32_t> slots(std::max<std::size_t>(16, Slots.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t number = 0; number < held; ++number) {
            std::size_t to = hashOf(number) & mask;
            while (slots[to] != 0)
                to = (to + 1) & mask;
            slots[to] = number + 1;
        }
        Slots = std::move(slots);
    }
    // Puts the number at the empty slot Find gave, room made.
    void Put(std::size_t slot, std::uint32_t number) { Slots[slot] = number + 1; }
    void Clear() { Slots.clear(); }
    std::size_t Bytes() const { return Slots.capacity() * sizeof(std::uint32_t); }

  private:
    std::vector<std::uint32_t> Slots;
};

// Texts rows showed, each entry a step, a row and a text. A text shown for several steps
// in a row counts once; each distinct text is held once however often it comes back, so
// millions of entries stay small.
class TTextLog {
  public:
    // Rows of text followed (one or two), each with the text it showed last.
    // KeepOverBlank: a row gone blank keeps its text, so a text back after a blank step
    // is no new entry (a floor line redrawn); otherwise a blank row forgets it (a message
    // shown again).
    explicit TTextLog(int rows = 1, bool keepOverBlank = false);
    // Moved only: its texts are views into the blocks it holds.
    TTextLog(TTextLog&&) = default;
    TTextLog& operator=(TTextLog&&) = default;
    TTextLog(const TTextLog&) = delete;
    TTextLog& operator=(const TTextLog&) = delete;

    // The row's text at the step, steps given in order: an entry when it is not blank
    // and differs from what the row showed before.
    void Add(int step, int row, std::string_view text);
    // The same with a text held already (Intern), or NoText for a blank row.
    static constexpr std::uint32_t NoText = 0x7FFFFFFFu;
    void AddText(int step, int row, std::uint32_t text);
    std::uint32_t Intern(std::string_view text);
    void Clear();

    std::size_t Size() const { return Entries.size(); }
    int Step(std::size_t entry) const { return Entries[entry].Step; }
    std::string_view Text(std::size_t entry) const { return Texts[Entries[entry].Text]; }
    // The entries whose text holds the needle (ASCII letters of either case alike); all
    // of them for an empty needle.
    std::vector<std::uint32_t> Filter(std::string_view needle) const;
    int Row(std::size_t entry) const { return static_cast<int>(Entries[entry].Row); }
    // The steps of the entries, in order (a step once).
    std::vector<int> Steps() const;
    // The entries of a log of the steps that follow this one's, from the step given on,
    // their steps moved by offset. A row's first entry that only repeats the text this
    // log's row shows is dropped: at fromStep itself (the later log did not know what
    // the row showed before), or anywhere for a log kept over blanks.
    void Append(const TTextLog& later, int fromStep, int offset = 0);
    // Memory beyond what the entries need goes.
    void Shrink();
    // Bytes held, for the memory figures.
    std::size_t Bytes() const;

  private:
    // Eight bytes: a history holds an entry for nearly every step.
    struct TEntry {
        std::int32_t Step;
        std::uint32_t Text : 31;
        std::uint32_t Row : 1;
    };
    bool KeepOverBlank;
    std::vector<std::uint32_t> Last; // per row: the text shown, or NoText
    std::vector<TEntry> Entries;
    // Each distinct text once, its bytes in blocks that never move, and its hash.
    std::uint32_t Intern(std::string_view text, std::uint64_t hash);
    std::vector<std::string_view> Texts;
    std::vector<std::uint64_t> Hashes;
    THashSlots Table;
    std::vector<std::unique_ptr<char[]>> Blocks;
    std::size_t BlockBytes = 0, BlockLeft = 0, BlocksBytes = 0;
};

// A screen row (from 1) as copy-as-text shows it, without the blanks either side and
// without the time label: the map's part (rows 2 to 21, columns 2 to 41), the side
// pane's (from column 44) and the message pane's (rows 23 and 24), UTF-8; only the
// panes given (a bit each: 1 << spMap and so on) when not all.
enum TScreenPane { spMap, spSide, spMessage };
constexpr unsigned AllPanes = 7;
std::string ScreenRowText(const TScreenState& screen, int row, unsigned panes = AllPanes);
std::string ScreenRowText(const TCellGrid& map, const TCellGrid& side, const TCellGrid& message,
                          int row, unsigned panes = AllPanes);
// The panes that make a watched row's text: the side pane's where the row has one (1 to
// 21, the rows it watches are its own), every pane elsewhere.
unsigned WatchedPanes(const TCellGrid& side, int row);
// The text of a watched row.
std::string WatchedRowText(const TScreenState& screen, int row);

// The message rows, 23 and 24, as TTextLog rows 0 and 1.
constexpr int MessageRows[] = {MessagePane.Row, MessagePane.Row + 1};

// The message rows' texts step by step into a log, read from the message pane's cells
// as a player shows them: a row no text was drawn on since the step before is blank (the
// rows are blanked at every step, so the cells past the furthest drawn are blanks), and
// a row's text is made only for cells not seen before, so a step costs little more than
// a look at the cells drawn.
class TMessageLogger {
  public:
    TTextLog Log{2};
    // The rows at the step; rows: those drawn on since the step before, a bit each, up to
    // the column before end.
    void Add(int step, const TCellGrid& message, std::uint32_t rows, std::int64_t end);
    void Clear();

  private:
    std::uint32_t TextOf(const TCellGrid& message, int row, std::int64_t end);
    // Rows' cells seen before (up to the furthest drawn), their hash and their text in
    // the log, found by the hash.
    struct TKnown {
        std::uint64_t Hash;
        std::vector<TCell> Cells;
        std::uint32_t Text;
    };
    std::vector<TKnown> Known;
    THashSlots KnownSlots;
};
