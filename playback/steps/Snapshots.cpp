/*
 * Keeps step states within a byte budget and completes partial ones. A list packs each snapshot as
 * it is added and counts its bytes; MakeRoom thins the list until a new one fits, doubling the
 * caller's spacing each time. Resolve lays what a partial snapshot drew over the true state
 * beneath it.
 */
#include "playback/steps/Snapshots.h"

#include "playback/steps/Player.h"

std::size_t BytesOf(const TStepState& state) {
    return sizeof state + state.Screen.Map.Cells.Bytes() + state.Screen.Side.Cells.Bytes() +
           state.Screen.Message.Cells.Bytes() + state.Play.TimeCaption.capacity();
}

namespace {

// The order is the index into a snapshot's Cells, so packing and restoring must both take it from
// here.
std::array<TCellGrid*, 3> GridsOf(TStepState& state) {
    return {&state.Screen.Map.Cells, &state.Screen.Side.Cells, &state.Screen.Message.Cells};
}

} // namespace

void Pack(TSnapshot& snapshot) {
    if (snapshot.Packed)
        return;
    const std::array<TCellGrid*, 3> grids = GridsOf(snapshot.State);
    for (std::size_t i = 0; i < grids.size(); ++i)
        snapshot.Cells[i] = TPackedCells::Take(*grids[i]);
    snapshot.Packed = true;
}

void Unpack(TSnapshot& snapshot) {
    if (!snapshot.Packed)
        return;
    const std::array<TCellGrid*, 3> grids = GridsOf(snapshot.State);
    for (std::size_t i = 0; i < grids.size(); ++i) {
        snapshot.Cells[i].Restore(*grids[i]);
        snapshot.Cells[i] = TPackedCells();
    }
    snapshot.Packed = false;
}

TStepState Unpacked(const TSnapshot& snapshot) {
    TStepState state = snapshot.State;
    if (snapshot.Packed) {
        const std::array<TCellGrid*, 3> grids = GridsOf(state);
        for (std::size_t i = 0; i < grids.size(); ++i)
            snapshot.Cells[i].Restore(*grids[i]);
    }
    return state;
}

std::size_t BytesOf(const TSnapshot& snapshot) {
    std::size_t bytes = BytesOf(snapshot.State);
    if (snapshot.Packed)
        for (const TPackedCells& cells : snapshot.Cells)
            bytes += cells.Bytes();
    return bytes;
}

void TSnapshotList::Add(TSnapshot snapshot) {
    Pack(snapshot);
    // Counted after packing and before the move, which takes the contents away.
    Bytes += BytesOf(snapshot);
    Items.push_back(std::move(snapshot));
}

void TSnapshotList::Clear() {
    // Swapped with an empty vector because clear() would keep the capacity allocated.
    std::vector<TSnapshot>().swap(Items);
    Bytes = 0;
}

bool TSnapshotList::Thin(TSpacing& spacing) {
    if (Items.size() <= Pinned)
        return false;
    // In place, allocating nothing: thinning is what runs when memory is short, and a
    // copy that failed half-way would leave snapshots emptied behind it.
    std::size_t kept = 0;
    Bytes = 0;
    // Unpinned, index 0 is one spacing from the start, so the odd indices stay: steps 64, 128,
    // 192, 256 become 128, 256. With a pinned opening the even ones stay: 0, 64, 128, 192 become
    // 0, 128. Either way Every goes from 64 to 128.
    for (std::size_t i = 1 - Pinned; i < Items.size(); i += 2, ++kept) {
        Bytes += BytesOf(Items[i]);
        if (kept != i)
            Items[kept] = std::move(Items[i]);
    }
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(kept), Items.end());
    spacing.Every *= 2;
    spacing.EveryLines *= 2;
    return true;
}

bool TSnapshotList::MakeRoom(std::size_t bytes, std::size_t budget, TSpacing& spacing) {
    // Ends because each successful Thin removes at least one snapshot. On false the list is
    // already down to its pinned part and the spacing stays widened.
    while (Bytes + bytes > budget)
        if (!Thin(spacing))
            return false;
    return true;
}

bool Resolve(TSnapshot& snapshot, const TStepState& base) {
    auto resolve = [](TPaneState& pane, const TPaneState& under, bool colours) {
        // What the piece guessed: the fonts, and the colours of a pane it never sets.
        if (pane.Font.Name != under.Font.Name || pane.Font.Size != under.Font.Size)
            return false;
        // Text on the message pane is drawn in the pane's own colours, so a wrong guess there
        // would already be in its cells.
        if (!colours && (!(pane.Font == under.Font) || !(pane.Brush == under.Brush)))
            return false;
        TCellGrid cells = under.Cells;
        if (cells.Columns() != pane.Cells.Columns() || cells.Rows() != pane.Cells.Rows())
            return false;
        // The piece's fonts as the true grid numbers them, added in the order first used.
        std::vector<std::uint8_t> fonts;
        bool same = true;
        for (const TCellFont& font : pane.Cells.Fonts()) {
            fonts.push_back(cells.FontIndex(font.Name, font.Size));
            // Stays true while every font keeps its number. If the base grid lists fonts A, B and
            // the piece only B, B maps from 0 to 1, and each drawn cell must be renumbered.
            same = same && fonts.back() == fonts.size() - 1;
        }
        const TCell unknown = UnknownCell();
        for (int row = 0; row < cells.Rows(); ++row) {
            const TCell* drawn = pane.Cells.Row(row);
            TCell* out = cells.Row(row);
            for (int column = 0; column < cells.Columns(); ++column) {
                if (drawn[column] == unknown)
                    continue;
                // A drawn cell with a colour still unknown fails the whole pane; the font test
                // also keeps the lookup below in range.
                if (drawn[column].Fore == UnknownColor || drawn[column].Back == UnknownColor ||
                    drawn[column].Font >= fonts.size())
                    return false;
                out[column] = drawn[column];
                if (!same)
                    out[column].Font = fonts[drawn[column].Font];
            }
        }
        if (!pane.Cells.Exact())
            cells.MarkInexact();
        pane.Cells = std::move(cells);
        if (pane.Font.Color == UnknownColor)
            pane.Font.Color = under.Font.Color;
        if (pane.Brush.Color == UnknownColor)
            pane.Brush.Color = under.Brush.Color;
        return true;
    };
    Unpack(snapshot);
    TStepState& partial = snapshot.State;
    if (!resolve(partial.Screen.Map, base.Screen.Map, true) ||
        !resolve(partial.Screen.Side, base.Screen.Side, true) ||
        !resolve(partial.Screen.Message, base.Screen.Message, false))
        return false;
    // Nothing since the step forgotten at moved the cursor, or set the colour pair.
    TRenderState& render = partial.Screen.Render;
    // The three go together because a position sequence sets them all at once. AttrSet stays the
    // piece's own.
    if (!snapshot.Cursor) {
        render.CursorX = base.Screen.Render.CursorX;
        render.CursorY = base.Screen.Render.CursorY;
        render.SideColumn = base.Screen.Render.SideColumn;
    }
    if (!snapshot.Colours)
        render.Colors = base.Screen.Render.Colors;
    return true;
}
