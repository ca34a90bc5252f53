#include "navigation/Navigation.h"

#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "playback/Steps.h"

#include <algorithm>

std::string PaceText(int rate) {
    return rate == 0 ? std::string("最速") : std::to_string(rate) + " ステップ/秒";
}

TNavigation::TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls,
                         const TNavigationMenus& menus)
    : Playback(playback), Controls(controls) {
    // One row a command, in the context menu's order: separators have no keys, and the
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
        {Forward10,
         "Forward10",
         "10 ステップ進む(&D)",
         {"PgDown"},
         [this] { Playback.Forward(10); }},
        {Back10, "Back10", "10 ステップ戻る(&U)", {"PgUp"}, [this] { Playback.Backward(10); }},
        {First1, "First1", "最初のステップへ(&H)", {"Home"}, [this] { Playback.GoToStep(0); }},
        {Last1, "Last1", "最後のステップへ(&E)", {"End"}, [this] { Playback.GoToLast(); }},
        {Position1, "Position1", "位置(&L)", {}, nullptr},
        {GoTo1, "GoTo1", "移動...(&G)", {"Ctrl+G"}, [this] { GoTo1Click(); }},
        {N2, "N2", "-", {}, nullptr},
        {Find1, "Find1", "検索...(&F)", {"Ctrl+F", "/"}, [this] { Find1Click(); }},
        {FindNext1, "FindNext1", "次を検索(&X)", {"F3"}, [this] { FindNext1Click(); }},
        {FindPrevious1,
         "FindPrevious1",
         "前を検索(&V)",
         {"Shift+F3"},
         [this] { FindPrevious1Click(); }},
        {N3, "N3", "-", {}, nullptr},
        {Auto1, "Auto1", "自動再生 ■(&A)", {"A"}, [this] { Controls.Auto.Click(); }},
        {Faster1,
         "Faster1",
         "自動再生を速く(&Q)",
         {"+"},
         [this] {
             Playback.Faster();
             PaceChanged();
         }},
        {Slower1,
         "Slower1",
         "自動再生を遅く(&O)",
         {"-"},
         [this] {
             Playback.Slower();
             PaceChanged();
         }},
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
        menus.Context.Add(command.Item);
    }

    // The paces to choose from, in the playback menu only: + and − walk the same list.
    static const char* const paceKeys[TPlayback::PaceCount] = {"M", "6", "3", "0", "5", "2", "1"};
    Pace1 = form.Create<TMenuItem>("Paces1", "自動再生の速さ(&S)");
    std::vector<TMenuItem*> paces;
    for (int pace = 0; pace < TPlayback::PaceCount; ++pace) {
        PaceItems[pace] = form.Create<TMenuItem>(
            pace == 0 ? std::string("PaceMax") : "Pace" + std::to_string(TPlayback::Paces[pace]),
            PaceText(TPlayback::Paces[pace]) + "(&" + paceKeys[pace] + ")");
        PaceItems[pace]->OnClick = [this, pace] {
            Playback.SetPace(pace);
            PaceChanged();
        };
        Pace1->Add(PaceItems[pace]);
        paces.push_back(PaceItems[pace]);
    }
    TMenuItem::MakeChoice(paces);
    N6 = form.Create<TMenuItem>("N6", "-");
    for (TMenuItem* item : {Step1, Skip1, Auto1, Pace1, Faster1, Slower1, Restart1})
        menus.Playback.Add(item);
    for (TMenuItem* item : {Back1, PreviousTime1, Forward10, Back10, First1, Last1, Position1,
                            GoTo1, N6, Find1, FindNext1, FindPrevious1})
        menus.Going.Add(item);
    PaceChanged();

    GoToDialog1 = form.Create<TGoToDialog>("GoToDialog1");
    GoToDialog1->Caption = "移動";

    // The buttons' symbols look like a media player's once the vertical font turns them;
    // the tooltips say what they do, how they look and by what caption.
    Controls.Step.SetHint("▶ 進む (▼): 次の PAUSE まで (→ または .)");
    Controls.Skip.SetHint("‖ 次の時間まで進む (〓) (↓)");
    Controls.Auto.OnHint = [this] {
        return "■ 自動再生 / 停止 (A)\n速さ: " + PaceText(Playback.PaceRate()) + " (+ / −)";
    };
    Controls.Auto.SetHint("■ 自動再生 / 停止 (A)");
    Controls.Restart.SetHint("◀ 最初から (▲): ファイルを読み直す (R または F5)");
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

void TNavigation::PaceChanged() {
    const int index = Playback.PaceIndex();
    for (int pace = 0; pace < TPlayback::PaceCount; ++pace)
        PaceItems[pace]->SetChecked(pace == index);
    Auto1->SetCaption("自動再生 ■ [" + PaceText(Playback.PaceRate()) + "](&A)");
}

void TNavigation::ButtonEnabled(TPlaybackButton button, bool enabled) {
    TMenuItem* const items[] = {Step1, Skip1, Auto1, Restart1};
    items[button]->SetEnabled(enabled);
}

std::string TNavigation::ButtonLook(const TMenuItem& item) const {
    if (&item == Step1)
        return "▶ のボタン";
    if (&item == Skip1)
        return "‖ のボタン";
    if (&item == Auto1)
        return "■ のボタン";
    if (&item == Restart1)
        return "◀ のボタン";
    return std::string();
}

void TNavigation::Wheel(int notches) {
    for (; notches > 0; --notches)
        Step1->Click();
    for (; notches < 0; ++notches)
        Back1->Click();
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

void TNavigation::FindNext1Click() { FindAgain(false); }

void TNavigation::FindPrevious1Click() { FindAgain(true); }

TFindResult TNavigation::FindAgain(bool backwards) {
    if (LastFind.empty()) {
        Find1Click();
        return TFindResult::NotSearched;
    }
    return FindText(LastFind, backwards);
}

TFindResult TNavigation::FindText(const std::string& text, bool backwards) {
    if (!Playback.CanJump() || text.empty())
        return TFindResult::NotSearched;
    LastFind = text;
    const std::optional<std::string> bytes = ToShiftJisExactly(text);
    if (!bytes) {
        Application->ShowMessage("「" + text + "」には Shift-JIS で表せない文字があります。");
        return TFindResult::NotSearched;
    }
    if (Playback.Find(*bytes, backwards))
        return TFindResult::Found;
    // None further: from the other end, as editors go on, when there is one there.
    const TPlayback::TFoundStep wrapped = Playback.FindFromEnd(*bytes, backwards);
    if (!wrapped) {
        Application->ShowMessage("「" + text + "」は見つかりません。");
        return TFindResult::NoMatch;
    }
    const std::string question =
        backwards ? "「" + text + "」はこの前には見つかりません。最後のステップから探しますか?"
                  : "「" + text + "」はこの先には見つかりません。最初のステップから探しますか?";
    return Application->Ask(question) && Playback.ShowFound(wrapped) ? TFindResult::Found
                                                                     : TFindResult::NoMatch;
}
