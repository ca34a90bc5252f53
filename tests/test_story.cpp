// What happened in a replay, as the snapshot tool lists it: every match of a find in the
// order F3 visits them, on the cells the screen shows it; the message history; the
// chapters of a watched row, from watch= or a marks file.
#include "support/SnapRun.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "base/ShiftJis.h"
#include "export/ScreenText.h"
#include "gui/Hooks.h"
#include "playback/Marks.h"

#include <QtTest>
#include <sstream>

namespace {

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

// The lines of a file, each cut at its tabs; every line must have the fields given.
std::vector<std::vector<std::string>> Rows(const std::string& path, std::size_t fields) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream text(ReadFile(path));
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> row;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            row.push_back(line.substr(at, tab - at));
        row.push_back(line.substr(at));
        if (row.size() != fields)
            return {};
        rows.push_back(row);
    }
    return rows;
}

int Step(TForm1* form) { return form->Playback.Position().Step; }

// The window at a step, as a jump shows it.
TTextScreen ScreenAt(TForm1* form, int step) {
    form->Playback.GoToStep(step);
    return form->Sharing.TextScreen();
}

} // namespace

class StoryTest : public QObject {
    Q_OBJECT

  private slots:
    void matchesAreWhatF3VisitsWhereTheScreenShowsThem() {
        const std::string file = FreshFolder("matches") + "/m.tsv";
        QCOMPARE(Snap({"--matches", file, "open=" + Demo, "find=回復の薬"}), 0);
        const auto rows = Rows(file, 6);
        QVERIFY(rows.size() >= 3);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        std::vector<int> visited;
        THookScope hooks; // past the last match, no going on from the first
        hooks.AnswerQuestions([](const std::string&) { return false; });
        hooks.CatchMessages([](const std::string&) {});
        QVERIFY(form->Navigation.FindText("回復の薬") == TFindResult::Found);
        do
            visited.push_back(Step(form));
        while (form->Navigation.FindAgain(false) == TFindResult::Found);
        std::vector<int> listed;
        for (const auto& row : rows) {
            const int step = std::stoi(row[0]);
            if (listed.empty() || listed.back() != step)
                listed.push_back(step);
            const TTextScreen screen = ScreenAt(form, step);
            QCOMPARE(row[1], CaptionText(form->Label1->Caption()));
            const int line = std::stoi(row[3]), column = std::stoi(row[4]);
            QCOMPARE(screen.At(line, column).Code, U'回');
            QCOMPARE(screen.At(line, column + 2).Code, U'復');
            QVERIFY(row[5].find("回復の薬") != std::string::npos);
            QVERIFY(row[2] == "map" || row[2] == "side" || row[2] == "message");
        }
        QCOMPARE(listed, visited);
    }

    void messagesAreEachTextTheMessageRowsShowed() {
        const std::string file = FreshFolder("messages") + "/h.tsv";
        QCOMPARE(Snap({"--messages", file, "open=" + Demo}), 0);
        const auto rows = Rows(file, 3);
        QVERIFY(rows.size() > 5);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        // Each entry is on a message row at its step, and was not there the step before.
        for (const auto& row : rows) {
            const int step = std::stoi(row[0]);
            auto rowText = [&](const TTextScreen& screen, int line) {
                std::string text = ScreenText(screen);
                std::istringstream lines(text);
                for (int i = 1; std::getline(lines, text) && i < line; ++i)
                    ;
                const std::size_t first = text.find_first_not_of(' ');
                return first == std::string::npos ? std::string() : text.substr(first);
            };
            const TTextScreen now = ScreenAt(form, step);
            QCOMPARE(row[1], CaptionText(form->Label1->Caption()));
            const int line = rowText(now, 23) == row[2] ? 23 : 24;
            QCOMPARE(rowText(now, line), row[2]);
            if (step > 0)
                QVERIFY(rowText(ScreenAt(form, step - 1), line) != row[2]);
        }
    }

    void chaptersOfAWatchedRowFromTheMarksFileToo() {
        const std::string folder = FreshFolder("chapters");
        QCOMPARE(Snap({"--chapters", folder + "/w.tsv", "open=" + Demo, "watch=3"}), 0);
        const auto rows = Rows(folder + "/w.tsv", 3);
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows[0][0], std::string("0"));
        QVERIFY(rows[0][2].find("レベル") == 0);
        // The same row named by a marks file, beside a bookmark and a line it cannot read.
        const std::string marks = TempFile("demo-watch.marks", "watch\t3\n5\tnote\nnonsense\n");
        QCOMPARE(Snap({"--chapters", folder + "/m.tsv", "--trace", folder + "/t.txt",
                       "open=" + Demo, "marks=" + marks}),
                 0);
        QCOMPARE(ReadFile(folder + "/m.tsv"), ReadFile(folder + "/w.tsv"));
        QVERIFY(ReadFile(folder + "/t.txt").find("3 行目") != std::string::npos);
    }

    void refusedWithoutWhatTheyList() {
        const std::string folder = FreshFolder("refused");
        QCOMPARE(Snap({"--matches", folder + "/m.tsv", "open=" + Demo}), 2);
        QCOMPARE(Snap({"--chapters", folder + "/c.tsv", "open=" + Demo}), 2);
        QCOMPARE(Snap({"open=" + Demo, "watch=0"}), 2);
        QCOMPARE(Snap({"open=" + Demo, "watch=26"}), 2);
        QCOMPARE(Snap({"open=" + Demo, "marks="}), 2);
        // A marks file is a file the run reads: never an output.
        const std::string marks = TempFile("read.marks", "1\ta\n");
        QCOMPARE(Snap({"--messages", marks, "open=" + Demo, "marks=" + marks}), 2);
        QCOMPARE(ReadFile(marks), std::string("1\ta\n"));
        QVERIFY(Names(folder).empty());
    }
};

QTEST_MAIN(StoryTest)
#include "test_story.moc"
