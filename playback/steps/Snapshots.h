// Step states kept every so many steps, so that a jump plays only a few steps from the
// nearest one; within a budget of bytes, made room in by one thinning rule.
#pragma once

#include "playback/View.h"

#include <array>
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
    // As a list keeps it: the panes' cells (map, side, message) packed, State's grids
    // then holding none of their own.
    bool Packed = false;
    std::array<TPackedCells, 3> Cells{};
};

// Packs the snapshot's cells, or gives them back to its state; each does nothing twice.
void Pack(TSnapshot& snapshot);
void Unpack(TSnapshot& snapshot);
// The snapshot's state whole, packed or not.
TStepState Unpacked(const TSnapshot& snapshot);
// The bytes it holds, packed or not.
std::size_t BytesOf(const TSnapshot& snapshot);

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

    // Packed, and counted as it then holds.
    void Add(TSnapshot snapshot);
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
// at, unpacked: its screen and renderer, the time left to the caller. False when the piece's
// guesses (fonts, a pane's colours) do not hold there.
bool Resolve(TSnapshot& partial, const TStepState& base);
