// Drawing and playback without a window, and without Qt: a canvas that records its calls,
// the commands over their own viewer state with their effects on the world recorded one
// event a line, and a small driver for scripts of actions.
#pragma once

#include "base/Canvas.h"
#include "playback/Commands.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A canvas that draws nothing and records every call, also into a shared log when given.
class TRecordingCanvas : public TCanvas {
  public:
    explicit TRecordingCanvas(std::string name = "canvas", int width = 640, int height = 400,
                              std::vector<std::string>* shared = nullptr)
        : Name(std::move(name)), Width(width), Height(height), Shared(shared) {}
    TRect ClipRect() const override { return {0, 0, Width, Height}; }
    void FillRect(const TRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;

    // "text NAME X Y #fore #back HEX" and "fill NAME L T R B #brush", as in the trace.
    std::vector<std::string> Calls;
    std::string Name;
    int Width, Height;
    std::vector<std::string>* Shared;
};

// Every effect as one event: "reset", "render LINE" (the escape byte written as \e),
// "clear", "time CAPTION", "+step"/"-step" (and skip, auto, restart), "pause", "dialog".
class TRecordingView : public TPlaybackView {
  public:
    std::vector<std::string> Events;
    // Runs inside ProcessMessages, after its event.
    std::function<void()> OnPause;
    // The open dialog's answer; nothing cancels.
    std::optional<std::string> Answer;
    bool Buttons[4] = {false, false, false, false};
    std::string Caption = "TIME: 0";

    void ResetPanes() override;
    void RenderLine(std::string_view line) override;
    // Kept without an event: the commands clear it at every step.
    void ClearAttrSet() override { Render.AttrSet = 0; }
    void ClearMessageArea() override;
    void SetTimeCaption(const std::string& caption) override;
    void EnableButton(TPlaybackButton button, bool enabled) override;
    void ProcessMessages() override;
    std::optional<std::string> ChooseReplay() override;
    // No panes: a screen of nothing but the renderer's state, and "show" for a jump.
    TScreenState CaptureScreen() override {
        TScreenState screen;
        screen.Render = Render;
        return screen;
    }
    void ShowScreen(const TScreenState& screen) override;
    TRenderState Render;
    // A clock that moves only when waited on: "wait MS". DuringWait runs inside the
    // wait, as events would.
    std::function<void()> DuringWait;
    TClock::time_point Now() override { return Clock; }
    void WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) override;
    TClock::time_point Clock{};
};

// A line as the events write it: the escape byte as \e, other control bytes as \xNN.
std::string Printable(std::string_view line);

// The viewer state, the recording view and the commands over them.
struct TRecordedPlayback {
    TViewerState State;
    TRecordingView View;
    TPlayback Playback{State, View};

    // Runs a script of actions separated by blanks, as a user clicks them: "open=PATH",
    // "cancel" (the open dialog cancelled), "step", "skip", "auto", "restart", "stop"
    // (what Exit does to a running auto-play). A leading "^" starts the action inside
    // the previous one's next pause. An error a command raises is recorded as
    // "error MESSAGE", as the application's handler would show it.
    void Run(const std::string& script);

    // "line 29 finished 0 attr 0 auto 0 buttons 1111 time TIME: 0".
    std::string StateLine() const;
};
