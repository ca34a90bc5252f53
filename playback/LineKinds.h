// What each line of a replay is to the walk, found once: the index of the steps reads
// every line for its pauses and time lines, and the steps played after it need not look
// again. Two bits a line, for the lines of one stretch of the replay.
#pragma once

#include "playback/Replay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class TLineKinds {
  public:
    TLineKinds() = default;
    // Room for the lines from first on, none of them known yet.
    explicit TLineKinds(std::int32_t first) : First(first), Origin(first) {}
    // The kinds of count lines from first on, read in place from the tags the line list
    // was given as it loaded (KindTag's, two bits a line from line 0).
    TLineKinds(const std::uint8_t* tags, std::int32_t first, std::int32_t count)
        : First(first), Known(static_cast<std::size_t>(std::max(count, 0))), Tags(tags) {}

    void Reserve(std::int32_t lines) { Bits.reserve((static_cast<std::size_t>(lines) + 3) / 4); }
    // The next line's kind: the line First + Count() before the call.
    void Add(TLineKind kind) {
        // Never after the constructor that reads the list's tags.
        const std::size_t at = Known++;
        if (at % PerByte == 0)
            Bits.push_back(0);
        Bits.back() = static_cast<std::uint8_t>(Bits.back() | static_cast<unsigned>(kind)
                                                                  << (at % PerByte * 2));
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(Known); }
    bool Holds(std::int32_t line) const { return line >= First && line - First < Count(); }
    // The kind of a line it holds.
    TLineKind At(std::int32_t line) const {
        const std::size_t at = static_cast<std::size_t>(line - Origin);
        const std::uint8_t* bits = Tags ? Tags : Bits.data();
        return static_cast<TLineKind>(bits[at / PerByte] >> (at % PerByte * 2) & 3u);
    }
    // Memory held, for the figures.
    std::size_t Bytes() const { return Bits.capacity(); }

  private:
    static constexpr std::size_t PerByte = 4;
    std::int32_t First = 0;
    // The line of the first two bits.
    std::int32_t Origin = 0;
    std::size_t Known = 0;
    std::vector<std::uint8_t> Bits;
    const std::uint8_t* Tags = nullptr;
};
