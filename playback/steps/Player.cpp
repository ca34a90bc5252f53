/*
 * Plays Step presses on panes held in memory, to work out a replay's states without a window. The
 * player is itself the view its walk speaks to: Step runs Begin and PlayStep, which call back into
 * RenderLine and ClearMessageArea here. Show loads a state and Shown copies one out. Forget
 * overwrites the panes with unknown cells, so that later steps can be played before the state
 * under them is known.
 */
#include "playback/steps/Player.h"

#include "screen/Panes.h"

#include <algorithm>

TCell UnknownCell() {
    TCell cell;
    cell.Key = 0xFFFF;
    cell.Part = TCell::Blank;
    cell.Font = 0xFF;
    cell.Fore = cell.Back = UnknownColor;
    return cell;
}

// Bits 1, 2 and 4 of panes stand for map, side and message; 5 draws on map and message and sends
// the side pane's drawing to None.
TStepPlayer::TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines,
                         unsigned panes)
    : Map(state.Screen.Map.Cells), Side(state.Screen.Side.Cells),
      Message(state.Screen.Message.Cells),
      Renderer(TPanes{panes & 1u ? static_cast<TCanvas&>(Map) : None,
                      panes & 2u ? static_cast<TCanvas&>(Side) : None,
                      panes & 4u ? static_cast<TCanvas&>(Message) : None}),
      Walk(State, *this) {
    // The cast only fits the type of State.Lines. Players on several threads share the list, so
    // nothing here may change it.
    State.Lines = std::const_pointer_cast<TStringList>(lines);
    Walk.Captions = false;
    Show(state);
}

TStepPlayer::~TStepPlayer() = default;

namespace {

void ShowPane(TCellCanvas& canvas, const TPaneState& pane) {
    canvas.SetCells(pane.Cells);
    canvas.Font = pane.Font;
    canvas.Brush = pane.Brush;
}

TPaneState PaneOf(const TCellCanvas& canvas) { return {canvas.Cells(), canvas.Font, canvas.Brush}; }

} // namespace

void TStepPlayer::Show(const TStepState& state) {
    ShowPane(Map, state.Screen.Map);
    ShowPane(Side, state.Screen.Side);
    ShowPane(Message, state.Screen.Message);
    Renderer.State = state.Screen.Render;
    Renderer.Unplaced = false;
    ColoursSet = true;
    // State.Lines is kept, so the state shown must belong to the same replay.
    State.Play = state.Play;
    State.AutoPlay = 0;
    CaptionLine = state.Play.TimeLine;
    Caption = state.Play.TimeCaption;
}

TStepState TStepPlayer::Shown() const {
    TStepState state{{PaneOf(Map), PaneOf(Side), PaneOf(Message), Renderer.State}, State.Play};
    // The caption is looked up only when the time line has changed. This writes mutable members,
    // so despite the const two threads must not call it on one player at once.
    if (CaptionLine != State.Play.TimeLine) {
        CaptionLine = State.Play.TimeLine;
        Caption = TimeCaptionOf(*State.Lines, CaptionLine);
    }
    state.Play.TimeCaption = Caption;
    return state;
}

void TStepPlayer::Step() {
    if (Walk.Begin(TLineWalk::TCommand::Step))
        Walk.PlayStep();
}

void TStepPlayer::Forget(bool all) {
    // Without all, what is known of the cursor and colour pair stays; PlayPiece uses that after a
    // text was drawn at an unknown cursor.
    if (all) {
        Renderer.Unplaced = true;
        ColoursSet = false;
    }
    for (TCellCanvas* canvas : {&Map, &Side, &Message}) {
        TCellGrid unknown(canvas->Cells().Width(), canvas->Cells().Height());
        for (int row = 0; row < unknown.Rows(); ++row)
            std::fill(unknown.Row(row), unknown.Row(row) + unknown.Columns(), UnknownCell());
        canvas->SetCells(unknown);
    }
    // The message pane's colours stay: nothing a step plays sets them, and its text is
    // drawn in them. The join checks that guess.
    Map.Font.Color = Map.Brush.Color = Side.Font.Color = Side.Brush.Color = UnknownColor;
    // The panes have new grids, so the next clear must draw its blanks instead of copying those
    // saved from the old one.
    Cleared.Valid = false;
}

void TStepPlayer::RenderLine(std::string_view line) {
    // The flag is read once in 4096 lines, counted across presses. The throw leaves the press half
    // played, so the state is then no step's.
    if (Cancel && (++Rendered & 0xFFFu) == 0 && *Cancel)
        throw TStepsCancelled();
    // A line starting with AttrSet 0 sets the colour pair before it reads it.
    ColoursSet = ColoursSet || Renderer.State.AttrSet != 1;
    Renderer.RenderLine(line);
}

void TStepPlayer::ClearMessageArea() {
    TCellGrid& grid = Message.EditCells();
    // The limits keep the copies inside a smaller grid: with 60 columns, 60 cells a row are saved
    // and put back.
    const int rows = std::min(grid.Rows(), 2), columns = std::min(grid.Columns(), 80);
    if (Cleared.Valid && Message.Font == Cleared.Font && Message.Brush == Cleared.Brush &&
        grid.Fonts() == Cleared.Fonts) {
        for (int row = 0; row < rows; ++row)
            std::copy_n(Cleared.Rows.begin() + row * columns, columns, grid.Row(row));
        return;
    }
    ::ClearMessageArea(Message);
    // Two rows of 40 full-width blanks: the first 80 cells of rows 0 and 1.
    Cleared.Rows.clear();
    for (int row = 0; row < rows; ++row)
        Cleared.Rows.insert(Cleared.Rows.end(), grid.Row(row), grid.Row(row) + columns);
    Cleared.Font = Message.Font;
    Cleared.Brush = Message.Brush;
    // Taken after the blanks are drawn, so the list matches the grid the saved cells came from.
    Cleared.Fonts = grid.Fonts();
    Cleared.Valid = true;
}

TScreenState TStepPlayer::CaptureScreen() { return Shown().Screen; }
