#include "app/Unit1.h"

#include "app/Settings.h"
#include "desktop/FileDrop.h"
#include "gui/Application.h"
#include "screen/Geometry.h"
#include "screen/Panes.h"

#include <filesystem>

TForm1* Form1 = nullptr;

namespace {
// The client area under the menu bar; the outer frame is 658 by 439.
constexpr int FormLeft = 195, FormTop = 105, FormWidth = 658, FormHeight = 439;
} // namespace

TForm1::TForm1()
    : Image1(Create<TImage>("Image1", 8, 1, MapPane.Width, MapPane.Height)),
      Label1(Create<TLabel>("Label1", 8, 328)),
      Image2(Create<TImage>("Image2", 64, 328, LegendWidth, LegendHeight)),
      Label2(Create<TLabel>("Label2", 64, 336)),
      Image3(Create<TImage>("Image3", 336, 0, SidePane.Width, SidePane.Height)),
      Label3(Create<TLabel>("Label3", 484, 340)),
      Image4(Create<TImage>("Image4", 8, 352, MessagePane.Width, MessagePane.Height)),
      Button1(Create<TButton>("Button1", 232, 328, 25, 25)),
      Button2(Create<TButton>("Button2", 256, 328, 25, 25)),
      Button3(Create<TButton>("Button3", 280, 328, 25, 25)),
      Button4(Create<TButton>("Button4", 304, 328, 25, 25)),
      MainMenu1(Create<TMainMenu>("MainMenu1")), File1(Create<TMenuItem>("File1", "ファイル(&F)")),
      R1(Create<TMenuItem>("R1", "開く(&O)")), Save1(Create<TMenuItem>("Save1", "保存(&S)")),
      N1(Create<TMenuItem>("N1", "-")), Exit1(Create<TMenuItem>("Exit1", "終了(&X)")),
      OpenDialog1(Create<TOpenDialog>("OpenDialog1")),
      Renderer(TPanes{*Image1->Canvas, *Image3->Canvas, *Image4->Canvas}), Playback(*this, *this),
      PopupMenu1(Create<TPopupMenu>("PopupMenu1")), Play1(Create<TMenuItem>("Play1", "再生(&P)")),
      Go1(Create<TMenuItem>("Go1", "移動(&G)")), View1(Create<TMenuItem>("View1", "表示(&V)")),
      Share1(Create<TMenuItem>("Share1", "共有(&S)")),
      Help1(Create<TMenuItem>("Help1", "ヘルプ(&H)")),
      Navigation(*this, Playback, {*Button1, *Button2, *Button3, *Button4, *Label1},
                 {*PopupMenu1, *Play1, *Go1}),
      N4(AddToContextMenu(Create<TMenuItem>("N4", "-"))),
      SeekBar1(AddToContextMenu(Create<TMenuItem>("SeekBar1", "シークバー(&Z)"))),
      FullScreen1(AddToContextMenu(Create<TMenuItem>("FullScreen1", "全画面(&Y)"))),
      Keys1(AddToContextMenu(Create<TMenuItem>("Keys1", "キー一覧(&K)"))), ZoomItems{},
      N7(Create<TMenuItem>("N7", "-")),
      Sharing(*this, Playback,
              {*Image1, *Image3, *Image4, *Label1, {Button1, Button2, Button3, Button4}},
              *PopupMenu1, *Share1, LoadedFileName),
      SeekStrip1(Create<TPaintBox>("SeekStrip1", 8, 385, 633, 8)),
      Strip(*SeekStrip1, Playback, *this, {*Image1, *Image3, *Image4}) {
    SetCaption("Tallowmere");
    SetColor(clBtnFace);
    for (TButton* button : {Button1, Button2, Button3, Button4})
        button->SetEnabled(false);
    for (TPlaybackButton button : {pbStep, pbSkip, pbAuto, pbRestart})
        Navigation.ButtonEnabled(button, false);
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

    OpenDialog1->Filter = "KDRXバッチファイル(*.bat)|*.bat";
    OpenDialog1->Options = {ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing};

    BatchFileName.clear();
    LoadedFileName.clear();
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
    for (TImage* pane : {Image1, Image2, Image3, Image4}) {
        pane->SetPopupMenu(PopupMenu1);
        pane->OnMouseWheel = [this](int notches) { Navigation.Wheel(notches); };
    }
    R1->SetShortCut({"Ctrl+O"});
    Exit1->SetShortCut({ExitKey});

    // The view: the seek strip, the zoom and full screen.
    SeekBar1->SetShortCut({"B"});
    SeekBar1->SetChecked(true);
    SeekBar1->OnClick = [this] { SeekBar1Click(); };
    SeekStrip1->SetPopupMenu(PopupMenu1);
    SeekStrip1->OnMouseWheel = [this](int notches) { Navigation.Wheel(notches); };
    View1->Add(SeekBar1);
    View1->Add(N7);
    for (int factor = 1; factor <= MaxZoom; ++factor) {
        TMenuItem*& item = ZoomItems[factor - 1];
        item =
            Create<TMenuItem>("Zoom" + std::to_string(factor),
                              "×" + std::to_string(factor) + "(&" + std::to_string(factor) + ")");
        item->SetShortCut({"Ctrl+" + std::to_string(factor)});
        item->OnClick = [this, factor] { SetWindowZoom(factor); };
        View1->Add(item);
    }
    TMenuItem::MakeChoice({ZoomItems, ZoomItems + MaxZoom});
    ZoomItems[0]->SetChecked(true);
    FullScreen1->SetShortCut({"F11"});
    FullScreen1->SetChecked(false);
    FullScreen1->OnClick = [this] { SetFullScreen(FullScreen1->Checked()); };
    OnFullScreenEnded = [this] { FullScreen1->SetChecked(false); };
    View1->Add(FullScreen1);
    Help1->Add(Keys1);
    // The fonts and the size come once the rest is built (the system's font
    // configuration is read beside it meanwhile); the size is taken under the File menu
    // alone, before the other menus join the bar.
    SetFontHeight("ＭＳ Ｐゴシック", 12);
    for (TButton* button : {Button1, Button2, Button3, Button4})
        button->SetFontSize("@ＭＳ ゴシック", 12);
    SetBounds(FormLeft, FormTop, FormWidth, FormHeight);
    for (TMenuItem* menu : {Play1, Go1, View1, Share1, Help1})
        MainMenu1->Add(menu);
}

void TForm1::SeekBar1Click() { Strip.SetShown(SeekBar1->Checked()); }

void TForm1::SetWindowZoom(int factor) {
    factor = std::clamp(factor, 1, MaxZoom);
    // Full screen would keep its own factor: a zoom chosen there ends it.
    if (FullScreen())
        SetFullScreen(false);
    SetZoom(factor);
    ZoomItems[factor - 1]->SetChecked(true);
}

void TForm1::SetFullScreen(bool on) {
    TForm::SetFullScreen(on);
    FullScreen1->SetChecked(on);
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
    auto row = [this, &list](const TMenuItem& item, const std::string& keys) {
        const std::string look = Navigation.ButtonLook(item);
        list += Plain(item.Caption()) + "\t" + keys + (look.empty() ? "" : "\t" + look) + "\n";
    };
    // Every entry with keys of the menus after File, in their order, then File's.
    std::function<void(const TMenuItem&)> add = [&](const TMenuItem& item) {
        if (item.Count() == 0) {
            if (item.Caption() != "-" && !item.ShortCutTexts().empty())
                row(item, KeysOf(item));
            return;
        }
        bool keyed = true;
        for (int i = 0; i < item.Count(); ++i)
            keyed = keyed && !item.Item(i)->ShortCutTexts().empty();
        if (!keyed) {
            for (int i = 0; i < item.Count(); ++i)
                add(*item.Item(i));
            return;
        }
        // A menu of its own, as its first and last entries: "0 … 9 (0 % … 90 %)".
        const TMenuItem& first = *item.Item(0);
        const TMenuItem& last = *item.Item(item.Count() - 1);
        row(item, KeysOf(first) + " … " + KeysOf(last) + " (" + Plain(first.Caption()) + " … " +
                      Plain(last.Caption()) + ")");
    };
    for (int i = 0; i < MainMenu1->Count(); ++i)
        if (MainMenu1->Item(i) != File1)
            for (int j = 0; j < MainMenu1->Item(i)->Count(); ++j)
                add(*MainMenu1->Item(i)->Item(j));
    // What no entry holds: the key out of full screen, and the wheel.
    list += "全画面から戻る\t" + LeaveFullScreenKey() + "\n";
    list += "1 ステップ進む / 戻る\tホイール (シークバーかペインの上で: 手前へ回すと進む, "
            "奥へ回すと戻る)\n";
    row(*R1, KeysOf(*R1));
    row(*Exit1, KeysOf(*Exit1));
    return list;
}

void TForm1::Keys1Click() { Application->ShowTable(KeyList()); }

void TForm1::ResetScreen() { Playback.ResetScreen(); }

void TForm1::ResetPanes() {
    ::ResetPanes(*Image1->Canvas, *Image3->Canvas, *Image4->Canvas);
    Strip.Changed();
}

void TForm1::ClearAttrSet() { AttrSet = 0; }

// Every command that moves on begins by blanking the message pane: the strip follows.
void TForm1::ClearMessageArea() {
    ::ClearMessageArea(*Image4->Canvas);
    Strip.Changed();
}

void TForm1::RenderLine(std::string_view line) { Renderer.RenderLine(line); }

void TForm1::SetTimeCaption(const std::string& caption) { Label1->SetCaption(caption); }

void TForm1::EnableButton(TPlaybackButton button, bool enabled) {
    TButton* const buttons[] = {Button1, Button2, Button3, Button4};
    buttons[button]->SetEnabled(enabled);
    Navigation.ButtonEnabled(button, enabled);
}

void TForm1::ProcessMessages() { Application->ProcessMessages(); }

void TForm1::WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) {
    Application->ProcessMessagesUntil(deadline, stop);
}

// A jump waits for the steps with the window alive: its keys, buttons and menus work.
void TForm1::AwaitSteps(const TAwait& await) {
    // Each look says what it waits for, so that the work wakes the loop when it comes.
    Application->ProcessMessagesUntil([&await] {
        await.Block(std::chrono::milliseconds(0));
        return await.Done();
    });
}

void TForm1::StepsProgressed() { Application->Wake(); }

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
    Strip.Changed();
}

// The strip shows the count going on, and so does its tooltip.
void TForm1::StepsBegun() { Strip.StepsBegun(); }

std::optional<std::string> TForm1::ChooseReplay() {
    if (!OpenDialog1->Execute())
        return std::nullopt;
    return OpenDialog1->FileName;
}

void TForm1::LoadSettings() {
    // A settings file that cannot be read is passed over: the dialog keeps its default.
    if (std::optional<std::string> baseDir = ReadBaseDir(std::string("./") + SettingsFileName)) {
        OpenDialog1->InitialDir = *baseDir;
        BaseDirGiven = true;
    }
}

void TForm1::R1Click() { Playback.Open(); }

void TForm1::OpenFile(const std::string& path) {
    // Without a folder from the settings, the open dialog then starts where this replay
    // lies, not where the program was started.
    if (!BaseDirGiven) {
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
        if (!failed)
            OpenDialog1->InitialDir = absolute.parent_path().string();
    }
    Playback.OpenFile(path);
}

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
