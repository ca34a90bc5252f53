/*
 * Turns the text of a marks file into bookmarks, a watched row and a list of problems, and turns
 * marks back into text. LoadMarksFile reads a file up to a cap and hands it to ParseMarks, which
 * gathers marks and problems in one TMarksRead; MarksProblemsText then words those problems for
 * the user. ParseMarks knows nothing of the replay, so FitMarks has to run after it to drop what
 * does not belong. The bookmarks stay sorted with one a step, and the binary searches in At, Put
 * and Remove rely on that.
 */
#include "playback/Marks.h"

#include "base/Files.h"
#include "base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace {

// The highest row a watch line may name. The message for mpBadRow spells the same limit out in its
// text, so the two change together.
constexpr int ScreenRows = 25;

// What keeps a line from being read as text, told by what comes first: invalid UTF-8,
// or a NUL or other control character but the tab.
std::optional<TMarksProblem> UncleanText(std::string_view text, long long line) {
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> code = NextUtf8(text, at);
        if (!code)
            return TMarksProblem{TMarksProblem::mpInvalidText, line};
        // The tab passes because it separates the fields. A carriage return inside a line is
        // reported here, as ParseMarks strips only one at the end.
        if ((*code < 0x20 && *code != '\t') || (*code >= 0x7F && *code <= 0x9F))
            return TMarksProblem{TMarksProblem::mpControl, line, *code};
    }
    return std::nullopt;
}

// A whole field of decimal digits, as a number that fits.
template <typename T> bool Number(std::string_view text, T& value, int base = 10) {
    // The length limit counts leading zeros too: 21 zeros are refused here, and NumberFault then
    // calls them too large.
    if (text.empty() || text.size() > 20)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it can't use and still succeeds, so "12x" is caught
    // by comparing the end. It also takes a minus for signed types, which the first-digit test
    // refuses in base 10.
    return error == std::errc() && end == text.data() + text.size() &&
           (base != 10 || (text[0] >= '0' && text[0] <= '9'));
}

// What keeps a field from being a number of 0 or more that fits: the fault, or none.
std::optional<TMarksProblem::TFault> NumberFault(std::string_view text, int& value) {
    if (Number(text, value))
        return std::nullopt;
    // Only a field that Number refused comes here, so the digits tell why: "-5" is negative, "-"
    // and "5x" are no number, and "99999999999" is too large for an int.
    const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return TMarksProblem::lfStepNaN;
    return digits.size() < text.size() ? TMarksProblem::lfStepNegative
                                       : TMarksProblem::lfStepTooLarge;
}

// A note on one line: tabs, line ends and other control characters (C1's too) become
// spaces, so that the file reads back clean.
std::string OneLine(std::string_view note) {
    std::string line;
    line.reserve(note.size());
    for (std::size_t i = 0; i < note.size(); ++i) {
        const auto c = static_cast<unsigned char>(note[i]);
        // C1 characters take two bytes in UTF-8, C2 80 to C2 9F, and both become one space. The
        // lead byte is tested first because bytes 80 to 9F also occur inside ordinary characters,
        // which must stay whole.
        if (c == 0xC2 && i + 1 < note.size() && static_cast<unsigned char>(note[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(note[i + 1]) <= 0x9F) {
            line += ' ';
            ++i;
        } else {
            line += c < 0x20 || c == 0x7F ? ' ' : note[i];
        }
    }
    return line;
}

} // namespace

const TBookmark* TMarks::At(int step) const {
    const auto at = std::lower_bound(
        Bookmarks.begin(), Bookmarks.end(), step,
        [](const TBookmark& bookmark, int value) { return bookmark.Step < value; });
    // lower_bound gives the first step not below the one asked for, which may be a later one,
    // hence the second test. The pointer goes into the vector, so it holds only until the
    // bookmarks change.
    return at != Bookmarks.end() && at->Step == step ? &*at : nullptr;
}

void TMarks::Put(TBookmark bookmark) {
    const auto at =
        std::lower_bound(Bookmarks.begin(), Bookmarks.end(), bookmark.Step,
                         [](const TBookmark& held, int value) { return held.Step < value; });
    // A second bookmark at a step replaces the note of the first; otherwise inserting at the place
    // found keeps the order.
    if (at != Bookmarks.end() && at->Step == bookmark.Step)
        at->Note = std::move(bookmark.Note);
    else
        Bookmarks.insert(at, std::move(bookmark));
}

bool TMarks::Remove(int step) {
    const auto at = std::lower_bound(
        Bookmarks.begin(), Bookmarks.end(), step,
        [](const TBookmark& bookmark, int value) { return bookmark.Step < value; });
    if (at == Bookmarks.end() || at->Step != step)
        return false;
    Bookmarks.erase(at);
    return true;
}

std::uint64_t ReplayFingerprint(const TStringList& lines) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < lines.Count(); ++i) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would make the
        // fingerprint depend on whether char is signed.
        for (const char c : lines.Strings(i))
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        // Ending each line sets "ab", "c" apart from "a", "bc", whose bytes are otherwise the
        // same.
        hash = (hash ^ '\n') * 0x100000001b3ULL;
    }
    return hash;
}

std::string MarksPathFor(const std::string& replayPath) {
    const std::size_t slash = replayPath.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = replayPath.rfind('.');
    // A dot counts only after the first character of the name: "a.b/demo" becomes
    // "a.b/demo.marks", and ".demo" becomes ".demo.marks".
    if (dot == std::string::npos || dot <= name)
        return replayPath + ".marks";
    return replayPath.substr(0, dot) + ".marks";
}

TMarksRead ParseMarks(std::string_view text) {
    TMarksRead read;
    long long number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Blank lines and comments are counted too, so that a problem's line number matches what
        // an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // This comes before the test for '#', or a mark in front of a comment would make it a bad
        // line.
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3); // a byte-order mark some editors write
        if (line.empty() || line[0] == '#')
            continue;
        if (const std::optional<TMarksProblem> unclean = UncleanText(line, number)) {
            read.Add(*unclean);
            continue;
        }
        // Without a tab the key is the whole line and the rest is empty, so a bare "12" is a
        // bookmark at step 12 with no note.
        const std::size_t tab = line.find('\t');
        const std::string_view key = line.substr(0, tab);
        const std::string_view rest =
            tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        auto bad = [&](TMarksProblem::TFault fault) {
            read.Add({TMarksProblem::mpBadLine, number, 0, fault});
        };
        int step = 0;
        const std::optional<TMarksProblem::TFault> stepFault = NumberFault(key, step);
        if (!stepFault) {
            // When a step is repeated, the last line wins. Further tabs belong to the note and
            // become spaces.
            read.Marks.Put({step, OneLine(rest)});
        } else if (key == "watch") {
            int row = 0;
            const std::optional<TMarksProblem::TFault> rowFault = NumberFault(rest, row);
            // Only a field that is no number gets the NaN fault; "0", "26" and "-3" are all rows
            // out of range.
            if (rowFault == TMarksProblem::lfStepNaN)
                bad(TMarksProblem::lfRowNaN);
            else if (rowFault || row < 1 || row > ScreenRows)
                read.Add({TMarksProblem::mpBadRow, number});
            else
                read.Marks.WatchRow = row;
        } else if (key == "replay") {
            const std::size_t second = rest.find('\t');
            std::uint64_t fingerprint = 0;
            int last = 0;
            // Both fields must be good before either is stored, so a LastStep of 0 or more means
            // the fingerprint was read with it.
            if (second == std::string_view::npos ||
                !Number(rest.substr(0, second), fingerprint, 16) ||
                !Number(rest.substr(second + 1), last) || last < 0)
                bad(TMarksProblem::lfReplay);
            else
                read.Marks.Replay = fingerprint, read.Marks.LastStep = last;
        } else {
            // "hello" alone lacks a tab, "hello<TAB>x" has a bad step, and "-4" is reported as
            // negative with or without a tab.
            bad(*stepFault == TMarksProblem::lfStepNaN && tab == std::string_view::npos
                    ? TMarksProblem::lfNoTab
                    : *stepFault);
        }
    }
    return read;
}

void FitMarks(TMarksRead& read, std::uint64_t replay, int lastStep) {
    TMarks& marks = read.Marks;
    // Marks that name no replay (LastStep is -1) are not refused; they lose only the steps past
    // the end.
    if (marks.LastStep >= 0 && (marks.Replay != replay || marks.LastStep != lastStep)) {
        read.Add({TMarksProblem::mpOtherReplay, 0});
        marks = TMarks{};
        return;
    }
    // Told by where they were: the steps past the end, in the file's order of steps.
    while (!marks.Bookmarks.empty() && marks.Bookmarks.back().Step > lastStep) {
        read.Add({TMarksProblem::mpPastEnd, marks.Bookmarks.back().Step});
        marks.Bookmarks.pop_back();
    }
    // Marks that named no replay are now tied to this one, and FormatMarks will write its replay
    // line.
    marks.Replay = replay;
    marks.LastStep = lastStep;
}

std::string FormatMarks(const TMarks& marks) {
    std::string text = "# Tallowmere marks: step<TAB>note\n";
    if (marks.LastStep >= 0) {
        // Sixteen hex digits hold any 64-bit value, so to_chars can't run out of room. It writes
        // no terminator, so the string is built up to the end it returns.
        char hex[17];
        const auto end = std::to_chars(hex, hex + sizeof hex, marks.Replay, 16).ptr;
        text += "replay\t" + std::string(hex, end) + '\t' + std::to_string(marks.LastStep) + '\n';
    }
    if (marks.WatchRow > 0)
        text += "watch\t" + std::to_string(marks.WatchRow) + '\n';
    // The notes are flattened again because Put takes them as they come: a line feed in one would
    // start a new line in the file, perhaps read back as another bookmark.
    for (const TBookmark& bookmark : marks.Bookmarks)
        text += std::to_string(bookmark.Step) + '\t' + OneLine(bookmark.Note) + '\n';
    return text;
}

namespace {

const char* LineFaultText(TMarksProblem::TFault fault) {
    switch (fault) {
    case TMarksProblem::lfNoTab:
        return "タブがありません (ステップ、タブ、メモの行です)";
    case TMarksProblem::lfStepNaN:
        return "ステップが数ではありません";
    case TMarksProblem::lfStepNegative:
        return "ステップが負の数です";
    case TMarksProblem::lfStepTooLarge:
        return "ステップが大きすぎます";
    case TMarksProblem::lfRowNaN:
        return "行が数ではありません";
    case TMarksProblem::lfReplay:
        return "replay の行にはタブで分けた指紋と最後のステップが要ります";
    }
    return "読めない行です";
}

} // namespace

std::string MarksProblemsText(const TMarksRead& read, std::size_t most) {
    std::string text;
    std::size_t shown = 0;
    for (const TMarksProblem& problem : read.Problems) {
        if (shown == most)
            break;
        ++shown;
        const std::string line = std::to_string(problem.Line) + " 行目";
        switch (problem.Kind) {
        case TMarksProblem::mpBadLine:
            text += line + ": " + LineFaultText(problem.Fault) + "\n";
            break;
        case TMarksProblem::mpInvalidText:
            text += line + ": UTF-8 のテキストではありません\n";
            break;
        case TMarksProblem::mpControl: {
            // Control characters end at U+009F, so the text is six characters, such as U+0007, and
            // its terminator fits too.
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.Code));
            text += line + ": 制御文字 (" + code + ") があります\n";
            break;
        }
        case TMarksProblem::mpBadRow:
            text += line + ": 行は 1 から 25 までです\n";
            break;
        case TMarksProblem::mpPastEnd:
            text += "ステップ " + std::to_string(problem.Line) + " は最後のステップより後です\n";
            break;
        case TMarksProblem::mpOtherReplay:
            text += "別のリプレイのしおりです: 読み込みませんでした\n";
            break;
        case TMarksProblem::mpTooLarge:
            text += "ファイルが大きすぎます: 最初の " + std::to_string(MostMarksBytes >> 20) +
                    " MiB だけ読みました\n";
            break;
        }
    }
    // ProblemCount also counts problems that were not kept: of 150 with 8 shown, the last line
    // tells of 142 more.
    if (read.ProblemCount > shown)
        text += "ほかに " + std::to_string(read.ProblemCount - shown) + " 件\n";
    if (!text.empty())
        text.pop_back();
    return text;
}

bool LoadMarksFile(const std::string& path, TMarksRead& read) {
    TReadOnlyFile file;
    if (!file.Open(path))
        return false;
    std::string text;
    text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), MostMarksBytes)));
    std::size_t got = 0;
    while (got < text.size()) {
        // A read may give fewer bytes than asked for, so it goes on until the text is full or the
        // file ends. On an error the caller's read is left untouched.
        const long long count = file.Read(text.data() + got, text.size() - got);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    // Drops the zero bytes left over when the file ended early; they would be reported as control
    // characters.
    text.resize(got);
    const bool cut = file.Size() > MostMarksBytes;
    // A line cut in two could still parse: "120<TAB>x" cut after "12" would give a bookmark at
    // step 12. With no line end at all, nothing is kept.
    if (cut) // to the last whole line
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    read = ParseMarks(text);
    if (cut) { // told first, however many lines were bad
        // Add would put this last, or not keep it at all once the list is full. So it goes in by
        // hand, the last problem makes room when needed, and the count is raised separately.
        read.Problems.insert(read.Problems.begin(), {TMarksProblem::mpTooLarge, 0});
        if (read.Problems.size() > TMarksRead::MostProblems)
            read.Problems.pop_back();
        ++read.ProblemCount;
    }
    return true;
}
