// Every match of a find: a text (Shift-JIS bytes, as Find looks for it) or a regular
// expression (ICU's, over the Unicode of what the lines draw), found in the background
// once the steps are counted, in the order F3 visits them from the start. The list keeps
// a few bytes a match; what a row shows (the time, where on the screen, the text of the
// pane's row) is made when it is asked for.
#pragma once

#include "base/StringList.h"
#include "playback/Steps.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One match: the line, and its bytes in the line.
struct TMatch {
    std::int32_t Step;
    std::int32_t Line;
    std::uint32_t Offset;
    std::uint32_t Size;
    friend bool operator==(const TMatch& a, const TMatch& b) {
        return a.Step == b.Step && a.Line == b.Line && a.Offset == b.Offset && a.Size == b.Size;
    }
};

// What is searched for, compiled once.
class TSearchPattern {
  public:
    // Text: Shift-JIS bytes, found as they are. Regex: a UTF-8 pattern; when it does not
    // compile, nothing and the reason in error (UTF-8, for the Find dialog).
    static TSearchPattern Text(std::string shiftJis);
    static std::optional<TSearchPattern> Regex(const std::string& utf8, std::string& error);
    TSearchPattern(TSearchPattern&&) noexcept;
    TSearchPattern& operator=(TSearchPattern&&) noexcept;
    ~TSearchPattern();

    bool IsRegex() const { return Compiled != nullptr; }
    const std::string& Bytes() const { return Literal; }

    // How far a regular expression may work on one part of a line before it is given up
    // (ICU's match steps, about a millisecond each).
    static constexpr std::int32_t TimeLimit = 500;

  private:
    TSearchPattern() = default;
    friend class TMatchFinder;
    struct TCompiled;
    std::string Literal;
    std::unique_ptr<TCompiled> Compiled;
};

// How a search of the lines ended.
enum class TScanEnd { Done, Stopped, TimedOut };

// Calls take for every visible match of the lines [first, end), in order, non-
// overlapping within a line, until take returns false or stop is set. lineDrawn(line)
// tells whether playing reaches the line with a draw, stepOf(line) the step that plays
// it; both are asked only about lines that hold a match.
class TMatchFinder {
  public:
    explicit TMatchFinder(const TSearchPattern& pattern);
    ~TMatchFinder();
    TMatchFinder(const TMatchFinder&) = delete;
    TMatchFinder& operator=(const TMatchFinder&) = delete;

    TScanEnd Scan(const TStringList& lines, std::int32_t first, std::int32_t end,
                  const std::function<bool(std::int32_t)>& lineDrawn,
                  const std::function<int(std::int32_t)>& stepOf,
                  const std::function<bool(const TMatch&)>& take,
                  const std::atomic<bool>* stop = nullptr);

  private:
    TScanEnd ScanText(const TStringList& lines, std::int32_t first, std::int32_t end,
                      const std::function<bool(std::int32_t)>& lineDrawn,
                      const std::function<int(std::int32_t)>& stepOf,
                      const std::function<bool(const TMatch&)>& take,
                      const std::atomic<bool>* stop);
    const TSearchPattern& Pattern;
    struct TMatcher;
    std::unique_ptr<TMatcher> Matcher;
};

// Every match in the steps of a replay, found in the background and listed as it goes;
// at most MostMatches (the list then says it was cut). The lines are cut into pieces of
// some bytes each, searched on several threads, a few pieces ahead of the list at most
// (so what waits to be listed stays small), and listed in order.
class TMatchList {
  public:
    static constexpr std::size_t MostMatches = std::size_t(1) << 22;
    static constexpr std::size_t PieceBytes = std::size_t(256) << 10;

    // threads: 0 for every core but one, at least 2 and at most 16.
    explicit TMatchList(std::size_t pieceBytes = PieceBytes, unsigned threads = 0);
    ~TMatchList();
    TMatchList(const TMatchList&) = delete;
    TMatchList& operator=(const TMatchList&) = delete;

    // Starts on the replay whose steps are given; wake is called from the work (on its
    // thread) when more is listed or the work ends, and must only wake a waiter.
    void Start(TSteps& steps, std::shared_ptr<const TStringList> lines, TSearchPattern pattern,
               std::function<void()> wake = {});
    void Stop();

    std::size_t Count() const;
    TMatch At(std::size_t index) const;
    bool Done() const { return Finished.load(); }
    bool Cut() const { return WasCut.load(); }
    bool TimedOut() const { return Timeout.load(); }
    // The list could not be made whole (the memory ran out): it holds a part only.
    bool Failed() const { return Failure.load(); }
    // Waits until the list is complete.
    void Wait() const;
    // Waits until the list is complete, holds more than count matches, or holds one of
    // a step after the one given: what F3 needs next is then known.
    void WaitPast(std::size_t count, int step) const;
    // The first match of a step after the one given, or the last of a step before it;
    // -1 when the list holds none (yet).
    long long FirstAfter(int step) const;
    long long LastBefore(int step) const;
    // The first match past a place in the lines (a line, and a byte of it: UINT32_MAX is
    // past the whole line), or backwards the last before it, as the list holds them now:
    // its index, or -1 when the list does not tell (yet, or at all past the end of a list
    // that is not whole). Never waits.
    long long After(std::int32_t line, std::uint32_t offset) const;
    long long Before(std::int32_t line, std::uint32_t offset) const;
    // The index of the match, or -1 while the list does not hold it.
    long long IndexOf(const TMatch& match) const;
    // Holds the work once it has listed that many matches, until held at more (SIZE_MAX:
    // not held): for the tests, which see the viewer while the list is being made.
    void HoldAt(std::size_t count);
    const std::shared_ptr<const TStringList>& Lines() const { return Replay; }
    std::vector<int> Steps() const;

  private:
    void Run(TSteps& steps, TSearchPattern pattern);
    void Search(const TStringList& lines, const std::vector<std::int32_t>& stepLines,
                const TSearchPattern& pattern);
    const std::size_t Piece;
    const unsigned Threads;
    mutable std::mutex Lock;
    mutable std::condition_variable Changed;
    std::vector<TMatch> Matches;
    std::shared_ptr<const TStringList> Replay;
    std::function<void()> Wake;
    std::thread Worker;
    std::atomic<bool> Quit{false}, Finished{true}, WasCut{false}, Timeout{false}, Failure{false};
    std::atomic<std::size_t> Holding{SIZE_MAX};
};

// Where a match stands on the 80 x 25 screen, rows and columns from 1.
enum TMatchPane { mpMap, mpSide, mpMessage };
struct TMatchPlace {
    TMatchPane Pane = mpMap;
    int Row = 0, Column = 0;
    int Cells = 0; // columns it covers
};
// The place of the text at bytes [offset, offset + size) of a line played with the
// renderer in the state given.
TMatchPlace PlaceInLine(const TRenderState& before, std::string_view line, std::size_t offset,
                        std::size_t size);

// A row of the list as the user reads it.
struct TMatchRow {
    int Step = 0;
    std::string Time; // the time label's text, UTF-8
    TMatchPlace Place;
    std::string Text; // the pane's row at the step, UTF-8
};
// Plays to the match (waiting, as jumps do, for the work to pass its step).
TMatchRow DescribeMatch(TSteps& steps, const TStringList& lines, const TMatch& match);
// The rows of many matches in the list's order, each played on from the last one's step
// when that is near rather than from a snapshot: every row of a long list at once.
class TMatchDescriber {
  public:
    explicit TMatchDescriber(TSteps& steps) : Steps(steps) {}
    TMatchRow Describe(const TMatch& match);

  private:
    TSteps& Steps;
    std::unique_ptr<TStepPlayer> Player; // standing on step At
    int At = -1;
    TStepState Before, Shown; // steps At - 1 and At
};
// The row as one line of --matches: step, time, pane, row, column, text, tab-separated.
std::string MatchLine(const TMatchRow& row);
const char* PaneName(TMatchPane pane);
