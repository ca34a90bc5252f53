#include "tools/snap/SnapStory.h"

#include "app/Unit1.h"
#include "base/OutputFile.h"
#include "base/ShiftJis.h"
#include "playback/History.h"
#include "playback/Marks.h"
#include "playback/Matches.h"

bool ParseStoryAction(const std::string& word, TSnapAction& action, std::string& error) {
    if (word.compare(0, 6, "watch=") == 0) {
        const std::string row = word.substr(6);
        int value = 0;
        if (row.empty() || row.size() > 2 ||
            row.find_first_not_of("0123456789") != std::string::npos ||
            (value = std::stoi(row)) < 1 || value > 25) {
            error = "watch= takes a screen row from 1 to 25: " + word;
            return true;
        }
        action.Kind = akWatch;
        action.Value = value;
        action.Text = row;
        return true;
    }
    if (word.compare(0, 6, "marks=") == 0) {
        if (word.size() == 6) {
            error = "marks= takes a file: " + word;
            return true;
        }
        action.Kind = akMarks;
        action.Path = word.substr(6);
        return true;
    }
    return false;
}

std::optional<std::string> StoryOptionsRefused(const TSnapOptions& options) {
    bool find = false, watch = false;
    for (const TSnapAction& action : options.Actions) {
        find = find || (action.Kind == akCommand && action.Command == "find" && action.Argument);
        watch = watch || action.Kind == akWatch || action.Kind == akMarks;
    }
    if (!options.MatchesFile.empty() && !find)
        return std::string("--matches lists the matches of a find=TEXT action");
    if (!options.ChaptersFile.empty() && !watch)
        return std::string("--chapters needs the row to watch: watch=ROW or marks=FILE");
    return std::nullopt;
}

void PerformStoryAction(const TSnapAction& action, TForm1& form, TStoryChoice& choice,
                        const std::function<void(const std::string&)>& note) {
    if (action.Kind == akWatch) {
        choice.WatchRow = static_cast<int>(action.Value);
        return;
    }
    TMarksRead read;
    if (!LoadMarksFile(action.Path, read)) {
        note("しおりを読めません: " + action.Path);
        return;
    }
    choice.MarksFile = action.Path;
    if (form.Playback.CanJump())
        FitMarks(read, ReplayFingerprint(*form.Lines), form.Playback.Steps().Last());
    if (read.Marks.WatchRow > 0)
        choice.WatchRow = read.Marks.WatchRow;
    const std::string problems = MarksProblemsText(read);
    if (!problems.empty())
        note(problems);
}

namespace {

void WriteLine(TOutputFile& file, const std::string& line) {
    file.Write(line.data(), line.size());
    file.Write("\n", 1);
}

} // namespace

void WriteStoryOutputs(const TStoryChoice& choice, TForm1& form, TOutputFile* matches,
                       TOutputFile* messages, TOutputFile* chapters) {
    TPlayback& playback = form.Playback;
    if (!playback.CanJump())
        return; // no replay: the lists are empty
    TSteps& steps = playback.Steps();
    if (matches) {
        if (const std::optional<std::string> bytes = ToShiftJisExactly(choice.FindText)) {
            TMatchList list;
            list.Start(steps, form.Lines, TSearchPattern::Text(*bytes));
            list.Wait();
            for (std::size_t i = 0; i < list.Count(); ++i)
                WriteLine(*matches, MatchLine(DescribeMatch(steps, *form.Lines, list.At(i))));
        }
    }
    if (messages || chapters) {
        TTextLog messageLog(2), chapterLog(1, true);
        LogRows(steps, messages ? &messageLog : nullptr, choice.WatchRow,
                chapters && choice.WatchRow > 0 ? &chapterLog : nullptr);
        auto write = [&](TOutputFile& file, const TTextLog& log) {
            for (std::size_t i = 0; i < log.Size(); ++i)
                WriteLine(file, std::to_string(log.Step(i)) + '\t' +
                                    StepTimeText(steps, log.Step(i)) + '\t' +
                                    FieldText(std::string(log.Text(i))));
        };
        if (messages)
            write(*messages, messageLog);
        if (chapters)
            write(*chapters, chapterLog);
    }
}
