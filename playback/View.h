// The viewer as the playback commands see it: the state they work on, what a step
// shows, and TPlaybackView, their effects on the world.
#pragma once

#include "base/Canvas.h"
#include "base/Cells.h"
#include "base/StringList.h"
#include "playback/Replay.h"
#include "screen/LineRenderer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What a pane holds: its cells and the drawing state its canvas keeps between calls.
struct TPaneState {
    TCellGrid Cells;
    TFont Font;
    TBrush Brush;
    friend bool operator==(const TPaneState& a, const TPaneState& b) {
        return a.Cells == b.Cells && a.Font == b.Font && a.Brush == b.Brush;
    }
};

// What the three text panes and the renderer hold.
struct TScreenState {
    TPaneState Map, Side, Message;
    TRenderState Render;
    friend bool operator==(const TScreenState& a, const TScreenState& b) {
        return a.Render == b.Render && a.Map == b.Map && a.Side == b.Side && a.Message == b.Message;
    }
};

// Where playback stands in the replay: one record, copied whole by a jump and by a
// step's snapshot.
struct TPlayState {
    std::int32_t LineIndex = 0;
    // 1 once the end line was met.
    int Finished = 0;
    // The time line whose text the label shows; -1 for none yet (ZeroTimeText).
    std::int32_t TimeLine = -1;
    std::string TimeCaption = ZeroTimeText; // UTF-8
};

// A step as the viewer shows it; AutoPlay is 0 and the four buttons are on at every step.
struct TStepState {
    TScreenState Screen;
    TPlayState Play;
};

// The four playback buttons, Button1 to Button4.
enum TPlaybackButton { pbStep, pbSkip, pbAuto, pbRestart };

// The commands' effects on the world.
class TPlaybackView {
  public:
    virtual ~TPlaybackView() = default;
    // The three text panes black, set to white text on black.
    virtual void ResetPanes() = 0;
    virtual void RenderLine(std::string_view line) = 0;
    // AttrSet := 0: the next line starts in white on black.
    virtual void ClearAttrSet() = 0;
    virtual void ClearMessageArea() = 0;
    // The time label's caption, UTF-8.
    virtual void SetTimeCaption(const std::string& caption) = 0;
    virtual void EnableButton(TPlaybackButton button, bool enabled) = 0;
    // Lets the window handle every pending event; commands may run inside.
    virtual void ProcessMessages() = 0;
    // The open dialog: the chosen path, or nothing when the user cancels.
    virtual std::optional<std::string> ChooseReplay() = 0;
    // What the panes and the renderer hold, and showing that again (a step jumped to).
    virtual TScreenState CaptureScreen() = 0;
    virtual void ShowScreen(const TScreenState& screen) = 0;
    // The steps found so far are about to go (another replay, or none): whatever still
    // reads them on a thread of its own stops first.
    virtual void StepsEnding() {}
    // The steps of the replay just opened are being found from now on.
    virtual void StepsBegun() {}
    // Auto's pace: the time, and handling events until then or until stop says so.
    using TClock = std::chrono::steady_clock;
    virtual TClock::time_point Now() { return TClock::now(); }
    virtual void WaitUntil(TClock::time_point, const std::function<bool()>&) {}

    // What a jump waits for while the steps are found in the background.
    struct TAwait {
        // True once it came, or once waiting has no point (another command came).
        std::function<bool()> Done;
        // Blocks until it may have come, at most the time given; for a view without events.
        // With no time it only says what is waited for, so that StepsProgressed is called
        // when it comes.
        std::function<void(std::chrono::milliseconds)> Block;
        // The step the jump goes to, once known; -1 while it waits for the steps' index.
        int Step = -1;
    };
    // Waits until Done, handling events meanwhile: any command may run inside, as in
    // Auto's pauses (one that replaces the waiting jump makes Done true). A view without
    // events to handle blocks.
    virtual void AwaitSteps(const TAwait& await) {
        while (!await.Done())
            await.Block(std::chrono::milliseconds(20));
    }
    // From the steps' own threads, when what a wait waits for may have come: a view that
    // handles events wakes its loop to look again, and does nothing else here.
    virtual void StepsProgressed() {}
};

// The viewer state the commands work on; the main window carries it.
struct TViewerState {
    std::string BatchFileName;
    // The replay whose lines were last read whole, so the one whose steps are shown: a
    // failed Open changes BatchFileName first and leaves this, which names what is shared.
    std::string LoadedFileName;
    TPlayState Play;
    int AutoPlay = 0;
    // Shared, so that work on the loaded replay outside the commands (finding the steps)
    // keeps it while Open or Restart replace it.
    std::shared_ptr<TStringList> Lines = std::make_shared<TStringList>();
};
