// A viewer of its own, on panes that keep only their cells: the Step presses played on
// it are the real ones, the same commands over the same kind of state, drawing nothing.
#pragma once

#include "base/CellCanvas.h"
#include "playback/Replay.h"
#include "playback/View.h"
#include "playback/Walk.h"
#include "screen/LineRenderer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// No colour a pane is drawn in: a pane colour a piece has not set yet.
constexpr TColor UnknownColor = 0xFFFFFFFF;
// A cell no draw makes (its colours are no colour): one a piece has not drawn.
TCell UnknownCell();

// Thrown through a press whose player was told to stop.
struct TStepsCancelled {};

// Starts showing the state given; safe on any thread. Given panes (a bit each, TPane's
// order), it draws on those alone and the others keep the cells they showed: for a reader
// of some rows, which needs none of the others' cells.
class TStepPlayer : private TPlaybackView {
  public:
    TStepPlayer(const TStepState& state, std::shared_ptr<const TStringList> lines,
                unsigned panes = 7);
    ~TStepPlayer() override;
    TStepPlayer(const TStepPlayer&) = delete;
    TStepPlayer& operator=(const TStepPlayer&) = delete;

    void Show(const TStepState& state);
    TStepState Shown() const;
    // One press of Step, as on the window; raises the index error as it would. With a
    // flag to watch, a press through a very long step stops early once it is set.
    void Step();
    const std::atomic<bool>* Cancel = nullptr;
    // Kinds of lines found before, read in place of the lines they hold; null: none.
    void UseKinds(const TLineKinds* kinds) { Walk.Kinds = kinds; }

    // ---- for a piece of the replay played before the state it starts from is known
    // The line the player stands on.
    std::int32_t Line() const { return State.Play.LineIndex; }
    // Takes the state shown as not known: every cell, and the colours of the map and
    // side panes; with all, the cursor, SideColumn and the colour pair too. From here on
    // the panes hold only what is drawn.
    void Forget(bool all);
    // Whether the cursor and SideColumn, and the colour pair, are known again.
    bool CursorKnown() const { return !Renderer.Unplaced; }
    bool ColoursKnown() const { return ColoursSet; }
    // Texts drawn at a cursor not known: what they drew is not known either.
    std::uint64_t UnplacedReads() const { return Renderer.UnplacedReads; }

    // ---- for what reads rows back step by step, without taking the whole state
    const TCellGrid& Cells(TPane pane) const {
        return (pane == TPane::Map ? Map : pane == TPane::Side ? Side : Message).Cells();
    }
    // What texts drew on the pane since the last call: its rows, and how far. The
    // message rows are blanked at every step, drawn on or not.
    TLineRenderer::TDrawn TakeDrawn(TPane pane) {
        return std::exchange(Renderer.Drawn[static_cast<int>(pane)], TLineRenderer::TDrawn{});
    }

  private:
    void ResetPanes() override {}
    void RenderLine(std::string_view line) override;
    void ClearAttrSet() override { Renderer.State.AttrSet = 0; }
    void ClearMessageArea() override;
    void SetTimeCaption(const std::string&) override {}
    void EnableButton(TPlaybackButton, bool) override {}
    void ProcessMessages() override {}
    std::optional<std::string> ChooseReplay() override { return std::nullopt; }
    TScreenState CaptureScreen() override;
    void ShowScreen(const TScreenState&) override {}

    TViewerState State;
    TCellCanvas Map, Side, Message;
    // Where the panes not drawn on are drawn.
    struct TNoCanvas : TCanvas {
        TRect ClipRect() const override { return {0, 0, 0, 0}; }
        void FillRect(const TRect&) override {}
        void TextOut(int, int, std::string_view) override {}
    } None;
    TLineRenderer Renderer;
    TLineWalk Walk;
    unsigned Rendered = 0;
    bool ColoursSet = true;
    // The caption of the time line last asked for: the walk leaves captions to Shown().
    mutable std::int32_t CaptionLine = -1;
    mutable std::string Caption = ZeroTimeText;
    // The message area as the last ClearMessageArea left it, with the colours and font
    // it was drawn in: put back whole while they hold (a step of a replay of tiny steps
    // costs little more than that).
    struct TCleared {
        bool Valid = false;
        TFont Font;
        TBrush Brush;
        std::vector<TCell> Rows;
        std::vector<TCellFont> Fonts;
    } Cleared;
};
