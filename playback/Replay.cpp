/*
 * Sorts replay lines into playback kinds by byte tests and cuts the time label's text out of them.
 * The text functions build on TakeTimeText, which peels a line with successive SplitOff calls. No
 * state is kept between calls.
 */
#include "playback/Replay.h"

#include "base/ShiftJis.h"
#include "base/StringList.h"

#include <algorithm>
#include <limits>

bool IsPauseLine(std::string_view line) { return line.find("PAUSE") != std::string_view::npos; }

bool IsEndLine(std::string_view line) { return line == "ECHO \x1b[23;1H"; }

bool IsTimeLine(std::string_view line) {
    return line.find("ECHO \x1b[22;31H") != std::string_view::npos;
}

// Looser than IsTimeLine: the cursor sequence counts even without "ECHO " directly before it.
bool IsTimeBoundary(std::string_view line) {
    return line.find("\x1b[22;31H") != std::string_view::npos;
}

// Order matters: a line holding both "PAUSE" and the time sequence is a Pause.
TLineKind KindOf(std::string_view line) {
    return IsPauseLine(line)  ? TLineKind::Pause
           : IsEndLine(line)  ? TLineKind::End
           : IsTimeLine(line) ? TLineKind::Time
                              : TLineKind::Drawn;
}

unsigned KindTag(std::string_view line) { return static_cast<unsigned>(KindOf(line)); }

namespace {

// One split: skip separators at the start, take the bytes up to the next separator and
// consume it; with no separator left, take the rest.
void SplitOff(std::string_view& rest, char separator) {
    std::size_t start = 0;
    while (start < rest.size() && rest[start] == separator)
        ++start;
    std::size_t stop = rest.find(separator, start);
    rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop + 1);
}

} // namespace

std::string TakeTimeText(std::string_view line) {
    constexpr std::size_t MaxTimeText = 131;
    std::string_view rest = line;
    // "ECHO \x1b[22;31H\x1b[0mTIME: 12" becomes "[22;31H\x1b[0mTIME: 12", then "\x1b[0mTIME: 12",
    // then "TIME: 12".
    SplitOff(rest, '\x1b');
    SplitOff(rest, 'H');
    // Without this test a line with no "m" would give an empty text, as SplitOff drops everything
    // when it finds no separator.
    if (line.find('m') != std::string_view::npos)
        SplitOff(rest, 'm');
    return std::string(rest.substr(0, MaxTimeText));
}

std::string TimeTextOf(const TStringList& lines, std::int32_t timeLine) {
    return timeLine < 0 ? std::string(ZeroTimeText) : TakeTimeText(lines.Strings(timeLine));
}

std::string TimeCaptionOf(const TStringList& lines, std::int32_t timeLine) {
    return timeLine < 0 ? std::string(ZeroTimeText)
                        : FromShiftJis(TakeTimeText(lines.Strings(timeLine)));
}

long long TimeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] < '0' || text[at] > '9'))
        ++at;
    if (at == text.size())
        return -1;
    long long value = 0;
    // Capped at every digit, so a long run cannot overflow: "99999999999" gives 2147483647. A sign
    // is skipped and a point ends the run: "-12.5" gives 12.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'),
                                    std::numeric_limits<std::int32_t>::max());
    return value;
}
