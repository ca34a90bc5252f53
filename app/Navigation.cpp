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
    // One row a command of the panes' menu, in its order: separators have no keys,
    // and the positions (0 % to 90 %) are a menu of their own.
    struct TCommandItem {
        TMenuItem*& Item;
        const char* Name;
        const char* Caption;
        std::vector<std::string> Keys;
        TNotifyEvent Handler;
    };
    Position1 = nullptr;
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
        {Position1, "Position1", "位置(&L)", {}, nullptr},
        {GoTo1, "GoTo1", "移動...(&G)", {"Ctrl+G"}, [this] { GoTo1Click(); }},
        {N2, "N2", "-", {}, nullptr},
        {Find1, "Find1", "検索...(&F)", {"Ctrl+F", "/"}, [this] { Find1Click(); }},
        {FindNext1, "FindNext1", "次を検索", {"F3"}, [this] { FindNext1Click(); }},
        {FindPrevious1,
         "FindPrevious1",
         "前を検索",
         {"Shift+F3"},
         [this] { FindPrevious1Click(); }},
        {N3, "N3", "-", {}, nullptr},
        {Auto1, "Auto1", "自動再生 ■(&A)", {"A"}, [this] { Button3->Click(); }},
        {Faster1, "Faster1", "自動再生を速く", {"+"}, [this] { Playback.Faster(); }},
        {Slower1, "Slower1", "自動再生を遅く", {"-"}, [this] { Playback.Slower(); }},
        {Restart1, "Restart1", "最初から ▲(&R)", {"R", "F5"}, [this] { Button4->Click(); }},
        {N4, "N4", "-", {}, nullptr},
        {Keys1, "Keys1", "キー一覧(&K)", {"F1"}, [this] { Keys1Click(); }},
    };
    for (const TCommandItem& command : commands) {
        command.Item = Create<TMenuItem>(command.Name, command.Caption);
        if (!command.Keys.empty())
            command.Item->SetShortCut(command.Keys);
        command.Item->OnClick = command.Handler;
        if (command.Item == Position1)
            for (int tenth = 0; tenth < 10; ++tenth) {
                Percent[tenth] = Create<TMenuItem>("Percent" + std::to_string(tenth),
                                                   std::to_string(tenth * 10) + " %");
                Percent[tenth]->SetShortCut({std::to_string(tenth)});
                Percent[tenth]->OnClick = [this, tenth] { Playback.GoToPercent(tenth * 10); };
                Position1->Add(Percent[tenth]);
            }
        PopupMenu1->Add(command.Item);
    }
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
        Playback.GoToStep(choice.Value);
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
