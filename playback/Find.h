// Where a replay draws a text: the parts of a line whose text lands visibly on a pane
// when the line is played, and a search of the lines for a text drawn there.
#pragma once

#include "base/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The visible text of one line, as far as the line tells it: the text of its sequences
// after the first piece (the batch command, never drawn), each cut to the part that
// lands on its pane. Where the line does not say where its text goes (no position
// sequence before it, so the cursor carries over from earlier lines), the text counts as
// drawn whole.
class TDrawnText {
  public:
    TDrawnText() = default;
    explicit TDrawnText(std::string_view line) { Read(line); }
    // The parts of another line, in the memory of the last one's.
    void Read(std::string_view line);

    // True when the bytes [at, at + size) lie inside one visible part and start on a
    // character's first byte. Cheapest asked in the order of at.
    bool Holds(std::size_t at, std::size_t size);
    // The visible parts [from, to), in the line's order.
    template <typename F> void ForEachPart(F&& visit) const {
        for (const TPart& part : Parts)
            visit(part.From, part.To);
    }

  private:
    struct TPart {
        std::size_t Text; // where the sequence's text starts in the line
        std::size_t From; // the visible part: [From, To)
        std::size_t To;
        std::size_t Walked; // the first byte of a character, as far as Holds went
    };
    std::string_view Line;
    std::vector<TPart> Parts;
};

// Calls take(index) for each line in [first, end) where the text is drawn visibly, in
// order, until take returns true. lineDrawn(index) tells whether playing reaches the line
// with a draw at all (a pause or time line does not draw); it is asked only about lines
// that hold a visible match.
void FindDrawnText(const TStringList& lines, std::int32_t first, std::int32_t end,
                   const std::string& text, const std::function<bool(std::int32_t)>& lineDrawn,
                   const std::function<bool(std::int32_t)>& take);
