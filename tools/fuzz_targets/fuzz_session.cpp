// A whole session on the real form: the input is a list of actions and a replay file.
// Errors the viewer shows are fine; a crash, a hang, a sanitizer report or a viewer
// that no longer plays a good replay correctly afterwards is a finding.
//
// Input: one byte n, then n % 32 action bytes, then the replay's bytes. An action byte
// a is kind a % 11, a command of the window or a change to the file; for the kinds that
// act inside a running Auto, (a / 11) % 4 is how many pauses go by first.
#include "FuzzSupport.h"

#include "gui/Hooks.h"
#include "gui/QtAccess.h"

#include <QImage>
#include <deque>
#include <unistd.h>

namespace {

// Each kind is a command of the window by its name, or a change to the replay file under
// the viewer. Open's dialog is answered with the replay, or cancelled; those marked act
// inside a running Auto, at a pause.
struct TKind {
    const char* Command; // nothing: the file changes
    enum { Answered, Cancelled } Dialog = Answered;
    bool DuringAuto = false;
    void (*Change)(const std::string& replay) = nullptr;
};

std::string ReplayPath() { return FuzzDir() + "/replay.bat"; }

const TKind Kinds[] = {
    {"open"},
    {"step"},
    {"skip"},
    {"auto"},
    {"restart"},
    {"auto", TKind::Answered, true}, // a second press of Auto while it waits at a pause
    {"open", TKind::Answered, true}, // File > Open while Auto waits at a pause
    // The replay file disappears.
    {nullptr, TKind::Answered, false, [](const std::string&) { ::unlink(ReplayPath().c_str()); }},
    // The replay file is rewritten with its first half.
    {nullptr, TKind::Answered, false,
     [](const std::string& replay) {
         WriteFile(ReplayPath(), std::string_view(replay).substr(0, replay.size() / 2));
     }},
    {"open", TKind::Cancelled},
    {"exit"},
};
constexpr int KindCount = static_cast<int>(sizeof Kinds / sizeof Kinds[0]);

struct TAction {
    int Kind;
    int Pauses;
};

struct TScreen {
    QImage Map, Side, Message;
    std::string Time;
    bool Buttons[4];
    bool operator==(const TScreen& other) const {
        for (int i = 0; i < 4; ++i)
            if (Buttons[i] != other.Buttons[i])
                return false;
        return Map == other.Map && Side == other.Side && Message == other.Message &&
               Time == other.Time;
    }
};

TScreen Capture(const TForm1& form) {
    return TScreen{PictureOf(*form.Image1),
                   PictureOf(*form.Image3),
                   PictureOf(*form.Image4),
                   form.Label1->Caption(),
                   {form.Button1->Enabled(), form.Button2->Enabled(), form.Button3->Enabled(),
                    form.Button4->Enabled()}};
}

const std::string GoodReplay = TLM_FIXTURES "/hostile/good.bat";

std::deque<TAction> Pending;
std::optional<std::string> Answer;
int Errors = 0;

void Run(TForm1& form, const std::string& replay, TAction action) {
    const TKind& kind = Kinds[action.Kind];
    if (kind.Change) {
        kind.Change(replay);
        return;
    }
    if (kind.Dialog == TKind::Answered)
        Answer = ReplayPath();
    else
        Answer.reset();
    form.Commands().Run(kind.Command);
}

// Open the good replay and let Auto play it to its end line.
TScreen PlayGood(TForm1& form) {
    THookScope hooks;
    hooks.OnPause(nullptr);
    const int before = Errors;
    Answer = GoodReplay;
    form.Commands().Run("open");
    form.Commands().Run("auto");
    FUZZ_CHECK(Errors == before);
    FUZZ_CHECK(form.Finished == 1);
    return Capture(form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TForm1& form = FuzzForm();
    const TStepsSettled settled(form);
    THookScope hooks;
    hooks.AnswerOpenDialog([](const TOpenDialog&) { return Answer; });
    hooks.CatchErrors([](const std::string&) { ++Errors; });
    hooks.CatchMessages([](const std::string&) {});
    static const TScreen expected = PlayGood(form);

    TFuzzInput input(data, size);
    const std::size_t count = input.Byte() % 32;
    Pending.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t a = input.Byte();
        Pending.push_back(TAction{a % KindCount, (a / KindCount) % 4});
    }
    const std::string replay(input.Rest());
    WriteFile(ReplayPath(), replay);

    // Inside a running Auto, at each pause: the next action when it is one that acts
    // there, after its count of pauses.
    hooks.OnPause([&form, &replay] {
        if (Pending.empty())
            return;
        TAction& next = Pending.front();
        if (!Kinds[next.Kind].DuringAuto)
            return;
        if (next.Pauses > 0) {
            --next.Pauses;
            return;
        }
        const TAction action = next;
        Pending.pop_front();
        Run(form, replay, action);
    });
    bool rewritten = false;
    for (const TAction& action : Pending)
        rewritten = rewritten || Kinds[action.Kind].Change != nullptr;
    while (!Pending.empty()) {
        const TAction action = Pending.front();
        Pending.pop_front();
        Run(form, replay, action);
    }

    // The viewer never writes to a replay.
    if (!rewritten)
        FUZZ_CHECK(ReadFile(ReplayPath()) == replay);

    // Whatever happened, the viewer plays a good replay as a fresh one does.
    FUZZ_CHECK(PlayGood(form) == expected);
    return 0;
}
