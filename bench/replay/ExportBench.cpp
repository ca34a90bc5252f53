#include "ExportBench.h"

#include "app/Unit1.h"
#include "export/Animation.h"
#include "export/ExportDialog.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "playback/Steps.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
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
    hooks.AnswerSaveDialog(
        [&path](const TSaveDialog&) { return std::optional<std::string>(path); });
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
