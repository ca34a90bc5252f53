#include "playback/Find.h"

#include "base/ShiftJis.h"
#include "playback/Matches.h"
#include "screen/LineRenderer.h"
#include "screen/Sequence.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// The panes' whole cells: what a part must stay within to be seen.
constexpr long long MapCells = 40, SideCells = 38, SideRows = 21, MessageCells = 79;

// The visible offsets [from, to) of a text of size bytes starting at cell first on a
// row of cells whole cells.
std::pair<long long, long long> OnRow(long long first, std::size_t size, long long cells) {
    const long long from = std::max(0LL, -first);
    const long long to = std::min(static_cast<long long>(size), cells - first);
    return {from, std::max(from, to)};
}

} // namespace

TDrawnText::TDrawnText(std::string_view line) : Line(line) {
    // Where the line itself says its text goes; until a position sequence, it does not.
    bool placed = false, sidePlaced = false;
    long long column = 0, row = 0, side = 0;
    const std::size_t firstPiece = line.find_first_not_of('\x1b');
    if (firstPiece == std::string_view::npos)
        return;
    std::size_t at = line.find('\x1b', firstPiece);
    while (at != std::string_view::npos && at < line.size()) {
        const std::size_t start = line.find_first_not_of('\x1b', at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find('\x1b', start);
        if (end == std::string_view::npos)
            end = line.size();
        at = end;
        const TSequence sequence = ParseSequence(line.substr(start, end - start));
        const std::size_t text = static_cast<std::size_t>(sequence.Text.data() - line.data());
        const std::size_t size = sequence.Text.size();
        auto keep = [&](std::pair<long long, long long> visible) {
            if (visible.first < visible.second)
                Parts.push_back({text,
                                 text + static_cast<std::size_t>(visible.first),
                                 text + static_cast<std::size_t>(visible.second),
                                 {}});
        };
        const std::pair<long long, long long> whole{0, static_cast<long long>(size)};
        switch (sequence.Kind) {
        case skPosition:
        case skPositionText:
            placed = sidePlaced = true;
            column = static_cast<long long>(sequence.Param2) - 2;
            row = static_cast<long long>(sequence.Param1) - 2;
            side = 0;
            if (sequence.Kind == skPositionText && column >= 0 && column <= MapLastColumn &&
                row >= 0 && row <= MapLastRow)
                keep(OnRow(column, size, MapCells));
            break;
        case skEraseText:
            if (!placed)
                keep(whole);
            else if (column == SideCursorX)
                keep(row + 1 >= 0 && row + 1 < SideRows
                         ? (sidePlaced ? OnRow(side, size, SideCells) : whole)
                         : std::pair<long long, long long>{0, 0});
            else if (row == MessageCursorY || row == MessageCursorY + 1)
                keep(OnRow(0, size, MessageCells));
            if (placed && column == SideCursorX) {
                side = static_cast<long long>(size);
                sidePlaced = true;
            }
            break;
        case skAttributeText:
            if (!placed)
                keep(whole);
            else if (column == SideCursorX) {
                if (row + 1 >= 0 && row + 1 < SideRows)
                    keep(sidePlaced ? OnRow(side, size, SideCells) : whole);
                side += static_cast<long long>(size);
            } else if (row >= 0 && row <= MapLastRow) {
                keep(OnRow(column, size, MapCells));
            }
            break;
        default:
            break;
        }
    }
}

bool TDrawnText::Holds(std::size_t at, std::size_t size) {
    for (TPart& part : Parts) {
        if (at < part.From || at + size > part.To)
            continue;
        if (part.Starts.empty()) {
            part.Starts.assign(part.To - part.Text, false);
            for (std::size_t character = part.Text; character < part.To;
                 character += static_cast<std::size_t>(ShiftJisCharAt(Line, character).Bytes))
                part.Starts[character - part.Text] = true;
        }
        if (part.Starts[at - part.Text])
            return true;
    }
    return false;
}

void FindDrawnText(const TStringList& lines, std::int32_t first, std::int32_t end,
                   const std::string& text, const std::function<bool(std::int32_t)>& lineDrawn,
                   const std::function<bool(std::int32_t)>& take) {
    const TSearchPattern pattern = TSearchPattern::Text(text);
    TMatchFinder finder(pattern);
    // One line, one answer: the line's further matches pass by.
    std::int32_t taken = -1;
    finder.Scan(
        lines, first, end, lineDrawn, [](std::int32_t) { return -1; },
        [&](const TMatch& match) {
            if (match.Line == taken)
                return true;
            taken = match.Line;
            return !take(match.Line);
        });
}
