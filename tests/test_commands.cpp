// The window's commands: each one's entry on or off in each state of the viewer, checked
// on the real menu items; the keys of an entry that is off doing nothing; and the
// snapshot tool's list of them, each of which it runs as an action.
#include "base/Background.h"
#include "export/Video.h"
#include "support/SnapRun.h"
#include "support/TestSupport.h"
#include "tools/snap/SnapDriver.h"

#include <QtTest>
#include <map>
#include <set>

namespace {

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

// The states a user meets: before a replay is open, a replay open, Auto playing, and
// Auto having played to the end.
enum TState { sNoReplay, sLoaded, sAuto, sFinished, sStates };
const char* const StateNames[] = {"no replay", "loaded", "Auto running", "finished"};

// What each command's entry is in each state, in the order above; 1 on, 0 off.
struct TRule {
    const char* Command;
    bool On[sStates];
};
const TRule Rules[] = {
    {"open", {1, 1, 1, 1}},
    {"exit", {1, 1, 1, 1}},
    // As their buttons are: Auto ending at the end leaves Step, Skip and Restart off.
    {"step", {0, 1, 0, 0}},
    {"skip", {0, 1, 0, 0}},
    {"auto", {0, 1, 1, 1}},
    {"restart", {0, 1, 0, 0}},
    {"faster", {1, 1, 1, 1}},
    {"slower", {1, 1, 1, 1}},
    // A jump needs a replay; it lands during Auto too.
    {"back", {0, 1, 1, 1}},
    {"prevtime", {0, 1, 1, 1}},
    {"forward10", {0, 1, 1, 1}},
    {"back10", {0, 1, 1, 1}},
    {"first", {0, 1, 1, 1}},
    {"last", {0, 1, 1, 1}},
    {"goto", {0, 1, 1, 1}},
    {"find", {0, 1, 1, 1}},
    {"findnext", {0, 1, 1, 1}},
    {"findprev", {0, 1, 1, 1}},
    {"findregex", {0, 1, 1, 1}},
    {"prevmark", {0, 1, 1, 1}},
    {"nextmark", {0, 1, 1, 1}},
    {"bookmark", {0, 1, 1, 1}},
    {"savemarks", {0, 1, 1, 1}},
    {"marks", {0, 1, 1, 1}},
    {"watch", {0, 1, 1, 1}},
    {"loop", {0, 1, 1, 1}},
    {"panel", {1, 1, 1, 1}},
    {"seekbar", {1, 1, 1, 1}},
    {"fullscreen", {1, 1, 1, 1}},
    {"copytext", {1, 1, 1, 1}},
    {"copypicture", {1, 1, 1, 1}},
    {"savepicture", {0, 1, 1, 1}},
    // An export needs a replay, and the window standing still.
    {"exportgif", {0, 1, 0, 1}},
    {"exportcast", {0, 1, 0, 1}},
    // The same, and only when the system can make a video of some format.
    {"exportvideo", {0, 1, 0, 1}},
    {"keys", {1, 1, 1, 1}},
};

// The families, each member as the family's rule says.
const TRule FamilyRules[] = {
    {"pace", {1, 1, 1, 1}},
    {"percent", {0, 1, 1, 1}},
    {"zoom", {1, 1, 1, 1}},
};

// The entry of each command with one, on or off as the real menu item shows it.
std::map<std::string, bool> EntriesOn(const TForm1& form) {
    std::map<std::string, bool> on;
    for (const TCommand& command : form.Commands().Commands())
        if (!command.Name.empty() && !command.Item.empty())
            on[command.Name] = MenuItemOf(form, command.Item)->Enabled();
    return on;
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT

  private slots:
    // Each command with an entry, in each state, as the table of rules says; a playback
    // entry as its button is.
    void enabledInEachState() {
        TForm1* form = MakeForm();
        std::map<std::string, bool> seen[sStates];
        bool buttons[sStates][4] = {};
        auto take = [&](TState state) {
            seen[state] = EntriesOn(*form);
            TButton* const all[] = {form->Button1, form->Button2, form->Button3, form->Button4};
            for (int i = 0; i < 4; ++i)
                buttons[state][i] = all[i]->Enabled();
        };
        take(sNoReplay);
        OpenFile(form, Demo);
        take(sLoaded);
        {
            THookScope hooks;
            bool taken = false;
            hooks.OnPause([&] {
                if (!taken) {
                    taken = true;
                    take(sAuto);
                }
            });
            form->Button3->Click();
        }
        QCOMPARE(form->Finished, 1);
        take(sFinished);

        bool video = false;
        for (TVideoFormat format : VideoFormats)
            video = video || !VideoUnavailable(format);
        std::set<std::string> ruled;
        for (int state = 0; state < sStates; ++state) {
            for (const TRule& rule : Rules) {
                ruled.insert(rule.Command);
                QVERIFY2(seen[state].count(rule.Command), rule.Command);
                const bool on =
                    rule.On[state] && (video || rule.Command != std::string("exportvideo"));
                QVERIFY2(seen[state][rule.Command] == on,
                         (std::string(rule.Command) + ", " + StateNames[state]).c_str());
            }
            for (const TCommand& command : form->Commands().Commands())
                for (const TRule& rule : FamilyRules)
                    if (command.Family == rule.Command) {
                        ruled.insert(command.Name);
                        QVERIFY2(seen[state][command.Name] == rule.On[state],
                                 (command.Name + ", " + StateNames[state]).c_str());
                    }
            const char* const playing[] = {"step", "skip", "auto", "restart"};
            for (int i = 0; i < 4; ++i)
                QCOMPARE(seen[state][playing[i]], buttons[state][i]);
        }
        // No entry goes without a rule here.
        for (const auto& [name, on] : seen[sLoaded])
            QVERIFY2(ruled.count(name), name.c_str());
    }

    // Without a replay the keys of the entries that are off open nothing: no Go to, no
    // Find, no save dialog, no export.
    void keysOfEntriesOffDoNothing() {
        TForm1* form = MakeForm();
        QVERIFY(ShowActive(form));
        THookScope hooks;
        int dialogs = 0;
        hooks.AnswerAnyDialog([&dialogs](TCommonDialog&) {
            ++dialogs;
            return false;
        });
        hooks.AnswerSaveDialog([&dialogs](const TSaveDialog&) {
            ++dialogs;
            return std::optional<std::string>();
        });
        for (const char* key : {"Ctrl+G", "Ctrl+F", "/", "F3", "Shift+F3", "End", "Ctrl+Shift+S",
                                "Ctrl+E", "Ctrl+Shift+E"}) {
            const QKeySequence sequence = QKeySequence::fromString(key);
            QTest::keyClick(WindowOf(*form), sequence[0].key(), sequence[0].keyboardModifiers());
        }
        for (const char* name : {"goto", "find", "findnext", "savepicture", "exportgif"})
            form->Commands().Run(name);
        QCOMPARE(dialogs, 0);
        // The same keys with a replay open do open their dialogs.
        OpenFile(form, Demo);
        for (const char* key : {"Ctrl+G", "Ctrl+Shift+S", "Ctrl+E"}) {
            const QKeySequence sequence = QKeySequence::fromString(key);
            QTest::keyClick(WindowOf(*form), sequence[0].key(), sequence[0].keyboardModifiers());
        }
        QCOMPARE(dialogs, 3);
    }

    // A key or a click reaching the window tells the background work it has input to
    // handle; once its loop waits for events again, the work goes on.
    void inputPendingUntilIdle() {
        TForm1* form = MakeForm();
        form->Show();
        WindowOf(*form)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(WindowOf(*form)));
        OpenFile(form, Demo);
        const auto idle = [] {
            // Something to wake the wait at once: the loop still blocks for it first.
            QTimer::singleShot(0, [] {});
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        idle();
        QVERIFY(!InputPending());
        const std::int32_t line = form->LineIndex;
        QTest::keyClick(WindowOf(*form), Qt::Key_Right);
        QVERIFY(form->LineIndex != line); // the key stepped
        QVERIFY(InputPending());
        idle();
        QVERIFY(!InputPending());
        QTest::mouseClick(WidgetOf(*form->Button1), Qt::LeftButton);
        QVERIFY(InputPending());
        idle();
        QVERIFY(!InputPending());
    }

    // The context menu holds every command with an entry, the File menu's among them.
    void contextMenuHoldsEveryCommand() {
        TForm1* form = MakeForm();
        std::set<const TMenuItem*> inContext;
        std::function<void(const TMenuItem*)> collect = [&](const TMenuItem* item) {
            inContext.insert(item);
            for (int i = 0; i < item->Count(); ++i)
                collect(item->Item(i));
        };
        const TPopupMenu* context = ComponentOf<TPopupMenu>(*form, "PopupMenu1");
        for (int i = 0; i < context->Count(); ++i)
            collect(context->Item(i));
        for (const TCommand& command : form->Commands().Commands())
            if (!command.Name.empty() && !command.Item.empty())
                QVERIFY2(inContext.count(MenuItemOf(*form, command.Item)), command.Name.c_str());
        QCOMPARE(context->Item(0), form->R1);
        QCOMPARE(context->Item(context->Count() - 1), form->Exit1);
        // Open and Exit stay the window's: the File menu's own.
        QCOMPARE(ActionOf(*form->R1)->parent(), WindowOf(*form));
    }

    // --commands prints a command a line, its name, keys and menu path; every name is an
    // action the tool runs on the demo (a dialog it opens cancelled), and every family
    // member is reached by its value too.
    void everyListedCommandRuns() {
        const TProgramRun run = RunProgram(TLM_SNAP, {"--commands"}, TempDir());
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        const QStringList lines = QString::fromStdString(run.Out).split('\n', Qt::SkipEmptyParts);
        std::set<std::string> names;
        for (const QString& line : lines) {
            const QStringList cells = line.split('\t');
            QCOMPARE(cells.size(), 3);
            QVERIFY2(names.insert(cells[0].toStdString()).second, qPrintable(line));
        }
        QVERIFY(lines.contains("step\tRight .\t再生 > 進む ▼"));
        QVERIFY(lines.contains("percent50\t5\t移動 > 位置 > 50 %"));
        QVERIFY(lines.contains("open\tCtrl+O\tファイル > 開く"));
        TForm1* form = MakeForm();
        for (const TCommand& command : form->Commands().Commands())
            if (!command.Name.empty())
                QVERIFY2(names.count(command.Name), command.Name.c_str());
        for (const std::string& name : names)
            QVERIFY2(Snap({"open=" + Demo, "step", name}) == 0, name.c_str());
        QCOMPARE(Snap({"open=" + Demo, "zoom=3", "percent=50", "pace=10"}), 0);
        std::string error;
        for (const char* bad : {"zoom=5", "percent=55", "pace=3", "step=1", "goto=x", "zoom"}) {
            QVERIFY2(!ParseSnapArguments({bad}, error), bad);
            QVERIFY(!error.empty());
        }
    }
};

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
