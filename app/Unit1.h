// The main window: its fixed layout, the viewer state and the commands.
#pragma once

#include "gui/Controls.h"
#include "gui/StringList.h"
#include "screen/LineRenderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TForm1 : public TForm {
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

    // Viewer state.
    std::string BatchFileName;
    std::int32_t LineIndex = 0;
    int Finished = 0;
    int AttrSet = 0;
    int AutoPlay = 0;
    std::int32_t SideColumn = 0;
    std::unique_ptr<TStringList> Lines;

    // The cursor and the colour pair; they live as long as the form.
    TLineRenderer Renderer;

    // Shared helpers.
    void ResetScreen();
    void ClearMessageArea();
    void RenderLine(std::string_view line);
    void LoadSettings();

    // Commands.
    void R1Click();
    void Exit1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void PlayOpening();

  private:
    void ShowOpening();
};

extern TForm1* Form1;
