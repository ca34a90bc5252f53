// Step states kept every so many steps, so that a jump plays only a few steps from the
// nearest one; within a budget of bytes, made room in by one thinning rule.
#pragma once

#include "playback/View.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The bytes a state holds, as the budgets count them.
std::size_t BytesOf(const TStepState& state);

struct TSnapshot {
    int Step = 0;
    TStepState State;
    // A piece's partial snapshot: whether its cursor and colour pair are known, and the
    // true state it is drawn over (with its step), put together when a jump uses it.
    // None: the snapshot is the true state.
    bool Cursor = true, Colours = true;
    std::shared_ptr<const TSnapshot> Base = nullptr;
};

// How far apart snapshots start: so many steps, or so many lines, whichever comes first.
struct TSpacing {
    int Every = 64;
    std::int32_t EveryLines = 4096;
    bool Due(int steps, std::int32_t lines) const { return steps >= Every || lines >= EveryLines; }
};

// Snapshots in step order and the bytes they hold.
struct TSnapshotList {
    std::vector<TSnapshot> Items;
    std::size_t Bytes = 0;
    // How many at the front no thinning takes (the opening): 0 or 1.
    std::size_t Pinned = 0;

    void Add(TSnapshot snapshot, std::size_t bytes);
    void Clear();
    // Counted in spacings from where the list starts (its pinned snapshot, or a spacing
    // before its first), those an odd number of spacings away go and the spacing
    // doubles. False when only the pinned are left.
    bool Thin(TSpacing& spacing);
    // Room for so many bytes more within the budget, thinned as far as that takes; false
    // when even thinning to the pinned leaves none.
    bool MakeRoom(std::size_t bytes, std::size_t budget, TSpacing& spacing);
};

// A partial snapshot put together over the true state of the step its piece last forgot
// at: its screen and renderer, the time left to the caller. False when the piece's
// guesses (fonts, a pane's colours) do not hold there.
bool Resolve(TSnapshot& partial, const TStepState& base);
