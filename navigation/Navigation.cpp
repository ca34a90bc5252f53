#include "navigation/Navigation.h"

#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "playback/Steps.h"

#include <algorithm>

std::string PaceText(int rate) {
    return rate == 0 ? std::string("最速") : std::to_string(rate) + " ステップ/秒";
}

TCommandList TNavigation::Commands(TNavigation* self) {
    TCommandList list;
    // A jump does nothing without steps, and its entry is off then.
    const std::function<bool()> canJump = [self] { return self->Playback.CanJump(); };
    // Step, Skip, Auto and Restart go through their buttons, so that a key does nothing
    // while the button is off, as a click does; the entry is off with the button.
    auto button = [&list](const char* name, const char* item, const char* caption,
                          std::vector<std::string> keys, const char* hint, const char* look,
                          std::function<TButton&()> which) -> TCommand& {
        TCommand& command = AddCommand(list, name, item, "Play1", caption, std::move(keys),
                                       Does([which] { which().Click(); }));
        command.Hint = hint;
        command.Look = look;
        command.Enabled = [which] { return which().Enabled(); };
        return command;
    };

    AddCommand(list, "", "Play1", "", "再生(&P)");
    button("step", "Step1", "進む ▼(&N)", {"Right", "."},
           "▶ 進む (▼): 次の PAUSE まで (→ または .)", "▶ のボタン",
           [self]() -> TButton& { return self->Controls.Step; });
    button("skip", "Skip1", "次の時間へ 〓(&T)", {"Down"}, "‖ 次の時間まで進む (〓) (↓)",
           "‖ のボタン", [self]() -> TButton& { return self->Controls.Skip; });
    // Space plays and pauses, as in every player; a button that has the focus from Tab
    // takes Space for itself.
    button("auto", "Auto1", "自動再生 ■(&A)", {"A", "Space"}, "■ 自動再生 / 停止 (A)", "■ のボタン",
           [self]() -> TButton& { return self->Controls.Auto; })
        .LiveCaption = [self] {
        return "自動再生 ■ [" + PaceText(self->Playback.PaceRate()) + "](&A)";
    };
    // The paces to choose from: + and − walk the same list.
    AddCommand(list, "", "Paces1", "Play1", "自動再生の速さ(&Q)");
    static const char* const paceKeys[TPlayback::PaceCount] = {"M", "6", "3", "0", "5", "2", "1"};
    for (int pace = 0; pace < TPlayback::PaceCount; ++pace) {
        const int rate = TPlayback::Paces[pace];
        const std::string value = rate == 0 ? std::string("max") : std::to_string(rate);
        TCommand& command = AddCommand(
            list, "pace" + value, rate == 0 ? std::string("PaceMax") : "Pace" + value, "Paces1",
            PaceText(rate) + "(&" + paceKeys[pace] + ")", std::vector<std::string>{},
            Does([self, pace] { self->Playback.SetPace(pace); }));
        command.Choice = "pace";
        command.Checked = [self, pace] { return self->Playback.PaceIndex() == pace; };
        command.Family = "pace";
        command.Value = value;
    }
    AddCommand(list, "faster", "Faster1", "Play1", "自動再生を速く(&+)", {"+"}, Does([self] {
                   self->Playback.Faster();
                   self->TellPace();
               }));
    AddCommand(list, "slower", "Slower1", "Play1", "自動再生を遅く(&-)", {"-"}, Does([self] {
                   self->Playback.Slower();
                   self->TellPace();
               }));
    button("restart", "Restart1", "最初から ▲(&R)", {"R", "F5"},
           "◀ 最初から (▲): ファイルを読み直す (R または F5)", "◀ のボタン",
           [self]() -> TButton& { return self->Controls.Restart; });

    AddCommand(list, "", "Go1", "", "移動(&G)");
    AddCommand(list, "back", "Back1", "Go1", "戻る(&B)", {"Left", ","},
               Does([self] { self->Playback.Back(); }))
        .Enabled = canJump;
    AddCommand(list, "prevtime", "PreviousTime1", "Go1", "前の時間へ(&P)", {"Up"},
               Does([self] { self->Playback.PreviousTime(); }))
        .Enabled = canJump;
    AddCommand(list, "forward10", "Forward10", "Go1", "10 ステップ進む(&D)", {"PgDown"},
               Does([self] { self->Playback.Forward(10); }))
        .Enabled = canJump;
    AddCommand(list, "back10", "Back10", "Go1", "10 ステップ戻る(&U)", {"PgUp"},
               Does([self] { self->Playback.Backward(10); }))
        .Enabled = canJump;
    AddCommand(list, "first", "First1", "Go1", "最初のステップへ(&H)", {"Home"},
               Does([self] { self->Playback.GoToStep(0); }))
        .Enabled = canJump;
    AddCommand(list, "last", "Last1", "Go1", "最後のステップへ(&E)", {"End"},
               Does([self] { self->Playback.GoToLast(); }))
        .Enabled = canJump;
    AddCommand(list, "", "Position1", "Go1", "位置(&%)");
    for (int tenth = 0; tenth < 10; ++tenth) {
        const std::string percent = std::to_string(tenth * 10);
        TCommand& command =
            AddCommand(list, "percent" + percent, "Percent" + std::to_string(tenth), "Position1",
                       percent + " %", std::vector<std::string>{std::to_string(tenth)},
                       Does([self, tenth] { self->Playback.GoToPercent(tenth * 10); }));
        command.Enabled = canJump;
        command.Family = "percent";
        command.Value = percent;
    }
    TCommand& goTo = AddCommand(list, "goto", "GoTo1", "Go1", "移動...(&G)", {"Ctrl+G"},
                                Does([self] { self->GoToClick(); }));
    goTo.Enabled = canJump;
    goTo.Argument = TArgumentKind::Number;
    goTo.RunWith = [self](const std::string& step) {
        self->Playback.GoToStep(std::stoll(step));
        return TOutcome::Done;
    };
    // A time is asked in Go to's dialog too; by its name it goes straight there.
    TCommand& time = AddCommand(list, "time", "", "", "", {}, Does([self] { self->GoToClick(); }));
    time.Enabled = canJump;
    time.Argument = TArgumentKind::Number;
    time.RunWith = [self](const std::string& value) {
        self->Playback.GoToTime(std::stoll(value));
        return TOutcome::Done;
    };
    auto told = [](TFindResult result) {
        return result == TFindResult::NoMatch ? TOutcome::NoMatch : TOutcome::Done;
    };
    TCommand& find = AddCommand(list, "find", "Find1", "Go1", "検索...(&F)", {"Ctrl+F", "/"},
                                Does([self] { self->FindClick(); }));
    find.LineBefore = true;
    find.Enabled = canJump;
    find.Argument = TArgumentKind::Text;
    find.RunWith = [self, told](const std::string& text) { return told(self->FindText(text)); };
    AddCommand(list, "findnext", "FindNext1", "Go1", "次を検索(&L)", {"F3"}, [self, told] {
        return told(self->FindAgain(false));
    }).Enabled = canJump;
    AddCommand(list, "findprev", "FindPrevious1", "Go1", "前を検索(&V)", {"Shift+F3"},
               [self, told] { return told(self->FindAgain(true)); })
        .Enabled = canJump;
    TCommand& regex = AddCommand(list, "findregex", "FindRegex1", "Go1", "正規表現で検索...(&/)",
                                 {"Ctrl+Shift+F"}, Does([self] { self->AskFind(true); }));
    regex.Hint = "ICU の正規表現で、画面に描かれる文字を探します";
    regex.Enabled = canJump;
    regex.Argument = TArgumentKind::Text;
    regex.RunWith = [self, told](const std::string& pattern) {
        return told(self->FindRegex(pattern));
    };
    return list;
}

void TNavigation::TellPace() { Form.ShowNote("自動再生の速さ: " + PaceText(Playback.PaceRate())); }

TNavigation::TNavigation(TForm& form, TPlayback& playback, const TPlaybackControls& controls)
    : Form(form), Playback(playback), Controls(controls) {
    GoToDialog = form.Create<TGoToDialog>("GoToDialog1");
    GoToDialog->Caption = "移動";
    FindDialog = form.Create<TFindDialog>("FindDialog1");
    FindDialog->Caption = "検索";
    FindDialog->Prompt = "探す文字列:";

    // The buttons' symbols look like a media player's once the vertical font turns them;
    // the tooltips say what they do, how they look and by what caption.
    const TCommandList commands = Commands(nullptr);
    Controls.Step.SetHint(FindCommand(commands, "step")->Hint);
    Controls.Skip.SetHint(FindCommand(commands, "skip")->Hint);
    const std::string autoHint = FindCommand(commands, "auto")->Hint;
    Controls.Auto.OnHint = [this, autoHint] {
        return autoHint + "\n速さ: " + PaceText(Playback.PaceRate()) + " (+ / −)";
    };
    Controls.Auto.SetHint(autoHint);
    Controls.Restart.SetHint(FindCommand(commands, "restart")->Hint);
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

void TNavigation::GoToClick() {
    if (!Playback.CanJump())
        return;
    const TPlayback::TPosition position = Playback.Position();
    const std::string& caption = Controls.Time.Caption();
    GoToDialog->Info = "ステップ " + std::to_string(position.Step) + " / " +
                       std::to_string(position.Last) + "\n時間: " + caption;
    GoToDialog->Step = position.Step;
    GoToDialog->LastStep = position.Last;
    GoToDialog->Time = std::max(0LL, TimeNumber(caption));
    if (!GoToDialog->Execute())
        return;
    const TGoToChoice choice = GoToDialog->Choice;
    if (choice.ByTime)
        Playback.GoToTime(choice.Value);
    else
        Playback.GoToStep(choice.Value);
}

void TNavigation::FindClick() { AskFind(LastRegex); }

void TNavigation::AskFind(bool regex) {
    if (!Playback.CanJump())
        return;
    FindDialog->Value = LastFind;
    FindDialog->Regex = regex;
    // A pattern that does not compile is told, and asked for again as it was typed.
    while (FindDialog->Execute()) {
        std::string error;
        if (!FindDialog->Regex || TSearchPattern::Regex(FindDialog->Value, error)) {
            FindPattern(FindDialog->Value, FindDialog->Regex, false);
            return;
        }
        Application->ShowMessage(error);
    }
}

TFindResult TNavigation::FindAgain(bool backwards) {
    if (LastFind.empty()) {
        FindClick();
        return TFindResult::NotSearched;
    }
    // Along the list of every match, when it has the next one: one step may hold more.
    // Before the list comes that far, the search goes on from the match shown.
    std::optional<TMatch> from;
    if (AlongList && Playback.CanJump() && AlongList(LastFind, LastRegex, backwards, from))
        return TFindResult::Found;
    return FindPattern(LastFind, LastRegex, backwards, from);
}

TFindResult TNavigation::FindText(const std::string& text, bool backwards) {
    return FindPattern(text, false, backwards);
}

TFindResult TNavigation::FindRegex(const std::string& pattern, bool backwards) {
    return FindPattern(pattern, true, backwards);
}

TFindResult TNavigation::FindPattern(const std::string& text, bool regex, bool backwards,
                                     const std::optional<TMatch>& from) {
    if (!Playback.CanJump() || text.empty())
        return TFindResult::NotSearched;
    LastFind = text;
    LastRegex = regex;
    std::optional<TSearchPattern> pattern;
    std::string error;
    if (regex) {
        pattern = TSearchPattern::Regex(text, error);
    } else if (const std::optional<std::string> bytes = ToShiftJisExactly(text)) {
        pattern = TSearchPattern::Text(*bytes);
    } else {
        error = "「" + text + "」には Shift-JIS で表せない文字があります。";
    }
    if (!pattern) {
        // The list of an older find is no answer to this one.
        if (OnUnsearchable)
            OnUnsearchable(error);
        Application->ShowMessage(error);
        return TFindResult::NotSearched;
    }
    auto landed = [&] {
        if (OnLanded && Playback.LandedMatch())
            OnLanded(*Playback.LandedMatch());
        return TFindResult::Found;
    };
    auto timedOut = [&] {
        if (Playback.LastSearch() != TScanEnd::TimedOut)
            return false;
        Application->ShowMessage("正規表現「" + text +
                                 "」は処理に時間がかかりすぎるため、検索を止めました。");
        return true;
    };
    const bool found =
        from ? Playback.FindAfter(*pattern, *from, backwards) : Playback.Find(*pattern, backwards);
    // Replaced by another command while the steps were waited for: nothing was searched.
    if (found && !Playback.LandedMatch())
        return TFindResult::Found;
    // Every find lists its matches, whether it lands or not.
    if (OnSearched)
        OnSearched(text, regex);
    if (found)
        return landed();
    if (timedOut())
        return TFindResult::NotSearched;
    // None further: from the other end, as editors go on, when there is one there.
    const TPlayback::TFoundStep wrapped = Playback.FindFromEnd(*pattern, backwards);
    if (timedOut())
        return TFindResult::NotSearched;
    if (!wrapped) {
        Application->ShowMessage("「" + text + "」は見つかりません。");
        return TFindResult::NoMatch;
    }
    const std::string question =
        backwards ? "「" + text + "」はこの前には見つかりません。最後のステップから探しますか?"
                  : "「" + text + "」はこの先には見つかりません。最初のステップから探しますか?";
    return Application->Ask(question) && Playback.ShowFound(wrapped) ? landed()
                                                                     : TFindResult::NoMatch;
}
