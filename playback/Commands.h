// The playback commands: Open and Restart with the opening screen, Step, Skip and Auto,
// over the viewer state. What they do to the world goes through TPlaybackView, so the
// same logic drives the main window, a recording in a test, or a benchmark.
#pragma once

#include "gui/StringList.h"
#include "playback/Steps.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The four playback buttons, Button1 to Button4.
enum TPlaybackButton { pbStep, pbSkip, pbAuto, pbRestart };

// The commands' effects on the world.
class TPlaybackView {
  public:
    virtual ~TPlaybackView() = default;
    // The three text panes black, set to white text on black.
    virtual void ResetPanes() = 0;
    virtual void RenderLine(std::string_view line) = 0;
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
    // Auto's pace: the time, and handling events until then or until stop says so.
    using TClock = std::chrono::steady_clock;
    virtual TClock::time_point Now() { return TClock::now(); }
    virtual void WaitUntil(TClock::time_point, const std::function<bool()>&) {}
};

// The viewer state the commands work on; the main window carries it.
struct TViewerState {
    std::string BatchFileName;
    std::int32_t LineIndex = 0;
    int Finished = 0;
    int AttrSet = 0;
    int AutoPlay = 0;
    std::int32_t SideColumn = 0;
    // Shared, so that work on the loaded replay outside the commands (finding the steps)
    // keeps it while Open or Restart replace it.
    std::shared_ptr<TStringList> Lines = std::make_shared<TStringList>();
};

class TPlayback {
  public:
    TPlayback(TViewerState& state, TPlaybackView& view);

    // Panes black, the flags cleared, the time label "TIME: 0".
    void ResetScreen();
    // Renders from LineIndex up to the first pause line.
    void PlayOpening();

    void Open(); // File > Open
    // File > Open with the file already chosen (a command line, a drop).
    void OpenFile(const std::string& path);
    void Restart(); // ▲
    void Step();    // ▼
    void Skip();    // 〓
    void Auto();    // ■, a second press stops it
    // Ends a running auto-play at its next pause, as when the window goes away.
    void StopAutoPlay();

    // ---- going anywhere at once: each lands on a step, exactly as Open and that many
    // presses of Step show it; none does anything without steps or while Auto runs.
    void GoToStep(int step); // a step past the last goes to the last
    void Back();             // the step before the position
    void Forward(int steps); // from the step at or before the position
    void GoToLast();
    void GoToPercent(int percent);
    void GoToTime(long long value); // the first step whose time is the value or later
    void PreviousTime();            // the first step of the time shown before this one
    // The first step after the position (or the last before it) in which a line draws
    // the Shift-JIS text; false when there is none, and nothing moves.
    bool Find(const std::string& text, bool backwards = false);

    // Auto's pace in steps a second, 0 for as fast as the lines draw.
    static constexpr int Paces[] = {0, 60, 30, 10, 5, 2, 1};
    int PaceRate() const { return Paces[Pace]; }
    void Faster();
    void Slower();

    // Where the viewer stands among the steps.
    struct TPosition {
        int Step = -1;      // the step shown, or the last one before the position; -1: none
        bool Exact = false; // the screen is exactly that step's
        int Last = -1;      // the last step
    };
    TPosition Position();
    bool CanJump() const;
    TSteps& Steps() { return StepList; }

  private:
    enum class TCommand { Step, Skip, Auto };
    bool BeginCommand(TCommand command);
    bool PlayLine(std::string_view line);
    void ShowTime(std::string_view line);
    void ShowOpening();

    void BeginSteps();
    void Show(int step);
    int CurrentStep();
    int Found(const std::string& text, int from, bool backwards);
    bool WaitForPace(TPlaybackView::TClock::time_point stepStart);

    TViewerState& State;
    TPlaybackView& View;
    TSteps StepList;
    // The step shown when Exact; otherwise the position is told by LineIndex.
    int ShownStep = -1;
    bool Exact = false;
    int AutoDepth = 0; // Auto commands running, one inside another
    // The time line whose text the label shows; -1 for "TIME: 0".
    std::int32_t ShownTimeLine = -1;
    int Pace = 0;
};
