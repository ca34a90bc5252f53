#include "app/Unit1.h"

#include "app/Settings.h"
#include "desktop/FileDrop.h"
#include "gui/Application.h"
#include "screen/Panes.h"

TForm1* Form1 = nullptr;

namespace {
// The client area under the menu bar; the outer frame is 658 by 439.
constexpr int FormLeft = 195, FormTop = 105, FormWidth = 658, FormHeight = 439;
} // namespace

TForm1::TForm1()
    : Image1(Create<TImage>("Image1", 8, 1, 321, 320)), Label1(Create<TLabel>("Label1", 8, 328)),
      Image2(Create<TImage>("Image2", 64, 328, 161, 9)), Label2(Create<TLabel>("Label2", 64, 336)),
      Image3(Create<TImage>("Image3", 336, 0, 305, 337)),
      Label3(Create<TLabel>("Label3", 484, 340)), Image4(Create<TImage>("Image4", 8, 352, 633, 33)),
      Button1(Create<TButton>("Button1", 232, 328, 25, 25)),
      Button2(Create<TButton>("Button2", 256, 328, 25, 25)),
      Button3(Create<TButton>("Button3", 280, 328, 25, 25)),
      Button4(Create<TButton>("Button4", 304, 328, 25, 25)),
      MainMenu1(Create<TMainMenu>("MainMenu1")), File1(Create<TMenuItem>("File1", "ファイル(&F)")),
      R1(Create<TMenuItem>("R1", "開く(&O)")), Save1(Create<TMenuItem>("Save1", "保存(&S)")),
      N1(Create<TMenuItem>("N1", "-")), Exit1(Create<TMenuItem>("Exit1", "終了(&X)")),
      OpenDialog1(Create<TOpenDialog>("OpenDialog1")),
      Renderer(TPanes{*Image1->Canvas, *Image3->Canvas, *Image4->Canvas}), Playback(*this, *this),
      PopupMenu1(Create<TPopupMenu>("PopupMenu1")),
      Navigation(*this, Playback, {*Button1, *Button2, *Button3, *Button4, *Label1}, *PopupMenu1),
      N4(AddToContextMenu(Create<TMenuItem>("N4", "-"))),
      Keys1(AddToContextMenu(Create<TMenuItem>("Keys1", "キー一覧(&K)"))),
      Sharing(*this, Playback,
              {*Image1, *Image3, *Image4, *Label1, {Button1, Button2, Button3, Button4}},
              *PopupMenu1, BatchFileName) {
    SetCaption("Tallowmere");
    SetColor(clBtnFace);
    SetFontHeight("ＭＳ Ｐゴシック", 12);

    for (TButton* button : {Button1, Button2, Button3, Button4}) {
        button->SetFontSize("@ＭＳ ゴシック", 12);
        button->SetEnabled(false);
    }
    SetTabOrder({Button1, Button2, Button3, Button4});
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };

    for (TMenuItem* item : {R1, Save1, N1, Exit1})
        File1->Add(item);
    MainMenu1->Add(File1);
    SetMenu(MainMenu1);
    Save1->SetEnabled(false);
    R1->OnClick = [this] { R1Click(); };
    Exit1->OnClick = [this] { Exit1Click(); };
    AcceptDroppedFiles(*this, [this](const std::string& path) { OpenFile(path); });
    SetBounds(FormLeft, FormTop, FormWidth, FormHeight);

    OpenDialog1->Filter = "KDRXバッチファイル(*.bat)|*.bat";
    OpenDialog1->Options = {ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing};

    BatchFileName.clear();
    Lines = std::make_shared<TStringList>();
    ResetScreen();
    PaintLegend(*Image2->Canvas);
    Label2->SetCaption("HP Min--      50%          --Max");
    Label3->SetCaption("Tallowmere Ver0.50");
    Button1->SetCaption("▼");
    Button2->SetCaption("〓");
    Button3->SetCaption("■");
    Button4->SetCaption("▲");
    // Opening the file is the test that it exists: a separate test by name could pass a
    // file that another one replaced before the open.
    LoadSettings();

    Keys1->SetShortCut({"F1"});
    Keys1->OnClick = [this] { Keys1Click(); };
    for (TImage* pane : {Image1, Image2, Image3, Image4})
        pane->SetPopupMenu(PopupMenu1);
    R1->SetShortCut({"Ctrl+O"});
    Exit1->SetShortCut({"Ctrl+Q"});
}

TMenuItem* TForm1::AddToContextMenu(TMenuItem* item) {
    PopupMenu1->Add(item);
    return item;
}

namespace {

// A caption without its access key: "(&N)" at its end, or a bare "&".
std::string Plain(std::string caption) {
    const std::size_t amp = caption.find('&');
    if (amp == std::string::npos)
        return caption;
    if (amp > 0 && caption[amp - 1] == '(' && amp + 2 < caption.size() && caption[amp + 2] == ')')
        caption.erase(amp - 1, 4);
    else
        caption.erase(amp, 1);
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    return caption;
}

std::string KeysOf(const TMenuItem& item) {
    std::string keys;
    for (const std::string& key : item.ShortCutTexts())
        keys += (keys.empty() ? "" : ", ") + key;
    return keys;
}

} // namespace

std::string TForm1::KeyList() const {
    std::string list;
    auto line = [&list](const TMenuItem& item, const std::string& keys) {
        list += Plain(item.Caption()) + "\t" + keys + "\n";
    };
    for (int i = 0; i < PopupMenu1->Count(); ++i) {
        const TMenuItem& item = *PopupMenu1->Item(i);
        if (item.Count() > 0) {
            // A menu of its own, as its first and last entries: "0 … 9 (0 % … 90 %)".
            const TMenuItem& first = *item.Item(0);
            const TMenuItem& last = *item.Item(item.Count() - 1);
            line(item, KeysOf(first) + " … " + KeysOf(last) + " (" + Plain(first.Caption()) +
                           " … " + Plain(last.Caption()) + ")");
        } else if (item.Caption() != "-") {
            line(item, KeysOf(item));
        }
    }
    line(*R1, KeysOf(*R1));
    line(*Exit1, KeysOf(*Exit1));
    return list;
}

void TForm1::Keys1Click() { Application->ShowMessage(KeyList()); }

void TForm1::ResetScreen() { Playback.ResetScreen(); }

void TForm1::ResetPanes() { ::ResetPanes(*Image1->Canvas, *Image3->Canvas, *Image4->Canvas); }

void TForm1::ClearAttrSet() { AttrSet = 0; }

void TForm1::ClearMessageArea() { ::ClearMessageArea(*Image4->Canvas); }

void TForm1::RenderLine(std::string_view line) { Renderer.RenderLine(line); }

void TForm1::SetTimeCaption(const std::string& caption) { Label1->SetCaption(caption); }

void TForm1::EnableButton(TPlaybackButton button, bool enabled) {
    TButton* const buttons[] = {Button1, Button2, Button3, Button4};
    buttons[button]->SetEnabled(enabled);
}

void TForm1::ProcessMessages() { Application->ProcessMessages(); }

void TForm1::WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) {
    Application->ProcessMessagesUntil(deadline, stop);
}

namespace {

TPaneState PaneState(const TImage& image) {
    return {image.Cells(), image.Canvas->Font, image.Canvas->Brush};
}

void ShowPane(TImage& image, const TPaneState& pane) {
    image.ShowCells(pane.Cells);
    image.Canvas->Font = pane.Font;
    image.Canvas->Brush = pane.Brush;
}

} // namespace

TScreenState TForm1::CaptureScreen() {
    return {PaneState(*Image1), PaneState(*Image3), PaneState(*Image4), Renderer.State};
}

void TForm1::ShowScreen(const TScreenState& screen) {
    ShowPane(*Image1, screen.Map);
    ShowPane(*Image3, screen.Side);
    ShowPane(*Image4, screen.Message);
    Renderer.State = screen.Render;
}

std::optional<std::string> TForm1::ChooseReplay() {
    if (!OpenDialog1->Execute())
        return std::nullopt;
    return OpenDialog1->FileName;
}

void TForm1::LoadSettings() {
    // A settings file that cannot be read is passed over: the dialog keeps its default.
    if (std::optional<std::string> baseDir = ReadBaseDir(std::string("./") + SettingsFileName))
        OpenDialog1->InitialDir = *baseDir;
}

void TForm1::R1Click() { Playback.Open(); }

void TForm1::OpenFile(const std::string& path) { Playback.OpenFile(path); }

void TForm1::Button1Click() { Playback.Step(); }

void TForm1::Button2Click() { Playback.Skip(); }

void TForm1::Button3Click() { Playback.Auto(); }

void TForm1::Button4Click() { Playback.Restart(); }

// The program ends when its user closes the window: a running auto-play returns at its
// next pause instead of playing on unseen.
void TForm1::Exit1Click() {
    Playback.StopAutoPlay();
    Close();
}
