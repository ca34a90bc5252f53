// The playback commands: Open and Restart with the opening screen, Step, Skip and Auto,
// over the viewer state. What they do to the world goes through TPlaybackView, so the
// same logic drives the main window, a recording in a test, or a benchmark.
#pragma once

#include "playback/Matches.h"
#include "playback/Steps.h"
#include "playback/View.h"
#include "playback/Walk.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TPlayback {
  public:
    TPlayback(TViewerState& state, TPlaybackView& view);

    // Panes black, the flags cleared, the time label at ZeroTimeText.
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
    // presses of Step show it; none does anything without steps. While Auto plays, a
    // jump lands on its step and Auto goes on from there at its pace. A step the
    // background work has not reached yet is waited for, the view handling events
    // meanwhile: a command that comes during the wait replaces the jump.
    void GoToStep(long long step); // a step past the last goes to the last
    void Back();                   // the step before the position
    void Forward(int steps);       // from the step at or before the position
    void Backward(int steps);      // the first step back is Back's
    void GoToLast();
    void GoToPercent(int percent);
    void GoToTime(long long value); // the first step whose time is the value or later
    void PreviousTime();            // the first step of the time shown before this one
    // The first step after the position (or the last before it) in which a line draws
    // the Shift-JIS text; false when there is none, and nothing moves.
    bool Find(const std::string& text, bool backwards = false);
    // The same for any pattern (a regular expression among them).
    bool Find(const TSearchPattern& pattern, bool backwards = false);
    // The same from a match found before: the next match after it (backwards, the last
    // before it), a step's further matches in turn.
    bool FindAfter(const TSearchPattern& pattern, const TMatch& from, bool backwards = false);
    // The match the last find landed on (its first, or backwards its last, in the step);
    // none after a find that did not land. CommandCount tells whether one came since.
    const std::optional<TMatch>& LandedMatch() const { return FoundMatch; }
    // How the last search ended: a regular expression given up on is TimedOut.
    TScanEnd LastSearch() const { return LastScan; }
    // The first step from the first on (backwards, the last from the last) that draws
    // the text, searched once and shown only when asked: the replay it was found in
    // goes with it, so that one opened meanwhile is not moved in.
    struct TFoundStep {
        std::shared_ptr<const TStringList> Lines;
        int Step = -1;
        TMatch Match{};
        explicit operator bool() const { return Step >= 0; }
    };
    TFoundStep FindFromEnd(const std::string& text, bool backwards);
    TFoundStep FindFromEnd(const TSearchPattern& pattern, bool backwards);
    bool ShowFound(const TFoundStep& found);

    // Auto's pace in steps a second, 0 for as fast as the lines draw.
    static constexpr int Paces[] = {0, 60, 30, 10, 5, 2, 1};
    static constexpr int PaceCount = static_cast<int>(sizeof Paces / sizeof Paces[0]);
    int PaceRate() const { return Paces[Pace]; }
    int PaceIndex() const { return Pace; }
    void SetPace(int index);
    void Faster();
    void Slower();

    // Where the viewer stands among the steps.
    struct TPosition {
        int Step = -1;      // the step shown, or the last one before the position; -1: none
        bool Exact = false; // the screen is exactly that step's
        int Last = -1;      // the last step
    };
    // Without wait, nothing (Step -1) while the steps are still being counted.
    TPosition Position(bool wait = true);
    bool CanJump() const;
    // Moves with every command that moves the viewer: what was shown for one command
    // (the mark of a find) goes once it moved on.
    unsigned CommandCount() const { return Commands; }
    // True while an Auto command runs (also during its last step after a second press).
    bool AutoRunning() const { return AutoDepth > 0; }
    TSteps& Steps() { return StepList; }

  private:
    void ShowOpening();

    void BeginSteps();
    // Throws the memory error when the steps' work ran out of memory, even with less.
    void CheckSteps() const;
    // A jump's command number, or none when a jump cannot be made; with index, once the
    // steps' index is found (none when another command came meanwhile).
    std::optional<unsigned> BeginJump(bool index = false);
    // Waits, handling events, for the steps' index (step < 0) or until the step can be
    // shown at once; false when another command came meanwhile. Command 0 waits for
    // nothing here: the steps' own queries then wait without events.
    bool Await(unsigned command, int step);
    void Show(unsigned command, int step);
    // Where the viewer stands: on a step when it shows exactly that step, or past the
    // step before the position. Nothing when another command came during a wait.
    struct TPlace {
        int Step;
        bool OnStep;
    };
    std::optional<TPlace> Where(unsigned command);
    bool Shows(int step);
    bool FindFrom(const TSearchPattern& pattern, const TMatch* from, bool backwards);
    std::optional<TMatch> Found(const TSearchPattern& pattern, int from, bool backwards);
    std::optional<TMatch> Found(const TSearchPattern& pattern, std::int32_t line,
                                std::uint32_t offset, bool backwards);
    std::optional<TMatch> FoundMatch;
    TScanEnd LastScan = TScanEnd::Done;
    // How a wait at Auto's pace ended.
    enum class TPaceWait { Done, Stopped, Seeked };
    TPaceWait WaitForPace(TPlaybackView::TClock::time_point stepStart);

    TViewerState& State;
    TPlaybackView& View;
    TLineWalk Walk;
    TSteps StepList;
    // Counts the commands that move the viewer: a jump waiting for the steps gives up
    // when the count moved on.
    unsigned Commands = 0;
    // The step shown when Exact; otherwise the position is told by LineIndex.
    int ShownStep = -1;
    bool Exact = false;
    int AutoDepth = 0; // Auto commands running, one inside another
    int Pace = 0;
    // Jumps made while Auto played, and when the last one landed: Auto goes on from its
    // step, which shows for a whole step's time at the pace.
    int Seeks = 0;
    TPlaybackView::TClock::time_point SeekTime{};
};
