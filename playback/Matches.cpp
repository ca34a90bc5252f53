#include "playback/Matches.h"

#include "base/Background.h"
#include "base/CellCanvas.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "base/Threads.h"
#include "playback/Find.h"
#include "playback/History.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"
#include "screen/Placement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <unicode/regex.h>
#include <unicode/unistr.h>

struct TSearchPattern::TCompiled {
    std::unique_ptr<icu::RegexPattern> Pattern;
};

TSearchPattern::TSearchPattern(TSearchPattern&&) noexcept = default;
TSearchPattern& TSearchPattern::operator=(TSearchPattern&&) noexcept = default;
TSearchPattern::~TSearchPattern() = default;

TSearchPattern TSearchPattern::Text(std::string shiftJis) {
    TSearchPattern pattern;
    pattern.Literal = std::move(shiftJis);
    return pattern;
}

namespace {

// Why a pattern does not compile, as the user reads it: the mistakes a pattern can hold.
const char* RegexMistake(UErrorCode status) {
    switch (status) {
    case U_REGEX_MISMATCHED_PAREN:
        return "括弧 ( と ) の数が合っていません";
    case U_REGEX_MISSING_CLOSE_BRACKET:
        return "[ を閉じる ] がありません";
    case U_REGEX_BAD_ESCAPE_SEQUENCE:
        return "\\ で始まる書き方が正しくありません";
    case U_REGEX_RULE_SYNTAX:
        return "書き方が正しくありません (前に何もない *、+、? など)";
    case U_REGEX_BAD_INTERVAL:
        return "回数の指定 {n,m} が正しくありません";
    case U_REGEX_MAX_LT_MIN:
        return "回数の指定 {n,m} で m が n より小さくなっています";
    case U_REGEX_NUMBER_TOO_BIG:
        return "数が大きすぎます";
    case U_REGEX_LOOK_BEHIND_LIMIT:
        return "後読み (?<= ) と (?<! ) の中では長さの決まらない繰り返しは使えません";
    case U_REGEX_INVALID_RANGE:
        return "文字の範囲 [a-z] が正しくありません (終わりが始まりより前か、終わりがない)";
    case U_REGEX_INVALID_BACK_REF:
        return "後方参照の番号に当たる括弧がありません";
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
        return "名前付きグループの名前が正しくないか、ないか、二度使われています";
    case U_REGEX_PROPERTY_SYNTAX:
        return "文字の種類の指定 (\\p{...} や [:...:]) が正しくありません";
    case U_REGEX_INVALID_FLAG:
        return "フラグ (?...) が正しくありません";
    case U_REGEX_OCTAL_TOO_BIG:
        return "8 進数の文字コードが大きすぎます";
    case U_REGEX_SET_CONTAINS_STRING:
        return "[ ] の中に文字列は書けません";
    case U_REGEX_PATTERN_TOO_BIG:
        return "正規表現が長すぎます";
    case U_REGEX_UNIMPLEMENTED:
        return "この書き方には対応していません";
    case U_ILLEGAL_CHAR_FOUND:
    case U_INVALID_CHAR_FOUND:
        return "使えない文字か、知られていない文字の名前があります";
    default:
        return "正規表現として読めません";
    }
}

// Where a pattern went wrong, as " (N 文字目)", " (末尾)" when it ends too early, or empty
// when ICU knows no place. ICU's offset counts the characters it read before it stopped:
// the one at fault, one past it where it looked ahead, but never the end itself; so at
// the last character, one more added tells whether it had read to the end.
std::string FaultPlace(const icu::UnicodeString& pattern, UErrorCode status,
                       const UParseError& where) {
    // A back reference is checked once the whole pattern is read: no place of its own.
    if (where.line < 1 || where.offset < 0 || status == U_REGEX_INVALID_BACK_REF)
        return {};
    const std::int32_t length = pattern.countChar32();
    bool atEnd = where.offset > length;
    if (where.offset == length) {
        UErrorCode longer = U_ZERO_ERROR;
        UParseError moved{};
        const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(pattern).append(UChar32('x')), 0, moved, longer));
        atEnd = U_SUCCESS(longer) || moved.offset > length;
    }
    std::int32_t at = where.offset;
    // A count below the least: found after the interval's } and the character after it.
    if (status == U_REGEX_MAX_LT_MIN) {
        if (!atEnd)
            --at;
        atEnd = false;
    }
    return atEnd ? " (末尾)" : " (" + std::to_string(at) + " 文字目)";
}

} // namespace

std::optional<TSearchPattern> TSearchPattern::Regex(const std::string& utf8, std::string& error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, 0, where, status));
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status) || !compiled) {
        error = "正規表現が正しくありません" + FaultPlace(text, status, where) + ": " +
                RegexMistake(status);
        return std::nullopt;
    }
    TSearchPattern pattern;
    pattern.Literal = utf8;
    pattern.Compiled = std::make_unique<TCompiled>();
    pattern.Compiled->Pattern = std::move(compiled);
    return pattern;
}

struct TMatchFinder::TMatcher {
    std::unique_ptr<icu::RegexMatcher> Matcher;
    // The part of a line searched, as UTF-16, and the byte each code unit starts at.
    icu::UnicodeString Text;
    std::vector<std::uint32_t> Bytes;
};

TMatchFinder::TMatchFinder(const TSearchPattern& pattern) : Pattern(pattern) {
    if (!pattern.Compiled)
        return;
    Matcher = std::make_unique<TMatcher>();
    UErrorCode status = U_ZERO_ERROR;
    Matcher->Matcher.reset(pattern.Compiled->Pattern->matcher(status));
    if (U_FAILURE(status) || !Matcher->Matcher)
        throw std::bad_alloc();
    Matcher->Matcher->setTimeLimit(TSearchPattern::TimeLimit, status);
}

TMatchFinder::~TMatchFinder() = default;

namespace {

// Every visible match of the Shift-JIS text in the lines [first, end): memmem over the
// lines' bytes, and only a line that holds the text's bytes read for where it draws.
template <class TDrawn, class TStepOf, class TTake>
TScanEnd ScanLiteral(const std::string& text, const TStringList& lines, std::int32_t first,
                     std::int32_t end, TDrawn&& lineDrawn, TStepOf&& stepOf, TTake&& take,
                     const std::atomic<bool>* stop) {
    // Drawn text never holds an escape byte, and no line holds a line end.
    if (text.empty() || first >= end || text.find_first_of("\x1b\r\n") != std::string::npos)
        return TScanEnd::Done;
    const char* const data = lines.Data();
    const char* at = data + lines.Offset(first);
    const char* const last = data + lines.Offset(end);
    std::int32_t line = first;
    std::size_t lineStart = lines.Offset(first), lineEnd = lines.Offset(first + 1);
    std::int32_t seenLine = -1, parsedLine = -1;
    TDrawnText parsed;
    std::size_t escape = 0; // the line's first escape byte (lineEnd: none)
    int drawn = -1;         // whether the line is drawn: -1 not asked yet
    unsigned polls = 0;
    while (at < last) {
        if (stop && (++polls & 1023) == 0 && stop->load(std::memory_order_relaxed))
            return TScanEnd::Stopped;
        const void* found =
            memmem(at, static_cast<std::size_t>(last - at), text.data(), text.size());
        if (!found)
            return TScanEnd::Done;
        const char* const hit = static_cast<const char*>(found);
        const std::size_t offset = static_cast<std::size_t>(hit - data);
        if (offset >= lineEnd) {
            line = lines.LineHolding(offset, line + 1, end);
            lineStart = lines.Offset(line);
            lineEnd = lines.Offset(line + 1);
        }
        at = hit + 1;
        if (offset + text.size() > lineEnd)
            continue; // across a line end
        if (seenLine != line) {
            seenLine = line;
            drawn = -1;
            const void* first = std::memchr(data + lineStart, '\x1b', lineEnd - lineStart);
            escape =
                first ? static_cast<std::size_t>(static_cast<const char*>(first) - data) : lineEnd;
        }
        // The batch command in front of the first escape byte is never drawn.
        if (offset < escape) {
            at = data + escape;
            continue;
        }
        if (parsedLine != line) {
            parsed.Read(lines.Strings(line));
            parsedLine = line;
        }
        if (!parsed.Holds(offset - lineStart, text.size()))
            continue;
        if (drawn < 0)
            drawn = lineDrawn(line) ? 1 : 0;
        if (!drawn) {
            at = data + lineEnd;
            continue;
        }
        at = hit + text.size();
        if (!take(TMatch{stepOf(line), line, static_cast<std::uint32_t>(offset - lineStart),
                         static_cast<std::uint32_t>(text.size())}))
            return TScanEnd::Stopped;
    }
    return TScanEnd::Done;
}

} // namespace

TScanEnd TMatchFinder::ScanText(const TStringList& lines, std::int32_t first, std::int32_t end,
                                const std::function<bool(std::int32_t)>& lineDrawn,
                                const std::function<int(std::int32_t)>& stepOf,
                                const std::function<bool(const TMatch&)>& take,
                                const std::atomic<bool>* stop) {
    return ScanLiteral(Pattern.Literal, lines, first, end, lineDrawn, stepOf, take, stop);
}

TScanEnd TMatchFinder::Scan(const TStringList& lines, std::int32_t first, std::int32_t end,
                            const std::function<bool(std::int32_t)>& lineDrawn,
                            const std::function<int(std::int32_t)>& stepOf,
                            const std::function<bool(const TMatch&)>& take,
                            const std::atomic<bool>* stop) {
    if (!Matcher)
        return ScanText(lines, first, end, lineDrawn, stepOf, take, stop);
    TMatcher& m = *Matcher;
    bool timedOut = false;
    TDrawnText drawnText;
    for (std::int32_t line = std::max(first, 0); line < end; ++line) {
        if (stop && (line & 255) == 0 && stop->load(std::memory_order_relaxed))
            return TScanEnd::Stopped;
        const std::string_view bytes = lines.Strings(line);
        const std::size_t escape = bytes.find('\x1b');
        if (escape == std::string_view::npos)
            continue;
        drawnText.Read(bytes);
        int drawn = -1;
        bool more = true;
        drawnText.ForEachPart([&](std::size_t from, std::size_t to) {
            if (!more)
                return;
            // The part as Unicode, each code unit remembering its byte.
            m.Text.remove();
            m.Bytes.clear();
            for (std::size_t at = from; at < to;) {
                const TShiftJisChar c = ShiftJisCharAt(bytes, at);
                const std::size_t size =
                    std::min<std::size_t>(static_cast<std::size_t>(c.Bytes), to - at);
                const UChar32 code =
                    c.Valid && size == static_cast<std::size_t>(c.Bytes) ? c.Code : 0xFFFD;
                const int units = U16_LENGTH(code);
                m.Text.append(code);
                for (int u = 0; u < units; ++u)
                    m.Bytes.push_back(static_cast<std::uint32_t>(at));
                at += size;
            }
            m.Bytes.push_back(static_cast<std::uint32_t>(to));
            UErrorCode status = U_ZERO_ERROR;
            m.Matcher->reset(m.Text);
            while (more && m.Matcher->find(status) && U_SUCCESS(status)) {
                const int32_t start = m.Matcher->start(status), stopAt = m.Matcher->end(status);
                if (U_FAILURE(status) || stopAt <= start)
                    continue; // an empty match marks nothing
                if (drawn < 0)
                    drawn = lineDrawn(line) ? 1 : 0;
                if (!drawn) {
                    more = false;
                    break;
                }
                const std::uint32_t at = m.Bytes[static_cast<std::size_t>(start)];
                more =
                    take({stepOf(line), line, at, m.Bytes[static_cast<std::size_t>(stopAt)] - at});
                if (!more)
                    return;
            }
            if (status == U_REGEX_TIME_OUT)
                timedOut = true;
            if (drawn == 0)
                more = false;
        });
        if (!more && drawn != 0)
            return TScanEnd::Stopped;
        if (timedOut)
            return TScanEnd::TimedOut;
    }
    return TScanEnd::Done;
}

TMatchList::TMatchList(std::size_t pieceBytes, unsigned threads)
    : Piece(std::max<std::size_t>(pieceBytes, 1)),
      Threads(threads > 0 ? threads : static_cast<unsigned>(BackgroundThreads())) {}

TMatchList::~TMatchList() { Stop(); }

void TMatchList::Stop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Changed.notify_all(); // a held work lets go
    if (Worker.joinable())
        Worker.join();
    Quit = false;
}

void TMatchList::Start(TSteps& steps, std::shared_ptr<const TStringList> lines,
                       TSearchPattern pattern, std::function<void()> wake) {
    Stop();
    {
        std::lock_guard<std::mutex> guard(Lock);
        Matches.clear();
        Matches.shrink_to_fit();
        Replay = std::move(lines);
        Wake = std::move(wake);
    }
    WasCut = Timeout = Failure = false;
    Finished = false;
    // With no thread to be had, the list is made here and now: slower, never missing.
    auto held = std::make_shared<TSearchPattern>(std::move(pattern));
    try {
        MayRunShort(TShortagePoint::ThreadStart);
        Worker = std::thread([this, &steps, held] {
            RunInBackground();
            Run(steps, std::move(*held));
        });
    } catch (const std::system_error&) {
        Run(steps, std::move(*held));
    }
}

void TMatchList::Run(TSteps& steps, TSearchPattern pattern) {
    try {
        if (steps.Last() >= 0 && steps.List() == Replay) {
            const std::vector<std::int32_t> stepLines = steps.StepLines();
            if (!stepLines.empty())
                Search(*Replay, stepLines, pattern);
        }
    } catch (const std::exception&) {
        // The memory ran out, or the replay went away under the work (another was
        // opened): what was listed is no whole list.
        Failure = true;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Finished = true;
    }
    Changed.notify_all();
    if (Wake)
        Wake();
}

void TMatchList::Search(const TStringList& lines, const std::vector<std::int32_t>& stepLines,
                        const TSearchPattern& pattern) {
    // The matches stand in the lines before the last step's own.
    const std::int32_t endLine = stepLines.back();
    std::vector<std::int32_t> starts;
    for (std::int32_t line = FirstPlayLine; line < endLine;) {
        starts.push_back(line);
        line = lines.LineHolding(lines.Offset(line) + Piece, line, endLine) + 1;
    }
    starts.push_back(endLine);
    struct TPiece {
        std::vector<TMatch> Found;
        TScanEnd End = TScanEnd::Done;
        bool Done = false;
    };
    const std::size_t count = starts.size() - 1;
    std::vector<TPiece> pieces(count);
    // Under Lock: the next piece to search, the pieces listed, and whether the list is
    // over (cut, stopped, timed out or failed) so that no more is searched.
    std::size_t next = 0, listed = 0;
    bool over = false;
    const std::size_t ahead = Threads + 2;
    // The pieces done, in order from the first not listed, go into the list; while the
    // list is held, only as far as it is held at.
    auto list = [&] {
        while (!over && listed < count && pieces[listed].Done) {
            TPiece& piece = pieces[listed];
            const std::size_t held = Holding.load();
            if (Matches.size() >= held)
                return;
            if (piece.Found.size() > held - Matches.size()) {
                const auto upTo =
                    piece.Found.begin() + static_cast<std::ptrdiff_t>(held - Matches.size());
                Matches.insert(Matches.end(), piece.Found.begin(), upTo);
                piece.Found.erase(piece.Found.begin(), upTo);
                return;
            }
            MayRunShort(TShortagePoint::MatchSearch);
            ++listed;
            const std::size_t left = MostMatches - Matches.size();
            const bool cut = piece.Found.size() > left;
            Matches.insert(Matches.end(), piece.Found.begin(),
                           piece.Found.begin() +
                               static_cast<std::ptrdiff_t>(cut ? left : piece.Found.size()));
            std::vector<TMatch>().swap(piece.Found);
            if (cut) {
                WasCut = true;
                over = true;
            } else if (piece.End != TScanEnd::Done) {
                Timeout = piece.End == TScanEnd::TimedOut;
                over = true;
            }
        }
    };
    auto search = [&] {
        std::optional<TMatchFinder> finder;
        if (pattern.IsRegex())
            finder.emplace(pattern);
        std::size_t expected = 0; // as many as the piece before held, and a little more
        for (;;) {
            std::size_t k;
            {
                // Changed, for room ahead: a held list let go, or stopped, tells it too.
                std::unique_lock<std::mutex> guard(Lock);
                Changed.wait(guard, [&] {
                    list();
                    return over || Quit.load() || next >= count || next < listed + ahead;
                });
                if (over || Quit.load() || next >= count)
                    return;
                k = next++;
            }
            MayRunShort(TShortagePoint::MatchSearch);
            GiveWayToInput();
            // Found on this thread's own: pieces side by side in the list would share
            // their cache lines.
            std::vector<TMatch> found;
            found.reserve(expected);
            // The lines come in order: the step playing each is looked for on from the
            // last one's, a step or a few on mostly: by galloping, then halves.
            auto step = stepLines.begin();
            auto stepOf = [&](std::int32_t index) {
                if (step != stepLines.end() && *step < index) {
                    auto below = step, above = stepLines.end();
                    for (std::ptrdiff_t jump = 1; stepLines.end() - below > jump; jump *= 2) {
                        if (below[jump] >= index) {
                            above = below + jump;
                            break;
                        }
                        below += jump;
                    }
                    step = std::lower_bound(below, above, index);
                }
                return static_cast<int>(step - stepLines.begin());
            };
            auto drawn = [&](std::int32_t index) {
                const auto at = static_cast<std::size_t>(stepOf(index));
                return at < stepLines.size() && index != stepLines[at] &&
                       (at == 0 || !IsTimeLine(lines.Strings(index)));
            };
            // One more than the list takes tells that it is cut.
            auto take = [&](const TMatch& match) {
                found.push_back(match);
                return found.size() <= MostMatches;
            };
            const TScanEnd end =
                finder ? finder->Scan(lines, starts[k], starts[k + 1], drawn, stepOf, take, &Quit)
                       : ScanLiteral(pattern.Bytes(), lines, starts[k], starts[k + 1], drawn,
                                     stepOf, take, &Quit);
            expected = found.size() + found.size() / 4;
            {
                std::lock_guard<std::mutex> guard(Lock);
                pieces[k] = {std::move(found), end, true};
                list();
            }
            Changed.notify_all();
            if (Wake)
                Wake();
        }
    };
    // Whatever fails on a thread (its finder, a piece, the listing as it waits for room),
    // no piece after is listed: those waiting for room stop too.
    auto work = [&] {
        try {
            search();
        } catch (...) {
            {
                std::lock_guard<std::mutex> guard(Lock);
                over = true;
            }
            Changed.notify_all();
            throw;
        }
    };
    RunOnThreads(Threads, work);
    // What a held list found waits to be listed until it is let go.
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [&] {
        list();
        return over || listed == count || Quit.load();
    });
}

std::size_t TMatchList::Count() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Matches.size();
}

TMatch TMatchList::At(std::size_t index) const {
    std::lock_guard<std::mutex> guard(Lock);
    return Matches.at(index);
}

void TMatchList::Wait() const {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [&] { return Finished.load(); });
}

void TMatchList::WaitPast(std::size_t count, int step) const {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [&] {
        return Finished.load() || Matches.size() > count ||
               (!Matches.empty() && Matches.back().Step > step);
    });
}

long long TMatchList::FirstAfter(int step) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto at = std::upper_bound(Matches.begin(), Matches.end(), step,
                                     [](int s, const TMatch& m) { return s < m.Step; });
    return at == Matches.end() ? -1 : at - Matches.begin();
}

long long TMatchList::LastBefore(int step) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto at = std::lower_bound(Matches.begin(), Matches.end(), step,
                                     [](const TMatch& m, int s) { return m.Step < s; });
    return at == Matches.begin() ? -1 : (at - Matches.begin()) - 1;
}

long long TMatchList::After(std::int32_t line, std::uint32_t offset) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto at = std::partition_point(Matches.begin(), Matches.end(), [&](const TMatch& m) {
        return m.Line < line || (m.Line == line && m.Offset <= offset);
    });
    return at == Matches.end() ? -1 : at - Matches.begin();
}

long long TMatchList::Before(std::int32_t line, std::uint32_t offset) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto at = std::partition_point(Matches.begin(), Matches.end(), [&](const TMatch& m) {
        return m.Line < line || (m.Line == line && m.Offset < offset);
    });
    // Known once the list has come to the place: a list cut, timed out or failed never
    // came to what lies past its end.
    if (at == Matches.end() && (!Finished.load() || WasCut || Timeout || Failure))
        return -1;
    return (at - Matches.begin()) - 1;
}

long long TMatchList::IndexOf(const TMatch& match) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto at = std::partition_point(Matches.begin(), Matches.end(), [&](const TMatch& m) {
        return m.Line < match.Line || (m.Line == match.Line && m.Offset < match.Offset);
    });
    return at != Matches.end() && *at == match ? at - Matches.begin() : -1;
}

void TMatchList::HoldAt(std::size_t count) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Holding = count;
    }
    Changed.notify_all();
}

std::vector<int> TMatchList::Steps() const {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<int> steps;
    for (const TMatch& match : Matches)
        if (steps.empty() || steps.back() != match.Step)
            steps.push_back(match.Step);
    return steps;
}

TMatchPlace PlaceInLine(const TRenderState& before, std::string_view line, std::size_t offset,
                        std::size_t size) {
    // The placement of the text that holds the match's first byte, as the renderer
    // draws it.
    struct TPlaceFinder {
        const char* Match;
        int Cells;
        TMatchPlace Place;
        void Text(const TPlacedText& text) {
            if (Match < text.Text.data() || Match >= text.Text.data() + text.Text.size())
                return;
            const TMatchPane pane = text.Pane == TPane::Map    ? mpMap
                                    : text.Pane == TPane::Side ? mpSide
                                                               : mpMessage;
            const std::size_t into = static_cast<std::size_t>(Match - text.Text.data());
            Place = {pane, static_cast<int>(text.ScreenRow()),
                     static_cast<int>(text.ScreenColumn(into)), Cells};
        }
        void ClearSideRow(std::int64_t) {}
    } finder{nullptr, static_cast<int>(size), {}};
    if (offset >= line.size())
        return {};
    finder.Match = line.data() + offset;
    TRenderState state = before;
    bool unplaced = false;
    PlaceLine(line, state, unplaced, finder);
    return finder.Place;
}

namespace {

// The text of a pane's part of a screen row.
std::string PaneRowText(const TScreenState& screen, const TMatchPlace& place) {
    const TScreenPane pane = place.Pane == mpMap    ? spMap
                             : place.Pane == mpSide ? spSide
                                                    : spMessage;
    return ScreenRowText(screen, place.Row, 1u << pane);
}

// The row of a match of a step shown, from the state of the step before (none at step 0).
TMatchRow DescribeAfter(TSteps& steps, const TStringList& lines, const TMatch& match,
                        const TStepState* before, const TStepState& shown) {
    TMatchRow row;
    row.Step = match.Step;
    TRenderState render;
    std::int32_t from = FirstPlayLine;
    if (match.Step > 0 && before) {
        render = before->Screen.Render;
        render.AttrSet = 0;
        from = steps.LineOf(match.Step - 1).Line + 1;
    }
    // Only the cursor matters here: panes of one cell take the drawing.
    TCellCanvas map(8, 16), side(8, 16), message(8, 16);
    TLineRenderer renderer({map, side, message});
    renderer.State = render;
    for (std::int32_t line = from; line < match.Line; ++line) {
        const std::string_view text = lines.Strings(line);
        if (match.Step == 0 || !IsTimeLine(text))
            renderer.RenderLine(text);
    }
    row.Place = PlaceInLine(renderer.State, lines.Strings(match.Line), match.Offset, match.Size);
    row.Time = shown.Play.TimeCaption;
    row.Text = PaneRowText(shown.Screen, row.Place);
    return row;
}

} // namespace

TMatchRow DescribeMatch(TSteps& steps, const TStringList& lines, const TMatch& match) {
    const std::optional<TStepState> before =
        match.Step > 0 ? std::optional<TStepState>(steps.StateOf(match.Step - 1)) : std::nullopt;
    return DescribeAfter(steps, lines, match, before ? &*before : nullptr,
                         steps.StateOf(match.Step));
}

TMatchRow TMatchDescriber::Describe(const TMatch& match) {
    // Pressing Step from a step near before is cheaper than from a snapshot; as far as a
    // snapshot may lie behind a step, it is never dearer.
    constexpr int Near = 64;
    if (match.Step != At) {
        if (Player && match.Step > At && match.Step - At <= Near) {
            if (match.Step - 1 > At) {
                while (At < match.Step - 1) {
                    Player->Step();
                    ++At;
                }
                Before = Player->Shown();
            } else {
                Before = std::move(Shown);
            }
        } else {
            Before = match.Step > 0 ? Steps.StateOf(match.Step - 1) : Steps.StateOf(0);
            Player = std::make_unique<TStepPlayer>(Before, Steps.List());
        }
        if (match.Step > 0)
            Player->Step();
        At = match.Step;
        Shown = Player->Shown();
    }
    return DescribeAfter(Steps, *Steps.List(), match, match.Step > 0 ? &Before : nullptr, Shown);
}

const char* PaneName(TMatchPane pane) {
    switch (pane) {
    case mpMap:
        return "map";
    case mpSide:
        return "side";
    case mpMessage:
        return "message";
    }
    return "";
}

std::string MatchLine(const TMatchRow& row) {
    return std::to_string(row.Step) + '\t' + FieldText(row.Time) + '\t' + PaneName(row.Place.Pane) +
           '\t' + std::to_string(row.Place.Row) + '\t' + std::to_string(row.Place.Column) + '\t' +
           FieldText(row.Text);
}
