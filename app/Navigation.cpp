// The commands beyond the four buttons: the panes' context menu, the keys of the whole
// window, the tooltips that name them, and the dialogs of Go to and Find.
#include "app/Unit1.h"

#include "gui/Application.h"
#include "gui/ShiftJis.h"
#include "playback/Steps.h"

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

std::string PaceText(int rate) {
    return rate == 0 ? std::string("最速") : std::to_string(rate) + " ステップ/秒";
}

} // namespace

void TForm1::CreateCommands() {
    struct TCommandItem {
        TMenuItem*& Item;
        const char* Name;
        const char* Caption;
        std::vector<std::string> Keys;
        TNotifyEvent Handler;
    };
    // Step, Skip, Auto and Restart go through their buttons, so that a key does nothing
    // while the button is off, as a click does.
    const TCommandItem commands[] = {
        {Step1, "Step1", "進む ▼(&N)", {"Right", "."}, [this] { Button1->Click(); }},
        {Back1, "Back1", "戻る(&B)", {"Left", ","}, [this] { Playback.Back(); }},
        {Skip1, "Skip1", "次の時間へ 〓(&T)", {"Down"}, [this] { Button2->Click(); }},
        {PreviousTime1,
         "PreviousTime1",
         "前の時間へ(&P)",
         {"Up"},
         [this] { Playback.PreviousTime(); }},
        {Forward10, "Forward10", "10 ステップ進む", {"PgDown"}, [this] { Playback.Forward(10); }},
        {Back10, "Back10", "10 ステップ戻る", {"PgUp"}, [this] { Playback.Backward(10); }},
        {First1, "First1", "最初のステップへ(&H)", {"Home"}, [this] { Playback.GoToStep(0); }},
        {Last1, "Last1", "最後のステップへ(&E)", {"End"}, [this] { Playback.GoToLast(); }},
    };
    for (const TCommandItem& command : commands) {
        command.Item = Create<TMenuItem>(command.Name, command.Caption);
        command.Item->SetShortCut(command.Keys);
        command.Item->OnClick = command.Handler;
    }
    Position1 = Create<TMenuItem>("Position1", "位置(&L)");
    for (int tenth = 0; tenth < 10; ++tenth) {
        Percent[tenth] =
            Create<TMenuItem>("Percent" + std::to_string(tenth), std::to_string(tenth * 10) + " %");
        Percent[tenth]->SetShortCut({std::to_string(tenth)});
        Percent[tenth]->OnClick = [this, tenth] { Playback.GoToPercent(tenth * 10); };
        Position1->Add(Percent[tenth]);
    }
    GoTo1 = Create<TMenuItem>("GoTo1", "移動...(&G)");
    GoTo1->SetShortCut({"Ctrl+G"});
    GoTo1->OnClick = [this] { GoTo1Click(); };
    N2 = Create<TMenuItem>("N2", "-");
    Find1 = Create<TMenuItem>("Find1", "検索...(&F)");
    Find1->SetShortCut({"Ctrl+F", "/"});
    Find1->OnClick = [this] { Find1Click(); };
    FindNext1 = Create<TMenuItem>("FindNext1", "次を検索");
    FindNext1->SetShortCut({"F3"});
    FindNext1->OnClick = [this] { FindNext1Click(); };
    FindPrevious1 = Create<TMenuItem>("FindPrevious1", "前を検索");
    FindPrevious1->SetShortCut({"Shift+F3"});
    FindPrevious1->OnClick = [this] { FindPrevious1Click(); };
    N3 = Create<TMenuItem>("N3", "-");
    Auto1 = Create<TMenuItem>("Auto1", "自動再生 ■(&A)");
    Auto1->SetShortCut({"A"});
    Auto1->OnClick = [this] { Button3->Click(); };
    Faster1 = Create<TMenuItem>("Faster1", "自動再生を速く");
    Faster1->SetShortCut({"+"});
    Faster1->OnClick = [this] { Playback.Faster(); };
    Slower1 = Create<TMenuItem>("Slower1", "自動再生を遅く");
    Slower1->SetShortCut({"-"});
    Slower1->OnClick = [this] { Playback.Slower(); };
    Restart1 = Create<TMenuItem>("Restart1", "最初から ▲(&R)");
    Restart1->SetShortCut({"R", "F5"});
    Restart1->OnClick = [this] { Button4->Click(); };
    N4 = Create<TMenuItem>("N4", "-");
    Keys1 = Create<TMenuItem>("Keys1", "キー一覧(&K)");
    Keys1->SetShortCut({"F1"});
    Keys1->OnClick = [this] { Keys1Click(); };
    for (TMenuItem* item :
         {Step1,    Back1, Skip1, PreviousTime1, Forward10,     Back10, First1, Last1,   Position1,
          GoTo1,    N2,    Find1, FindNext1,     FindPrevious1, N3,     Auto1,  Faster1, Slower1,
          Restart1, N4,    Keys1})
        PopupMenu1->Add(item);
    CreateExportCommands();
    for (TImage* pane : {Image1, Image2, Image3, Image4})
        pane->SetPopupMenu(PopupMenu1);
    GoToDialog1 = Create<TGoToDialog>("GoToDialog1");
    GoToDialog1->Caption = "移動";

    R1->SetShortCut({"Ctrl+O"});
    Exit1->SetShortCut({"Ctrl+Q"});

    // The buttons' symbols look like a media player's; the tooltips say what they do.
    Button1->SetHint("進む: 次の PAUSE まで (→ または .)");
    Button2->SetHint("次の時間まで進む (↓)");
    Button3->OnHint = [this] {
        return "自動再生 / 停止 (A)\n速さ: " + PaceText(Playback.PaceRate()) + " (+ / −)";
    };
    Button3->SetHint("自動再生 / 停止 (A)");
    Button4->SetHint("最初から: ファイルを読み直す (R または F5)");
    Label1->OnHint = [this] {
        // A tooltip never waits: while the steps are being counted it says so.
        const TPlayback::TPosition position = Playback.Position(false);
        std::string text;
        if (position.Step < 0 && Playback.CanJump())
            text = "ステップを数えています…\n";
        else if (position.Step >= 0)
            text = "ステップ " + std::to_string(position.Step) + (position.Exact ? "" : " の先") +
                   " / " + std::to_string(position.Last) + "\n";
        return text + Label1->Caption();
    };
    Label1->SetHint(Label1->Caption());
}

void TForm1::GoTo1Click() {
    if (!Playback.CanJump())
        return;
    const TPlayback::TPosition position = Playback.Position();
    GoToDialog1->Info = "ステップ " + std::to_string(position.Step) + " / " +
                        std::to_string(position.Last) + "\n時間: " + Label1->Caption();
    GoToDialog1->Step = position.Step;
    GoToDialog1->LastStep = position.Last;
    GoToDialog1->Time = std::max(0LL, TimeNumber(Label1->Caption()));
    if (!GoToDialog1->Execute())
        return;
    const TGoToChoice choice = GoToDialog1->Choice;
    if (choice.ByTime)
        Playback.GoToTime(choice.Value);
    else
        Playback.GoToStep(static_cast<int>(std::min<long long>(choice.Value, 1LL << 30)));
}

void TForm1::Find1Click() {
    if (!Playback.CanJump())
        return;
    std::string text = LastFind;
    if (InputQuery("検索", "探す文字列:", text))
        FindText(text);
}

void TForm1::FindNext1Click() {
    if (LastFind.empty())
        Find1Click();
    else
        FindText(LastFind);
}

void TForm1::FindPrevious1Click() {
    if (LastFind.empty())
        Find1Click();
    else
        FindText(LastFind, true);
}

void TForm1::FindText(const std::string& text, bool backwards) {
    if (!Playback.CanJump() || text.empty())
        return;
    LastFind = text;
    const std::optional<std::string> bytes = ToShiftJisExactly(text);
    if (!bytes) {
        Application->ShowMessage("「" + text + "」には Shift-JIS で表せない文字があります。");
        return;
    }
    if (!Playback.Find(*bytes, backwards))
        Application->ShowMessage("「" + text + "」は見つかりません。");
}

std::string TForm1::KeyList() const {
    std::string list;
    auto line = [&list](const TMenuItem* item, const std::string& keys) {
        list += Plain(item->Caption()) + "\t" + keys + "\n";
    };
    auto keysOf = [](const TMenuItem* item) {
        std::string keys;
        for (const std::string& key : item->ShortCutTexts())
            keys += (keys.empty() ? "" : ", ") + key;
        return keys;
    };
    for (int i = 0; i < PopupMenu1->Count(); ++i) {
        const TMenuItem* item = PopupMenu1->Item(i);
        if (item == Position1)
            line(item, "0 … 9 (0 % … 90 %)");
        else if (item->Caption() != "-")
            line(item, keysOf(item));
    }
    line(R1, keysOf(R1));
    line(Exit1, keysOf(Exit1));
    return list;
}

void TForm1::Keys1Click() { Application->ShowMessage(KeyList()); }
