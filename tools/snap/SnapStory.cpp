/*
 * Refuses a match or chapter list that no action would fill, and later writes those lists and the
 * message history from the form's Story. StoryOptionsRefused needs only the parsed options, while
 * WriteStoryOutputs reads the form as the actions left it. The story is settled before its lists
 * are read, and the checks on the match list come before the first write, so a refusal leaves all
 * three outputs untouched. An empty result means success, even with nothing written.
 */
#include "tools/snap/SnapStory.h"

#include "app/Unit1.h"
#include "base/OutputFile.h"
#include "playback/History.h"
#include "playback/Matches.h"

#include <algorithm>

bool WatchesARow(const TSnapOptions& options) {
    return std::any_of(options.Actions.begin(), options.Actions.end(), [](const TSnapAction& a) {
        return a.Kind == akCommand && (a.Command == "watch" || a.Command == "marks");
    });
}

std::optional<std::string> StoryOptionsRefused(const TSnapOptions& options) {
    const bool find =
        std::any_of(options.Actions.begin(), options.Actions.end(), [](const TSnapAction& a) {
            return a.Kind == akCommand && (a.Command == "find" || a.Command == "findregex");
        });
    // An empty file name means the output was not asked for.
    if (!options.MatchesFile.empty() && !find)
        return std::string("--matches lists the matches of a find=TEXT or findregex=PATTERN");
    if (!options.ChaptersFile.empty() && !WatchesARow(options))
        return std::string("--chapters needs the row to watch: watch=ROW or marks=FILE");
    return std::nullopt;
}

namespace {

void WriteLine(TOutputFile& file, const std::string& line) {
    file.Write(line.data(), line.size());
    file.Write("\n", 1);
}

} // namespace

std::string WriteStoryOutputs(TForm1& form, TOutputFile* matches, TOutputFile* messages,
                              TOutputFile* chapters) {
    // The last find could not search: no list answers it, not even an empty one.
    if (matches && !form.Story.FindFailure().empty())
        return "the last find could not search: " + form.Story.FindFailure();
    if ((!matches && !messages && !chapters) || !form.Playback.CanJump())
        return {}; // nothing asked, or no replay: the lists are empty
    form.Story.Settle();
    TSteps& steps = form.Playback.Steps();
    const TMatchList* list = form.Story.Matches();
    // Stopped by the time limit, the list holds the matches found before: a part.
    if (matches && list && list->TimedOut())
        return "the regular expression took too long, so its matches were not all found";
    if (matches && list && list->Cut())
        return "more matches than the " + std::to_string(TMatchList::MostMatches) + " a list keeps";
    // The matches are described through the steps, so both must belong to the form's current
    // Lines. On a mismatch the output gets no lines and the call still succeeds.
    if (matches && list && list->Lines() == form.Lines && steps.List() == form.Lines) {
        TMatchDescriber describer(steps);
        for (std::size_t i = 0; i < list->Count(); ++i)
            WriteLine(*matches, MatchLine(describer.Describe(list->At(i))));
    }
    // Messages and chapters share one layout: step number, tab, time of that step, tab, text.
    auto write = [&](TOutputFile& file, const TTextLog& log) {
        for (std::size_t i = 0; i < log.Size(); ++i)
            WriteLine(file, std::to_string(log.Step(i)) + '\t' + StepTimeText(steps, log.Step(i)) +
                                '\t' + FieldText(std::string(log.Text(i))));
    };
    if (messages)
        write(*messages, form.Story.Messages());
    // Without a positive watched row, the chapters output stays empty and no reason is returned.
    if (chapters && form.Story.WatchRow() > 0)
        write(*chapters, form.Story.Chapters());
    return {};
}
