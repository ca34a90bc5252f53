#include "playback/Replay.h"

bool IsPauseLine(std::string_view line) { return line.find("PAUSE") != std::string_view::npos; }

bool IsEndLine(std::string_view line) { return line == "ECHO \x1b[23;1H"; }

bool IsTimeLine(std::string_view line) {
    return line.find("ECHO \x1b[22;31H") != std::string_view::npos;
}

bool IsTimeBoundary(std::string_view line) {
    return line.find("\x1b[22;31H") != std::string_view::npos;
}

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
    SplitOff(rest, '\x1b');
    SplitOff(rest, 'H');
    if (line.find('m') != std::string_view::npos)
        SplitOff(rest, 'm');
    return std::string(rest.substr(0, MaxTimeText));
}
