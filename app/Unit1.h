// The main window: its fixed layout, the viewer state, the handlers of its menu and
// buttons, and the command sets of its context menu.
#pragma once

#include "export/Sharing.h"
#include "gui/CommandMenus.h"
#include "gui/Controls.h"
#include "gui/Dialogs.h"
#include "gui/Timer.h"
#include "navigation/Navigation.h"
#include "navigation/SeekStrip.h"
#include "navigation/Story.h"
#include "playback/Commands.h"
#include "screen/LineRenderer.h"

#include <memory>
#include <string>
#include <string_view>

class TForm1 : public TForm, public TViewerState, private TPlaybackView {
  public:
    TForm1();

    // Components, in creation order.
    TImage* Image1;   // map pane
    TLabel* Label1;   // time label
    TImage* Image2;   // HP legend
    TLabel* Label2;   // legend caption
    TImage* Image3;   // side pane
    TLabel* Label3;   // version label
    TImage* Image4;   // message pane
    TButton* Button1; // Step
    TButton* Button2; // Skip
    TButton* Button3; // Auto
    TButton* Button4; // Restart
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* R1;    // Open
    TMenuItem* Save1; // never enabled
    TMenuItem* N1;
    TMenuItem* Exit1;
    // File > Exit's key, for a driver that presses keys to know which one ends the program.
    static constexpr const char* ExitKey = "Ctrl+Q";
    TOpenDialog* OpenDialog1;

    // The cursor, the colour pair, SideColumn and AttrSet: they live as long as the form.
    TLineRenderer Renderer;
    // The viewer state's fields by their names; the records hold them.
    std::int32_t& LineIndex = Play.LineIndex;
    int& Finished = Play.Finished;
    int& AttrSet = Renderer.State.AttrSet;
    std::int32_t& SideColumn = Renderer.State.SideColumn;

    // The commands, over the viewer state above and this window.
    TPlayback Playback;

    // Shared helpers.
    void ResetScreen();
    void ClearMessageArea() override;
    void RenderLine(std::string_view line) override;
    void LoadSettings();

    // Event handlers: each a short forward to the command.
    void R1Click();
    void Exit1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    // File > Open with the file already chosen (a command line, a drop).
    void OpenFile(const std::string& path);

    // The window's commands, each with its menu entry, keys and rules. Without a form,
    // only what they are, for a driver that reads them before any window exists: none
    // of them may then be run.
    static TCommandList MakeCommands(TForm1* form);
    TCommandMenus& Commands() const { return *CommandSet; }

    // The list of keys, one command a line, its cells split by tabs: the command, its
    // keys, and for a playback button how it looks (F1).
    std::string KeyList() const;

    // The window at the factor, 1 to MaxZoom (one beyond them: the nearest), its View
    // entry checked; in full screen the window comes back first, to show it at once.
    void SetWindowZoom(int factor);
    void SetFullScreen(bool on);
    // The wheel over the panes or the strip: notches towards the user step on (as Step),
    // away go back (as Back).
    void Wheel(int notches);

    // The panes' context menu, which holds every command.
  private:
    TPopupMenu* PopupMenu1;

  public:
    TNavigation Navigation;
    TSharing Sharing;

    // The seek strip under the message pane, over the rows no component uses.
    TPaintBox* SeekStrip1;
    TSeekStrip Strip;

    // What happened in the replay: the match outlined, the lists, the marks, the loop.
    TStory Story;

  private:
    std::unique_ptr<TCommandMenus> CommandSet;
    // Runs a handler that does not come through the commands (a click on a button, a
    // file opened from outside): the entries then follow the state it leaves.
    void Followed(const std::function<void()>& handler);
    void KeysClick();
    // The folder the open dialog starts in came from the settings file.
    bool BaseDirGiven = false;

    // The window's side of playback.
    void ResetPanes() override;
    void ClearAttrSet() override;
    void SetTimeCaption(const std::string& caption) override;
    void EnableButton(TPlaybackButton button, bool enabled) override;
    void ProcessMessages() override;
    std::optional<std::string> ChooseReplay() override;
    TScreenState CaptureScreen() override;
    void ShowScreen(const TScreenState& screen) override;
    void StepsEnding() override;
    void StepsBegun() override;
    void WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) override;
    void AwaitSteps(const TAwait& await) override;
    void StepsProgressed() override;
    // Counts the steps a slice at a time while the window is idle, when no thread can.
    TTimer Counter{0};
};

extern TForm1* Form1;
