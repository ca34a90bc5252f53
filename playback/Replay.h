// What a replay is to the viewer: the line classes that drive playback and the text of
// the time label. Plain byte comparisons, case-sensitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TStringList;

// Lines 0 to 24 are never interpreted.
constexpr int FirstPlayLine = 25;

bool IsPauseLine(std::string_view line);    // contains "PAUSE"
bool IsEndLine(std::string_view line);      // is exactly "ECHO \x1b[23;1H"
bool IsTimeLine(std::string_view line);     // contains "ECHO \x1b[22;31H"
bool IsTimeBoundary(std::string_view line); // contains "\x1b[22;31H"

// The class of a line as Step plays it: a pause line, else the end line, else a time
// line, else one that is drawn.
enum class TLineKind : std::uint8_t { Drawn, Pause, End, Time };
TLineKind KindOf(std::string_view line);
// The kind as the line list's tag: a replay is loaded with it, each line classed while
// its bytes are in the cache.
unsigned KindTag(std::string_view line);

// The time label's text of a time line: what is left after splitting off the batch
// command, the cursor sequence up to "H" and, when the line holds an "m", the bytes up
// to the next "m". At most 131 bytes; empty when nothing is left.
std::string TakeTimeText(std::string_view line);

// The label's text before any time line is met.
inline constexpr char ZeroTimeText[] = "TIME: 0";
// The label's text of a time line as the replay holds it (Shift-JIS), and as the label
// shows it (UTF-8); a time line of -1 is none yet.
std::string TimeTextOf(const TStringList& lines, std::int32_t timeLine);
std::string TimeCaptionOf(const TStringList& lines, std::int32_t timeLine);
// The number a time label shows: its first run of decimal digits, or -1.
long long TimeNumber(std::string_view text);
