#include "app/Unit1.h"

#include "app/Settings.h"
#include "desktop/FileDrop.h"
#include "gui/Application.h"
#include "screen/Geometry.h"
#include "screen/Panes.h"

#include <algorithm>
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
      PopupMenu1(Create<TPopupMenu>("PopupMenu1")),
      Navigation(*this, Playback, {*Button1, *Button2, *Button3, *Button4, *Label1}),
      Sharing(*this, Playback,
              {*Image1, *Image3, *Image4, *Label1, {Button1, Button2, Button3, Button4}},
              LoadedFileName),
      SeekStrip1(Create<TPaintBox>("SeekStrip1", 8, 385, 633, 8)),
      Strip(*SeekStrip1, Playback, *this, {*Image1, *Image3, *Image4}),
      Story({*this, Playback, *this, *Image1, *Image3, *Image4}) {
    Counter.OnTimer = [this] {
        // A slice short enough that keys and paints between slices feel at once.
        if (!Playback.Steps().WorkSlice(std::chrono::milliseconds(4)))
            Counter.SetEnabled(false);
    };
    Navigation.OnSearched = [this](const std::string& text, bool regex) {
        Story.Searched(text, regex);
    };
    Navigation.OnUnsearchable = [this](const std::string& why) { Story.Unsearchable(why); };
    Navigation.OnLanded = [this](const TMatch& match) { Story.Landed(match); };
    Navigation.AlongList = [this](const std::string& text, bool regex, bool backwards,
                                  std::optional<TMatch>& from) {
        return Story.FindAlong(text, regex, backwards, from);
    };
    Strip.Decorate = [this](TStripState& look, int width) { Story.AddToStrip(look, width); };
    Story.OnChanged = [this] { Strip.Changed(); };
    Sharing.HasChapters = [this] { return Story.WatchRow() > 0; };
    Sharing.Chapters = [this]() -> const TTextLog& { return Story.SettledChapters(); };
    SetCaption("Tallowmere");
    SetColor(clBtnFace);
    for (TButton* button : {Button1, Button2, Button3, Button4})
        button->SetEnabled(false);
    SetTabOrder({Button1, Button2, Button3, Button4});
    Button1->OnClick = [this] { Followed([this] { Button1Click(); }); };
    Button2->OnClick = [this] { Followed([this] { Button2Click(); }); };
    Button3->OnClick = [this] { Followed([this] { Button3Click(); }); };
    Button4->OnClick = [this] { Followed([this] { Button4Click(); }); };

    for (TMenuItem* item : {R1, Save1, N1, Exit1})
        File1->Add(item);
    MainMenu1->Add(File1);
    SetMenu(MainMenu1);
    Save1->SetEnabled(false);
    // Open and Exit are commands as well: their entry is File's, the others' are made.
    CommandSet = std::make_unique<TCommandMenus>(
        *this, MakeCommands(this), std::vector<TMenuItem*>{File1, R1, Exit1}, *PopupMenu1);
    // The panel's own keys aside, the window's work there too: F3 after a click on a match.
    CommandSet->KeysIn(Story.Panel());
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

    for (TImage* pane : {Image1, Image2, Image3, Image4}) {
        pane->SetPopupMenu(PopupMenu1);
        pane->OnMouseWheel = [this](int notches) { Wheel(notches); };
        pane->OnDoubleClick = [this] { CommandSet->Run("fullscreen"); };
    }
    // What a screen reader says of each control: the buttons by what they do, not by
    // their glyphs.
    const std::pair<TControl*, std::pair<const char*, const char*>> accessible[] = {
        {Image1, {"マップ", "マップの画面"}},
        {Label1, {"時間", "時間の表示"}},
        {Image2, {"HP の凡例", "HP の色の凡例"}},
        {Label2, {"HP の凡例の説明", "HP の色の凡例の説明"}},
        {Image3, {"サイド", "サイドの画面"}},
        {Label3, {"版", "プログラムの版"}},
        {Image4, {"メッセージ", "メッセージの 2 行"}},
        {Button1, {"進む", "次の PAUSE まで進む"}},
        {Button2, {"次の時間へ", "次に時間が変わるまで進む"}},
        {Button3, {"自動再生", "自動再生を始める、または止める"}},
        {Button4, {"最初から", "ファイルを読み直して最初の画面に戻る"}},
        {SeekStrip1, {"シークバー", "クリックかドラッグでそのステップへ移動"}},
    };
    for (const auto& [control, texts] : accessible)
        control->SetAccessible(texts.first, texts.second);
    // Each pane reads as copy-as-text gives its rows.
    const std::pair<TImage*, const TPaneGeometry*> panes[] = {
        {Image1, &MapPane}, {Image3, &SidePane}, {Image4, &MessagePane}};
    for (const auto& [pane, geometry] : panes)
        pane->SetAccessibleText(
            [this, geometry = geometry] { return PaneText(Sharing.TextScreen(), *geometry); });
    // The messages are news: a screen reader says each new one.
    Image4->TellTextChanges();
    SeekStrip1->SetPopupMenu(PopupMenu1);
    // Over the side pane, the context menu offers to make its row's changes chapters.
    for (TControl* control : std::vector<TControl*>{Image1, Image2, Image3, Image4, SeekStrip1})
        control->OnPopup = [this, control](const TPointer& at) {
            Story.PointAt(control == Image3 ? at.Y : -1);
            CommandSet->Refresh();
        };
    SeekStrip1->OnMouseWheel = [this](int notches) { Wheel(notches); };
    OnFullScreenEnded = [this] { CommandSet->Refresh(); };
    OnScreenChanged = [this] { CommandSet->Refresh(); };
    // However the window closes, a jump waiting for the steps and Auto end with it: the
    // event loop returns and the program ends at once instead of when the count gets there.
    OnClose = [this] { Playback.StopAutoPlay(); };
    // The fonts and the size come once the rest is built (the system's font
    // configuration is read beside it meanwhile); the size is taken under the File menu
    // alone, before the other menus join the bar.
    SetFontHeight("ＭＳ Ｐゴシック", 12);
    for (TButton* button : {Button1, Button2, Button3, Button4})
        button->SetFontSize("@ＭＳ ゴシック", 12);
    SetBounds(FormLeft, FormTop, FormWidth, FormHeight);
    for (TMenuItem* menu : CommandSet->Headers())
        MainMenu1->Add(menu);
}

TCommandList TForm1::MakeCommands(TForm1* form) {
    TCommandList list;
    auto append = [&list](TCommandList more) {
        for (TCommand& command : more)
            list.push_back(std::move(command));
    };
    // File's entries are the form's own; the context menu holds them first and last.
    AddCommand(list, "", "File1", "", "ファイル(&F)");
    AddCommand(list, "open", "R1", "File1", "開く(&O)", {"Ctrl+O"},
               Does([form] { form->R1Click(); }))
        .Argument = TArgumentKind::Answer;
    append(TNavigation::Commands(form ? &form->Navigation : nullptr));

    // The view: the seek strip, the zoom and full screen.
    AddCommand(list, "", "View1", "", "表示(&V)");
    AddCommand(list, "seekbar", "SeekBar1", "View1", "シークバー(&Z)", {"B"},
               Does([form] { form->Strip.SetShown(!form->Strip.Shown()); }))
        .Checked = [form] { return form->Strip.Shown(); };
    for (int factor = 1; factor <= MaxZoom; ++factor) {
        const std::string n = std::to_string(factor);
        TCommand& zoom = AddCommand(list, "zoom" + n, "Zoom" + n, "View1", "×" + n + "(&" + n + ")",
                                    std::vector<std::string>{"Ctrl+" + n},
                                    Does([form, factor] { form->SetWindowZoom(factor); }));
        zoom.LineBefore = factor == 1;
        zoom.Choice = "zoom";
        zoom.Checked = [form, factor] { return form->Zoom() == factor; };
        zoom.Family = "zoom";
        zoom.Value = n;
        // Only the factors at which the whole window fits the screen it is on.
        zoom.Enabled = [form, factor] { return form->FitsScreen(factor); };
        zoom.LiveHint = [form, factor, n] {
            return form->FitsScreen(factor) ? std::string()
                                            : "×" + n + " の窓はこの画面に収まりません";
        };
    }
    AddCommand(list, "fullscreen", "FullScreen1", "View1", "全画面(&Y)", {"F11", "F"},
               Does([form] { form->SetFullScreen(!form->FullScreen()); }))
        .Checked = [form] { return form->FullScreen(); };
    append(TStory::Commands(form ? &form->Story : nullptr));

    append(TSharing::Commands(form ? &form->Sharing : nullptr));
    AddCommand(list, "", "Help1", "", "ヘルプ(&H)");
    AddCommand(list, "keys", "Keys1", "Help1", "キー一覧(&K)", {"F1"},
               Does([form] { form->KeysClick(); }));
    AddCommand(list, "exit", "Exit1", "File1", "終了(&X)", {ExitKey},
               Does([form] { form->Exit1Click(); }));
    return list;
}

void TForm1::Followed(const std::function<void()>& handler) {
    if (CommandSet)
        CommandSet->Follow(handler);
    else
        handler();
}

void TForm1::Wheel(int notches) {
    for (; notches > 0; --notches)
        CommandSet->Run("step");
    for (; notches < 0; ++notches)
        CommandSet->Run("back");
}

void TForm1::SetWindowZoom(int factor) {
    factor = std::clamp(factor, 1, MaxZoom);
    // Full screen would keep its own factor: a zoom chosen there ends it.
    Followed([this, factor] {
        if (FullScreen())
            TForm::SetFullScreen(false);
        SetZoom(factor);
    });
}

void TForm1::SetFullScreen(bool on) {
    Followed([this, on] { TForm::SetFullScreen(on); });
}

std::string TForm1::KeyList() const {
    const auto file = [](const TCommand& command) { return command.Menu == "File1"; };
    // Every entry with keys of the menus after File, in their order, then File's.
    std::string list =
        CommandSet->KeyRows([&file](const TCommand& command) { return !file(command); });
    // What no entry holds: the key out of full screen, and the wheel.
    list += "全画面から戻る\t" + LeaveFullScreenKey() + "\n";
    list += "1 ステップ進む / 戻る\tホイール (シークバーかペインの上で: 手前へ回すと進む, "
            "奥へ回すと戻る)\n";
    return list + CommandSet->KeyRows(file);
}

void TForm1::KeysClick() { Application->ShowTable(KeyList()); }

void TForm1::ResetScreen() { Playback.ResetScreen(); }

void TForm1::ResetPanes() {
    ::ResetPanes(*Image1->Canvas, *Image3->Canvas, *Image4->Canvas);
    Strip.Changed();
    Label1->RefreshHint();
    Story.ScreenChanged();
}

void TForm1::ClearAttrSet() { AttrSet = 0; }

// Every command that moves on begins by blanking the message pane: the strip follows.
void TForm1::ClearMessageArea() {
    ::ClearMessageArea(*Image4->Canvas);
    Strip.Changed();
    Label1->RefreshHint();
    Story.ScreenChanged();
}

void TForm1::RenderLine(std::string_view line) { Renderer.RenderLine(line); }

void TForm1::SetTimeCaption(const std::string& caption) {
    Label1->SetCaption(caption);
    Label1->RefreshHint();
}

void TForm1::EnableButton(TPlaybackButton button, bool enabled) {
    TButton* const buttons[] = {Button1, Button2, Button3, Button4};
    buttons[button]->SetEnabled(enabled);
    // A playback entry is off while its button is.
    if (CommandSet)
        CommandSet->Refresh();
}

void TForm1::ProcessMessages() {
    Application->ProcessMessages();
    // At a pause of Auto: the A-B loop goes back to A once B was shown.
    Story.AtPause();
}

void TForm1::WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) {
    Application->ProcessMessagesUntil(deadline, stop);
}

namespace {

// How far the count of the steps has got, as a waiting jump tells it.
std::string CountingLine(TSteps& steps) {
    const int last = steps.IndexReady() ? steps.Last() : -1;
    const int percent = last < 0    ? 0
                        : last == 0 ? 100
                                    : std::clamp(int(100LL * steps.Reachable() / last), 0, 100);
    return "ステップを数えています… " + std::to_string(percent) + " %";
}

} // namespace

// A jump waits for the steps with the window alive: its keys, buttons and menus work.
void TForm1::AwaitSteps(const TAwait& await) {
    // A wait for the steps' count shows: the user sees the click was taken.
    const TBusyCursor busy;
    // The strip marks where the jump goes, and a line over it tells how far the count has
    // got, until the jump lands or is replaced.
    struct TTargetShown {
        TForm1& Form;
        ~TTargetShown() {
            Form.Strip.SetTarget(-1);
            Form.HideStatus();
        }
    } const shown{*this};
    Strip.SetTarget(await.Step);
    std::string told;
    // Each look says what it waits for, so that the work wakes the loop when it comes (the
    // strip's timer wakes it as the count goes on, too).
    Application->ProcessMessagesUntil([&] {
        await.Block(std::chrono::milliseconds(0));
        if (await.Done())
            return true;
        const std::string line = CountingLine(Playback.Steps());
        if (line != told)
            ShowStatus(told = line);
        return false;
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
    Label1->RefreshHint();
    Story.ScreenChanged();
}

void TForm1::StepsEnding() { Story.StepsEnding(); }

// The strip shows the count going on, and so does its tooltip.
void TForm1::StepsBegun() {
    Counter.SetEnabled(Playback.Steps().Sliced());
    Strip.StepsBegun();
    Story.StepsBegun();
}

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
    Followed([this, &path] { Playback.OpenFile(path); });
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
