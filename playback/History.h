// What rows of the screen showed, step by step: the message history (both message rows,
// every text they showed) and the chapters of a watched row (each step where its text
// changes). A text shown for several steps in a row counts once; each distinct text is
// held once however often it comes back, so millions of entries stay small.
#pragma once

#include "playback/Steps.h"
#include "playback/View.h"
#include "screen/Geometry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTextLog {
  public:
    // Rows of text followed, each with the text it showed last. KeepOverBlank: a row
    // gone blank keeps its text, so a text back after a blank step is no new entry
    // (a floor line redrawn); otherwise a blank row forgets it (a message shown again).
    explicit TTextLog(int rows = 1, bool keepOverBlank = false);

    // The row's text at the step, steps given in order: an entry when it is not blank
    // and differs from what the row showed before.
    void Add(int step, int row, std::string_view text);
    void Clear();

    std::size_t Size() const { return Entries.size(); }
    int Step(std::size_t entry) const { return Entries[entry].Step; }
    std::string_view Text(std::size_t entry) const { return Texts[Entries[entry].Text]; }
    // The entries whose text holds the needle (ASCII letters of either case alike); all
    // of them for an empty needle.
    std::vector<std::uint32_t> Filter(std::string_view needle) const;
    int Row(std::size_t entry) const { return Entries[entry].Row; }
    // The steps of the entries, in order (a step once).
    std::vector<int> Steps() const;
    // The entries of a log of the steps that follow this one's, from the step given
    // on; a log kept over blanks drops a first entry that only repeats the text shown.
    void Append(const TTextLog& later, int fromStep);
    // Bytes held, for the memory figures.
    std::size_t Bytes() const;

  private:
    struct TEntry {
        int Step;
        std::uint32_t Text;
        int Row;
    };
    std::uint32_t Intern(std::string_view text);
    static constexpr std::uint32_t None = 0xFFFFFFFFu;
    bool KeepOverBlank;
    std::vector<std::uint32_t> Last; // per row: the text shown, or None
    std::vector<TEntry> Entries;
    std::deque<std::string> Texts; // never moved once added: the index points into them
    std::unordered_map<std::string_view, std::uint32_t> Index; // into Texts
    std::size_t TextBytes = 0;
};

// A screen row (from 1) as copy-as-text shows it, without the blanks either side and
// without the time label: the map's part (rows 2 to 21, columns 2 to 41), the side
// pane's (from column 44) and the message pane's (rows 23 and 24), UTF-8; only the
// panes given (a bit each: 1 << mpMap and so on) when not all.
enum TScreenPane { spMap, spSide, spMessage };
constexpr unsigned AllPanes = 7;
std::string ScreenRowText(const TScreenState& screen, int row, unsigned panes = AllPanes);
// The text of a watched row: the side pane's where the row has one (1 to 21, the rows
// it watches are its own), the whole row elsewhere.
std::string WatchedRowText(const TScreenState& screen, int row);

// The message rows, 23 and 24, as TTextLog rows 0 and 1.
constexpr int MessageRows[] = {MessagePane.Row, MessagePane.Row + 1};

// Logs what the rows showed at every step of a replay whose steps are counted: the
// message rows into messages, and the watched row (a screen row from 1) into chapters,
// each when given. The steps are cut into pieces played on threads of their own, each
// from the snapshot at its start, of pieceSteps steps at least. False when stop was set
// (the logs are then partial).
bool LogRows(TSteps& steps, TTextLog* messages, int watchRow, TTextLog* chapters,
             const std::atomic<bool>* stop = nullptr, int threads = 0, int pieceSteps = 256);

// The time label's text at a step, UTF-8, on one line.
std::string StepTimeText(TSteps& steps, int step);
// Text for one field of a tab-separated line: tabs, line ends and other control
// characters become spaces.
std::string FieldText(std::string text);

// The step of the nearest mark after the step (backwards: before it) among two sorted
// lists of steps; -1 when there is none.
int NeighbourStep(const std::vector<int>& a, const std::vector<int>& b, int step, bool backwards);
