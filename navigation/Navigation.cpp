#include "navigation/Navigation.h"

#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "playback/Steps.h"

#include <algorithm>

std::string PaceText(int rate) {
    return rate == 0 ? std::string("最速") : std::to_string(rate) + " ステップ/秒";
}

TNavigation::TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls,
                         TPopupMenu& menu)
    : Playback(playback), Controls(controls) {
    // One row a command, in the menu's order: separators have no keys, and the
    // positions (0 % to 90 %) are a menu of their own.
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
        {Step1, "Step1", "進む ▼(&N)", {"Right", "."}, [this] { Controls.Step.Click(); }},
        {Back1, "Back1", "戻る(&B)", {"Left", ","}, [this] { Playback.Back(); }},
        {Skip1, "Skip1", "次の時間へ 〓(&T)", {"Down"}, [this] { Controls.Skip.Click(); }},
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
        {Auto1, "Auto1", "自動再生 ■(&A)", {"A"}, [this] { Controls.Auto.Click(); }},
        {Faster1, "Faster1", "自動再生を速く", {"+"}, [this] { Playback.Faster(); }},
        {Slower1, "Slower1", "自動再生を遅く", {"-"}, [this] { Playback.Slower(); }},
        {Restart1, "Restart1", "最初から ▲(&R)", {"R", "F5"}, [this] { Controls.Restart.Click(); }},
    };
    for (const TCommandItem& command : commands) {
        command.Item = form.Create<TMenuItem>(command.Name, command.Caption);
        if (!command.Keys.empty())
            command.Item->SetShortCut(command.Keys);
        command.Item->OnClick = command.Handler;
        if (command.Item == Position1)
            for (int tenth = 0; tenth < 10; ++tenth) {
                Percent[tenth] = form.Create<TMenuItem>("Percent" + std::to_string(tenth),
                                                        std::to_string(tenth * 10) + " %");
                Percent[tenth]->SetShortCut({std::to_string(tenth)});
                Percent[tenth]->OnClick = [this, tenth] { Playback.GoToPercent(tenth * 10); };
                Position1->Add(Percent[tenth]);
            }
        menu.Add(command.Item);
    }
    GoToDialog1 = form.Create<TGoToDialog>("GoToDialog1");
    GoToDialog1->Caption = "移動";

    // The buttons' symbols look like a media player's; the tooltips say what they do.
    Controls.Step.SetHint("進む: 次の PAUSE まで (→ または .)");
    Controls.Skip.SetHint("次の時間まで進む (↓)");
    Controls.Auto.OnHint = [this] {
        return "自動再生 / 停止 (A)\n速さ: " + PaceText(Playback.PaceRate()) + " (+ / −)";
    };
    Controls.Auto.SetHint("自動再生 / 停止 (A)");
    Controls.Restart.SetHint("最初から: ファイルを読み直す (R または F5)");
    TLabel& time = Controls.Time;
    time.OnHint = [this, &time] {
        // A tooltip never waits: while the steps are being counted it says so.
        const TPlayback::TPosition position = Playback.Position(false);
        std::string text;
        if (position.Step < 0 && Playback.CanJump())
            text = "ステップを数えています…\n";
        else if (position.Step >= 0)
            text = "ステップ " + std::to_string(position.Step) + (position.Exact ? "" : " の先") +
                   " / " + std::to_string(position.Last) + "\n";
        return text + time.Caption();
    };
    time.SetHint(time.Caption());
}

void TNavigation::GoTo1Click() {
    if (!Playback.CanJump())
        return;
    const TPlayback::TPosition position = Playback.Position();
    const std::string& caption = Controls.Time.Caption();
    GoToDialog1->Info = "ステップ " + std::to_string(position.Step) + " / " +
                        std::to_string(position.Last) + "\n時間: " + caption;
    GoToDialog1->Step = position.Step;
    GoToDialog1->LastStep = position.Last;
    GoToDialog1->Time = std::max(0LL, TimeNumber(caption));
    if (!GoToDialog1->Execute())
        return;
    const TGoToChoice choice = GoToDialog1->Choice;
    if (choice.ByTime)
        Playback.GoToTime(choice.Value);
    else
        Playback.GoToStep(choice.Value);
}

void TNavigation::Find1Click() {
    if (!Playback.CanJump())
        return;
    std::string text = LastFind;
    if (InputQuery("検索", "探す文字列:", text))
        FindText(text);
}

void TNavigation::FindNext1Click() {
    if (LastFind.empty())
        Find1Click();
    else
        FindText(LastFind);
}

void TNavigation::FindPrevious1Click() {
    if (LastFind.empty())
        Find1Click();
    else
        FindText(LastFind, true);
}

void TNavigation::FindText(const std::string& text, bool backwards) {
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
