#include "ExportBench.h"

#include "app/Unit1.h"
#include "export/Animation.h"
#include "export/ExportDialog.h"
#include "export/ScreenText.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "playback/Steps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void Print(const char* figure, double value, const char* unit, const char* baseline, double base,
           const char* baseUnit, const char* goal, double ratio) {
    std::printf("%-30s %10.2f %-8s | %-30s %10.2f %-8s | ratio %6.2f  %s\n", figure, value, unit,
                baseline, base, baseUnit, ratio, goal);
    std::fflush(stdout);
}

long long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

void RunExportBenchmark(TForm1& form, const std::string& replay) {
    constexpr int Steps = 10000;
    THookScope hooks;
    std::string error;
    hooks.CatchErrors([&error](const std::string& message) { error = message; });
    hooks.AnswerOpenDialog(replay);
    form.R1->Click();
    const int last = std::min(Steps - 1, form.Playback.Steps().Last());
    if (!error.empty() || last < 1) {
        std::printf("export: the replay did not open: %s\n", error.c_str());
        return;
    }

    // Auto from the opening screen, stopped at the pause of the last step exported.
    int pauses = 0;
    hooks.OnPause([&] {
        if (++pauses == last)
            form.Playback.StopAutoPlay();
    });
    Clock::time_point start = Clock::now();
    form.Button3->Click();
    const double autoTime = Seconds(start);
    hooks.OnPause(nullptr);
    if (form.Playback.Position().Step != last)
        std::printf("export: Auto stopped at step %d, not %d\n", form.Playback.Position().Step,
                    last);

    // The export command with its dialogs answered, from the window at its last step.
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/steps.gif";
    hooks.Answer<TExportDialog>([last](TExportDialog& dialog) {
        dialog.Choice = {0, last, 500};
        return true;
    });
    // The GIF first, then the recording, each to its own name.
    hooks.AnswerSaveDialog([&path, &folder](const TSaveDialog& dialog) {
        return std::optional<std::string>(dialog.Filter.find("*.cast") != std::string::npos
                                              ? folder.path().toStdString() + "/steps.cast"
                                              : path);
    });
    hooks.OnProgress([](int, int) { return true; });
    start = Clock::now();
    MenuItemOf(form, "ExportGif1")->Click();
    const double exportTime = Seconds(start);
    const long long size = FileSize(path);
    if (!error.empty() || size <= 0)
        std::printf("export: no file written: %s\n", error.c_str());

    // The same frames stored whole, for the size.
    long long wholeSize = -1;
    {
        const std::string wholePath = folder.path().toStdString() + "/whole.gif";
        TStepAnimation whole({&form,
                              {form.Image1, form.Image3, form.Image4},
                              form.Label1,
                              {form.Button1, form.Button2, form.Button3, form.Button4}},
                             wholePath, 500, true);
        AddSteps(whole, form.Playback.Steps(), 0, last, nullptr);
        whole.Commit();
        wholeSize = FileSize(wholePath);
    }

    char label[64];
    std::snprintf(label, sizeof label, "export, GIF of %d steps", last + 1);
    Print(label, exportTime, "s", "Auto over the same steps", autoTime, "s", "goal <= 3",
          exportTime / autoTime);
    Print("export, GIF file", double(size) / (1 << 20), "MB", "the same frames stored whole",
          double(wholeSize) / (1 << 20), "MB", "goal <= 0.25", double(size) / double(wholeSize));

    // The same steps as a terminal recording, against copying each of them as text: both
    // play the steps beside the window, the recording also finds what changed and
    // writes the file. Its size against the replay's lines of those steps.
    const std::string castPath = folder.path().toStdString() + "/steps.cast";
    start = Clock::now();
    MenuItemOf(form, "ExportCast1")->Click();
    const double castTime = Seconds(start);
    const long long castSize = FileSize(castPath);
    if (!error.empty() || castSize <= 0)
        std::printf("export: no recording written: %s\n", error.c_str());
    start = Clock::now();
    std::size_t textBytes = 0;
    {
        TSteps& steps = form.Playback.Steps();
        TStepPlayer player(steps.StateOf(0), steps.List());
        for (int step = 0; step <= last; ++step) {
            if (step > 0)
                player.Step();
            const TStepState shown = player.Shown();
            textBytes += ScreenText(shown.Screen, shown.Play.TimeCaption).size();
        }
    }
    const double textTime = Seconds(start);
    if (textBytes == 0)
        std::printf("export: no text\n");
    const TStringList& lines = *form.Lines;
    const int endLine = std::min(form.Playback.Steps().StateOf(last).Play.LineIndex + 1,
                                 static_cast<int>(lines.Count()));
    const double replayBytes = double(lines.Offset(endLine));
    std::snprintf(label, sizeof label, "export, asciicast of %d steps", last + 1);
    Print(label, castTime, "s", "copy as text of the same steps", textTime, "s", "goal <= 1.5",
          castTime / textTime);
    Print("export, asciicast file", double(castSize) / (1 << 20), "MB", "the replay's lines",
          replayBytes / (1 << 20), "MB", "goal <= 2", double(castSize) / replayBytes);

    // Copying the screen as text, at the step the window stands on.
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i) {
        start = Clock::now();
        MenuItemOf(form, "CopyText1")->Click();
        times.push_back(Seconds(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2], high = times[times.size() * 99 / 100];
    Print("copy as text, median", median, "ms", "the goal", 1.0, "ms", "goal < 1", median);
    Print("copy as text, 99th percentile", high, "ms", "the goal", 1.0, "ms", "goal < 1", high);
}

void RunArchiveBenchmark(const std::string& snap, const std::string& replay) {
    constexpr int Replays = 200;
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    for (int i = 0; i < Replays; ++i)
        QFile::copy(QString::fromStdString(replay),
                    QString::fromStdString(dir + "/r" + std::to_string(i) + ".bat"));
    // The README's command line, the tool named by its path here; one after another with
    // a single process at a time.
    auto run = [&](const std::string& processes) {
        const std::string command = "find '" + dir + "' -name '*.bat' -print0 | xargs -0 -P " +
                                    processes + " -I{} '" + snap +
                                    "' --png {}.png --cast {}.cast open={} last";
        const Clock::time_point start = Clock::now();
        const int status = std::system(command.c_str());
        const double time = Seconds(start);
        int written = 0;
        for (int i = 0; i < Replays; ++i) {
            const std::string name = dir + "/r" + std::to_string(i) + ".bat";
            written += FileSize(name + ".png") > 0 && FileSize(name + ".cast") > 0;
            std::remove((name + ".png").c_str());
            std::remove((name + ".cast").c_str());
        }
        if (status != 0 || written != Replays)
            std::printf("archive: status %d, %d of %d replays written\n", status, written, Replays);
        return time;
    };
    const double serial = run("1");
    const double fanned = run("\"$(nproc)\"");
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    char label[64], goal[32];
    std::snprintf(label, sizeof label, "archive, per replay, %u cores", cores);
    std::snprintf(goal, sizeof goal, "goal <= %.2f", 3.0 / cores);
    Print(label, fanned / Replays * 1000, "ms", "one replay after another", serial / Replays * 1000,
          "ms", goal, fanned / serial);
}
