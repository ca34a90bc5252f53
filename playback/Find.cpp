#include "playback/Find.h"

#include "base/ShiftJis.h"
#include "playback/Matches.h"
#include "screen/Placement.h"

#include <cstring>
#include <optional>

void TDrawnText::Read(std::string_view line) {
    Line = line;
    Parts.clear();
    // The line alone does not say where it stands until its first CUP: a text before one
    // counts as drawn whole.
    struct TVisibleParts {
        TDrawnText& Drawn;
        void Text(const TPlacedText& text) {
            const std::pair<std::size_t, std::size_t> visible =
                text.CursorKnown ? VisibleBytes(text)
                                 : std::pair<std::size_t, std::size_t>{0, text.Text.size()};
            if (visible.first >= visible.second)
                return;
            const std::size_t at = static_cast<std::size_t>(text.Text.data() - Drawn.Line.data());
            Drawn.Parts.push_back({at, at + visible.first, at + visible.second, at});
        }
        void ClearSideRow(std::int64_t) {}
    } parts{*this};
    TRenderState state;
    bool unplaced = true;
    PlaceLine(line, state, unplaced, parts);
}

bool TDrawnText::Holds(std::size_t at, std::size_t size) {
    for (TPart& part : Parts) {
        if (at < part.From || at + size > part.To)
            continue;
        // Characters are walked from the sequence's text on, never back.
        if (at < part.Walked)
            part.Walked = part.Text;
        while (part.Walked < at)
            part.Walked += static_cast<std::size_t>(ShiftJisCharAt(Line, part.Walked).Bytes);
        if (part.Walked == at)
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
