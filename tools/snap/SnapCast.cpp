#include "tools/snap/SnapCast.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The widest time the header may have to hold.
constexpr long long LongestDurationMs = std::numeric_limits<long long>::max();

// The titles the run can end with: the program's, and each replay an action opens.
std::vector<std::string> TitlesOf(const TSnapOptions& options) {
    std::vector<std::string> titles = {CastTitle("")};
    for (const TSnapAction& action : options.Actions)
        if (action.Kind == akOpen && !action.Path.empty())
            titles.push_back(CastTitle(action.Path));
    return titles;
}

} // namespace

TSnapCast::TSnapCast(TOutputFile& file, const TSnapOptions& options)
    : File(file), ChapterMarkers(options.CastChapters),
      Recorder(options.FrameMs,
               options.CastChapters ? TCastMarkers::Chapters : TCastMarkers::Time) {
    const std::vector<std::string> titles = TitlesOf(options);
    if (File.InPlace()) {
        const std::string header = CastHeader(titles.back(), std::nullopt);
        File.Write(header.data(), header.size());
        return;
    }
    for (const std::string& title : titles)
        HeaderRoom = std::max(HeaderRoom, CastHeader(title, LongestDurationMs).size());
    const std::string blanks = std::string(HeaderRoom - 1, ' ') + '\n';
    File.Write(blanks.data(), blanks.size());
}

const std::string* TSnapCast::ChapterAt(TPlayback& playback, int watchRow) {
    const TPlayback::TPosition position =
        watchRow > 0 && playback.CanJump() ? playback.Position() : TPlayback::TPosition{};
    const int step = position.Exact ? position.Step : -1;
    if (step < 0 || watchRow != ShownRow) {
        ShownStep = -1, ShownRow = watchRow;
        if (step < 0)
            return nullptr;
    }
    if (step == ShownStep)
        return nullptr; // shown already
    TSteps& steps = playback.Steps();
    std::string text = WatchedRowText(steps.StateOf(step).Screen, watchRow);
    // The text before it: the frame before's when that was the step before, or else
    // the last the row showed that was not blank.
    std::string before;
    if (ShownStep >= 0 && ShownStep + 1 == step)
        before = ShownText;
    else
        for (int back = step - 1; back >= 0 && before.empty(); --back)
            before = WatchedRowText(steps.StateOf(back).Screen, watchRow);
    const bool starts = !text.empty() && text != before;
    ShownStep = step;
    ShownText = text.empty() ? before : text;
    return starts ? &ShownText : nullptr;
}

void TSnapCast::Add(const TSharing& window, const std::string& caption, TPlayback& playback,
                    int watchRow) {
    const TTextScreen& screen = window.TextScreen(Screens);
    Recorder.Add(screen, caption, Events, &Screens.Damage(),
                 ChapterMarkers ? ChapterAt(playback, watchRow) : nullptr);
    File.Write(Events.data(), Events.size());
    Events.clear();
}

void TSnapCast::Finish(const std::string& title) {
    Recorder.Finish(Events);
    File.Write(Events.data(), Events.size());
    Events.clear();
    if (File.InPlace())
        return;
    std::string header = CastHeader(title, Recorder.DurationMs());
    // Every title the run can end with has room; one that had none would be written
    // empty rather than over the recording's first event.
    if (header.size() > HeaderRoom)
        header = CastHeader("", Recorder.DurationMs());
    header.insert(header.size() - 1, HeaderRoom - header.size(), ' ');
    File.WriteAt(0, header.data(), header.size());
}
