// The main window: its fixed layout, the viewer state and the commands.
#pragma once

#include "gui/Controls.h"
#include "gui/Dialogs.h"
#include "playback/Commands.h"
#include "screen/LineRenderer.h"

#include <string>
#include <string_view>

class TSaveDialog;
class TExportDialog;
struct TExportChoice;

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
    TOpenDialog* OpenDialog1;
    // The panes' context menu: every command with its keys.
    TPopupMenu* PopupMenu1;
    TMenuItem* Step1;
    TMenuItem* Back1;
    TMenuItem* Skip1;
    TMenuItem* PreviousTime1;
    TMenuItem* Forward10;
    TMenuItem* Back10;
    TMenuItem* First1;
    TMenuItem* Last1;
    TMenuItem* Position1; // 0 % to 90 %
    TMenuItem* Percent[10];
    TMenuItem* GoTo1;
    TMenuItem* N2;
    TMenuItem* Find1;
    TMenuItem* FindNext1;
    TMenuItem* FindPrevious1;
    TMenuItem* N3;
    TMenuItem* Auto1;
    TMenuItem* Faster1;
    TMenuItem* Slower1;
    TMenuItem* Restart1;
    TMenuItem* N4;
    TMenuItem* Keys1;
    TGoToDialog* GoToDialog1;
    // Sharing what the window shows: the screen as text, the client area as a picture,
    // an animated GIF of steps.
    TMenuItem* N5;
    TMenuItem* CopyText1;
    TMenuItem* CopyPicture1;
    TMenuItem* SavePicture1;
    TMenuItem* ExportGif1;
    TSaveDialog* SaveDialog1;
    TExportDialog* ExportDialog1;

    // The cursor and the colour pair; they live as long as the form.
    TLineRenderer Renderer;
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
    // File > Open with the file already chosen.
    void OpenFile(const std::string& path);

    // Going anywhere at once, and the rest of the context menu.
    void GoTo1Click();
    void Find1Click();
    void FindNext1Click();
    void FindPrevious1Click();
    void Keys1Click();
    // Find with the text given (UTF-8), as the dialog would: notes for text Shift-JIS
    // cannot hold and for text not found.
    void FindText(const std::string& text, bool backwards = false);
    // The list of keys, one command a line.
    std::string KeyList() const;

    void CopyText1Click();
    void CopyPicture1Click();
    void SavePicture1Click();
    void ExportGif1Click();
    // The screen as the PC-98 showed it, as text (what Ctrl+C copies).
    std::string ScreenText();
    // Writes the steps chosen as a GIF to the path, as the export command does after its
    // dialogs; false when the user cancelled. Throws when the file cannot be written.
    bool ExportGif(const TExportChoice& choice, const std::string& path);

  private:
    void CreateCommands();
    void CreateExportCommands();
    // The folder of the last file saved, where the next save dialog starts.
    std::string LastSaveDir;
    bool Exporting = false;
    // The search text of the last Find, for the next and the previous.
    std::string LastFind;

    // The window's side of playback.
    void ResetPanes() override;
    void SetTimeCaption(const std::string& caption) override;
    void EnableButton(TPlaybackButton button, bool enabled) override;
    void ProcessMessages() override;
    std::optional<std::string> ChooseReplay() override;
    TScreenState CaptureScreen() override;
    void ShowScreen(const TScreenState& screen) override;
    void WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) override;
};

extern TForm1* Form1;
