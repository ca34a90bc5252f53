// The playback commands: Open and Restart with the opening screen, Step, Skip and Auto,
// over the viewer state. What they do to the world goes through TPlaybackView, so the
// same logic drives the main window, a recording in a test, or a benchmark.
#pragma once

#include "gui/StringList.h"

#include <cstdint>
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

  private:
    enum class TCommand { Step, Skip, Auto };
    bool BeginCommand(TCommand command);
    bool PlayLine(std::string_view line);
    void ShowTime(std::string_view line);
    void ShowOpening();

    TViewerState& State;
    TPlaybackView& View;
};
