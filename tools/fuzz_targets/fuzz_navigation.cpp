// Jumps, finds and pace changes mixed with Step, Skip, Auto, a second Auto and Open
// during Auto, on the real form with a fuzzed replay. A crash, a hang or a sanitizer
// report is a finding; so is a jump that does not show exactly the step played.
//
// Input: one byte n, then n % 32 action bytes, one byte k (the step checked at the end),
// then the replay's bytes. An action byte a is kind a % 16 with argument a / 16: a
// command of the window, by the name a driver gives it.
#include "FuzzSupport.h"

#include "base/ShiftJis.h"
#include "gui/Application.h"
#include "gui/Hooks.h"

#include <deque>

namespace {

// Each kind is a command of the window as a driver names it, its argument made from the
// action's; those marked act inside a running Auto, at a pause.
struct TKind {
    std::string (*Word)(int argument);
    bool DuringAuto = false;
};

std::string FindText(int argument);

const TKind Kinds[] = {
    {[](int) { return std::string("step"); }},
    {[](int) { return std::string("skip"); }},
    {[](int) { return std::string("auto"); }},
    {[](int) { return std::string("auto"); }, true},
    {[](int) { return std::string("open"); }, true}, // answered with the replay
    {[](int) { return std::string("back"); }},
    {[](int) { return std::string("forward10"); }},
    {[](int) { return std::string("back10"); }},
    {[](int argument) { return "goto=" + std::to_string(argument * 3); }},
    {[](int argument) { return "time=" + std::to_string(argument); }},
    {[](int argument) { return "find=" + FindText(argument); }},
    {[](int argument) { return std::string(argument % 2 ? "findprev" : "findnext"); }},
    {[](int argument) { return "percent=" + std::to_string(argument % 10 * 10); }},
    {[](int) { return std::string("prevtime"); }},
    // Faster or slower; Auto then runs as fast as it can, so no run waits for long.
    {[](int argument) { return std::string(argument % 2 ? "faster" : "slower"); }},
    {[](int) { return std::string("restart"); }},
};
constexpr int KindCount = static_cast<int>(sizeof Kinds / sizeof Kinds[0]);
const int RestartKind = KindCount - 1;

struct TAction {
    int Kind;
    int Argument;
};

// What a step shows, by its cells: the pixels are a function of them.
struct TShown {
    TCellGrid Map, Side, Message;
    std::string Time;
    bool Buttons[4];
    std::int32_t LineIndex, SideColumn, CursorX, CursorY;
    int Finished, AttrSet, AutoPlay;
    TColor Fore, Back;
    bool operator==(const TShown& o) const {
        for (int i = 0; i < 4; ++i)
            if (Buttons[i] != o.Buttons[i])
                return false;
        return Map == o.Map && Side == o.Side && Message == o.Message && Time == o.Time &&
               LineIndex == o.LineIndex && SideColumn == o.SideColumn && CursorX == o.CursorX &&
               CursorY == o.CursorY && Finished == o.Finished && AttrSet == o.AttrSet &&
               AutoPlay == o.AutoPlay && Fore == o.Fore && Back == o.Back;
    }
};

TShown Capture(const TForm1& form) {
    return {form.Image1->Cells(),
            form.Image3->Cells(),
            form.Image4->Cells(),
            form.Label1->Caption(),
            {form.Button1->Enabled(), form.Button2->Enabled(), form.Button3->Enabled(),
             form.Button4->Enabled()},
            form.LineIndex,
            form.SideColumn,
            form.Renderer.State.CursorX,
            form.Renderer.State.CursorY,
            form.Finished,
            form.AttrSet,
            form.AutoPlay,
            form.Renderer.State.Colors.ForeColor,
            form.Renderer.State.Colors.BackColor};
}

std::deque<TAction> Pending;
std::string Replay;

std::string Path() { return FuzzDir() + "/navigation.bat"; }

// A piece of the replay to look for, as the user types it: some bytes from it, or none.
std::string FindText(int argument) {
    if (Replay.empty())
        return "x";
    const std::size_t at = static_cast<std::size_t>(argument) * 131 % Replay.size();
    return FromShiftJis(Replay.substr(at, 1 + static_cast<std::size_t>(argument % 4)));
}

void Run(TForm1& form, TAction action) {
    std::string error;
    const std::optional<TCommandCall> call = ParseCommandCall(
        form.Commands().Commands(), Kinds[action.Kind].Word(action.Argument), error);
    FUZZ_CHECK(call);
    form.Commands().Run(call->Command->Name, call->Argument);
    if (call->Command->Name == "faster" || call->Command->Name == "slower")
        form.Commands().Run("pacemax");
}

void RunAll(TForm1& form) {
    while (!Pending.empty()) {
        const TAction action = Pending.front();
        Pending.pop_front();
        Run(form, action);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TForm1& form = FuzzForm();
    const TStepsSettled settled(form);
    THookScope hooks;
    hooks.CatchErrors([](const std::string&) {});
    hooks.CatchMessages([](const std::string&) {});
    hooks.AnswerOpenDialog([](const TOpenDialog&) { return std::optional<std::string>(Path()); });
    hooks.AnswerAnyDialog([](TCommonDialog&) { return false; });

    TFuzzInput input(data, size);
    const std::size_t count = input.Byte() % 32;
    std::vector<TAction> actions;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t a = input.Byte();
        actions.push_back(TAction{a % KindCount, a / KindCount});
    }
    const int checked = input.Byte();
    Replay = std::string(input.Rest());
    WriteFile(Path(), Replay);

    // Inside a running Auto, at each pause: the next action when it acts there.
    hooks.OnPause([&form] {
        if (Pending.empty())
            return;
        const TAction next = Pending.front();
        if (!Kinds[next.Kind].DuringAuto)
            return;
        Pending.pop_front();
        Run(form, next);
    });

    // Whatever the actions do first...
    RunGuarded([&] { form.OpenFile(Path()); });
    Pending.assign(actions.begin(), actions.end());
    RunAll(form);

    // ...the steps played from a fresh Open are what the jumps show afterwards.
    form.Renderer.State.CursorX = form.Renderer.State.CursorY = 0;
    form.Renderer.State.Colors = TColorPair{};
    form.SideColumn = 0;
    bool opened = true;
    hooks.CatchErrors([&opened](const std::string&) { opened = false; });
    RunGuarded([&] { form.OpenFile(Path()); });
    if (!opened)
        return 0;
    std::vector<TShown> played{Capture(form)};
    bool error = false;
    hooks.CatchErrors([&error](const std::string&) { error = true; });
    while (form.Finished != 1 && played.size() < 64) {
        form.Button1->Click();
        if (error)
            break;
        played.push_back(Capture(form));
    }
    hooks.CatchErrors([](const std::string&) {});
    for (const TAction& action : actions)
        if (!Kinds[action.Kind].DuringAuto && action.Kind != RestartKind)
            Pending.push_back(action);
    RunAll(form);
    const int step = checked % static_cast<int>(played.size());
    form.Playback.GoToStep(step);
    FUZZ_CHECK(Capture(form) == played[static_cast<std::size_t>(step)]);
    return 0;
}
