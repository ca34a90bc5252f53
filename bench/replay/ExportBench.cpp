#include "ExportBench.h"

#include "app/Unit1.h"
#include "base/Background.h"
#include "export/Animation.h"
#include "export/ExportDialog.h"
#include "export/Gif.h"
#include "export/ScreenText.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "playback/Steps.h"
#include "support/VideoRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gif_lib.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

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

// What ffprobe counts in a video: its frames, read one by one, and its length in seconds;
// -1 for either it cannot tell.
std::pair<long long, double> Probe(const std::string& path) {
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                                "-show_entries stream=nb_read_frames:format=duration "
                                "-of default=noprint_wrappers=1 '" +
                                path + "' 2>/dev/null";
    std::pair<long long, double> found{-1, -1};
    if (std::FILE* probe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, probe)) {
            const std::string text = line;
            if (text.rfind("nb_read_frames=", 0) == 0)
                found.first = std::atoll(text.c_str() + 15);
            else if (text.rfind("duration=", 0) == 0)
                found.second = std::atof(text.c_str() + 9);
        }
        ::pclose(probe);
    }
    return found;
}

// The video export beside the GIF's of the same steps: its time and size, ffprobe's
// frames and length; then over the first steps, the lossless file's pixels against the
// window's pictures, and the lossy files' cells and PSNR against them scaled x2.
void VideoFigures(TForm1& form, const std::string& folder, int last, double gifTime,
                  long long gifSize) {
    const int frameMs = 500;
    const std::string mp4 = folder + "/steps.mp4";
    const Clock::time_point start = Clock::now();
    const bool written = form.Sharing.ExportVideo(TExportChoice{0, last, frameMs}, mp4, {});
    const double videoTime = Seconds(start);
    if (!written || FileSize(mp4) <= 0) {
        std::printf("export: no video written\n");
        return;
    }
    char label[64];
    std::snprintf(label, sizeof label, "export, MP4 x2 of %d steps", last + 1);
    Print(label, videoTime, "s", "the GIF export, same steps", gifTime, "s", "goal <= 2",
          videoTime / gifTime);
    Print("export, MP4 file", double(FileSize(mp4)) / (1 << 20), "MB", "the GIF file",
          double(gifSize) / (1 << 20), "MB", "goal <= 0.5",
          double(FileSize(mp4)) / double(gifSize));
    const std::pair<long long, double> probed = Probe(mp4);
    Print("export, MP4 frames (ffprobe)", double(probed.first), "", "the steps", double(last + 1),
          "", "goal: within 1", double(probed.first) / double(last + 1));
    Print("export, MP4 length (ffprobe)", probed.second, "s", "steps x frame time",
          (last + 1) * frameMs / 1000.0, "s", "goal: within 1 frame",
          probed.second / ((last + 1) * frameMs / 1000.0));

    // The quality over the first steps, against the window's pictures of them.
    const int checked = std::min(last, 299);
    struct TKind {
        const char* Name;
        TVideo Video;
    };
    std::vector<TKind> kinds = {{"mkv", {}}, {"mp4", {}}, {"webm", {}}};
    for (TKind& kind : kinds) {
        const std::string path = folder + "/first." + kind.Name;
        form.Sharing.ExportVideo(TExportChoice{0, checked, frameMs}, path, {});
        kind.Video = ReadVideo(path);
    }
    long long differing = 0, compared = 0;
    std::vector<double> worstLevels(kinds.size(), 0), lowestPsnr(kinds.size(), 99);
    for (int step = 0; step <= checked; ++step) {
        form.Playback.GoToStep(step);
        const QImage picture = ClientPictureOf(form).convertToFormat(QImage::Format_RGB32);
        const QImage scaled = ScaledBy(picture, 2, picture.size() * 2);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const TVideo& video = kinds[k].Video;
            if (std::size_t(step) >= video.Frames.size() ||
                video.Frames[std::size_t(step)].size() != scaled.size()) {
                worstLevels[k] = 255;
                lowestPsnr[k] = 0;
                continue;
            }
            const QImage& frame = video.Frames[std::size_t(step)];
            if (k == 0) {
                for (int y = 0; y < frame.height(); ++y)
                    for (int x = 0; x < frame.width(); ++x)
                        differing += frame.pixel(x, y) != scaled.pixel(x, y);
                compared += qint64(frame.width()) * frame.height();
                continue;
            }
            worstLevels[k] = std::max(worstLevels[k], WorstCellLevels(frame, scaled, 2));
            lowestPsnr[k] = std::min(lowestPsnr[k], Psnr(frame, scaled));
        }
    }
    // Back where the figures after these expect the window.
    form.Playback.GoToStep(last);
    for (const TKind& kind : kinds)
        if (!kind.Video.Error.empty() || int(kind.Video.Frames.size()) != checked + 1)
            std::printf("export: the %s video of %d steps read back with %zu frames: %s\n",
                        kind.Name, checked + 1, kind.Video.Frames.size(), kind.Video.Error.c_str());
    std::snprintf(label, sizeof label, "export, MKV pixels, %d steps", checked + 1);
    Print(label, double(differing), "differ", "pixels compared", double(compared), "",
          "goal: 0 differ", double(differing) / double(std::max<long long>(compared, 1)));
    for (std::size_t k = 1; k < kinds.size(); ++k) {
        std::snprintf(label, sizeof label, "export, %s x2 worst cell", kinds[k].Name);
        Print(label, worstLevels[k], "levels", "the goal", 8, "levels", "goal <= 1",
              worstLevels[k] / 8);
        std::snprintf(label, sizeof label, "export, %s x2 lowest PSNR", kinds[k].Name);
        Print(label, lowestPsnr[k], "dB", "the goal", 40, "dB", "goal >= 1", lowestPsnr[k] / 40);
    }
}

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

// The limit of the export: the frames of a GIF file, each the rectangle it stores with
// its table and time, encoded by giflib alone, one file of its own each as the writer
// makes them, on as many threads as the writer has. The time, or -1.
double GiflibAlone(const std::string& path) {
    int error = 0;
    GifFileType* in = DGifOpenFileName(path.c_str(), &error);
    if (!in || DGifSlurp(in) != GIF_OK) {
        if (in)
            DGifCloseFile(in, &error);
        return -1;
    }
    const int threads = BackgroundThreads();
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto encode = [&] {
        std::vector<unsigned char> bytes;
        for (int frame; (frame = next++) < in->ImageCount;) {
            const SavedImage& image = in->SavedImages[frame];
            bytes.clear();
            int code = 0;
            GifFileType* out = EGifOpen(&bytes, AppendBytes, &code);
            if (!out) {
                failed = true;
                return;
            }
            EGifSetGifVersion(out, true);
            bool ok =
                EGifPutScreenDesc(out, in->SWidth, in->SHeight, 8, 0, in->SColorMap) == GIF_OK;
            for (int e = 0; ok && e < image.ExtensionBlockCount; ++e)
                ok = EGifPutExtension(out, image.ExtensionBlocks[e].Function,
                                      image.ExtensionBlocks[e].ByteCount,
                                      image.ExtensionBlocks[e].Bytes) == GIF_OK;
            const GifImageDesc& desc = image.ImageDesc;
            ok = ok && EGifPutImageDesc(out, desc.Left, desc.Top, desc.Width, desc.Height, false,
                                        desc.ColorMap) == GIF_OK;
            for (int y = 0; ok && y < desc.Height; ++y)
                ok = EGifPutLine(out, image.RasterBits + std::size_t(y) * desc.Width, desc.Width) ==
                     GIF_OK;
            EGifCloseFile(out, &code);
            if (!ok)
                failed = true;
        }
    };
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(encode);
    for (std::thread& worker : workers)
        worker.join();
    const double time = Seconds(start);
    DGifCloseFile(in, &error);
    return failed ? -1 : time;
}

} // namespace

double RunProgram(const std::vector<std::string>& arguments) {
    return RunProgramMeasured(arguments).Seconds;
}

TProgramCost RunProgramMeasured(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return {};
    // The child's own peak, read while it runs: what the kernel reports at its end counts
    // the memory of this process too, which the child shared until it started the program.
    double peak = 0;
    int status = 0;
    for (pid_t done = 0; (done = ::waitpid(child, &status, WNOHANG)) != child;) {
        if (done < 0)
            return {};
        std::ifstream file("/proc/" + std::to_string(child) + "/status");
        for (std::string line; std::getline(file, line);)
            if (line.compare(0, 6, "VmHWM:") == 0)
                peak = std::max(peak, std::stod(line.substr(6)) / 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {Seconds(start), peak};
}

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

void RunSnapCastBenchmark(const std::string& replay) {
    // The tool's recording of a whole Auto against the same run writing the screen as
    // text: the recording goes to its file as it is made, so its memory is the tool's
    // own and its time what finding the changes adds. Runs in turn, each first as often.
    QTemporaryDir folder;
    const std::string at = folder.path().toStdString();
    const std::vector<std::string> cast = {TLM_SNAP, "--cast", at + "/run.cast", "open=" + replay,
                                           "auto"};
    const std::vector<std::string> text = {TLM_SNAP, "--text", at + "/run.txt", "open=" + replay,
                                           "auto"};
    std::vector<double> castTimes, textTimes, castMemory, textMemory;
    for (int run = 0; run < 5; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool castNow = (run + turn) % 2 == 0;
            const TProgramCost cost = RunProgramMeasured(castNow ? cast : text);
            if (cost.Seconds < 0) {
                std::printf("export: tallowmere-snap failed, with --%s\n",
                            castNow ? "cast" : "text");
                return;
            }
            (castNow ? castTimes : textTimes).push_back(cost.Seconds);
            (castNow ? castMemory : textMemory).push_back(cost.PeakMegabytes);
        }
    }
    const double castBest = *std::min_element(castTimes.begin(), castTimes.end());
    const double textBest = *std::min_element(textTimes.begin(), textTimes.end());
    Print("export, snap --cast auto, best", castBest, "s", "the same with --text, best", textBest,
          "s", "goal <= 1.5", castBest / textBest);
    Print("export, snap --cast auto, median", Median(castTimes), "s", "the same with --text",
          Median(textTimes), "s", "goal <= 1.5", Median(castTimes) / Median(textTimes));
    Print("export, snap --cast auto, memory", Median(castMemory), "MB", "the same with --text",
          Median(textMemory), "MB", "goal <= 1.1", Median(castMemory) / Median(textMemory));
    std::printf("export, snap --cast auto, file %.2f MB\n",
                double(FileSize(at + "/run.cast")) / (1 << 20));
}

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
    // What the snapshot tool's animation adds: the run with it against the run without,
    // which plays and shows the same steps. Over the export's own steps, the same frames
    // and one of the window before the opening; over the first 1,000, where the tool's
    // start (the first frame drawn whole, the writer's threads, the last frames'
    // compressing) and the steps still being counted weigh ten times as much a frame.
    struct TSnapRuns {
        std::vector<std::string> Plain, Animated;
        double PlainTime = 1e30, AnimatedTime = 1e30;
        bool Failed = false;
        // A frame after start-up and one after each action.
        double Frame() const { return (AnimatedTime - PlainTime) / double(Plain.size()); }
    };
    auto snapRuns = [&](int steps) {
        TSnapRuns runs;
        runs.Plain = {TLM_SNAP, "open=" + replay};
        runs.Plain.insert(runs.Plain.end(), std::size_t(steps), "step");
        runs.Animated = {TLM_SNAP, "--gif", folder.path().toStdString() + "/snap.gif"};
        runs.Animated.insert(runs.Animated.end(), runs.Plain.begin() + 1, runs.Plain.end());
        return runs;
    };
    TSnapRuns sameFrames = snapRuns(last), first1000 = snapRuns(std::min(last, 1000));
    // The best of three, as the baseline's; the tool's runs between the export's, so that a
    // host's changing load weighs on both alike.
    double exportTime = 1e30;
    for (int run = 0; run < 3; ++run) {
        start = Clock::now();
        form.Commands().Run("exportgif");
        exportTime = std::min(exportTime, Seconds(start));
        for (TSnapRuns* runs : {&sameFrames, &first1000}) {
            // In turn first, so that what one run leaves behind weighs on both.
            double plain, animated;
            if (run % 2 == 0) {
                plain = RunProgram(runs->Plain);
                animated = RunProgram(runs->Animated);
            } else {
                animated = RunProgram(runs->Animated);
                plain = RunProgram(runs->Plain);
            }
            runs->Failed = runs->Failed || plain < 0 || animated < 0;
            runs->PlainTime = std::min(runs->PlainTime, plain);
            runs->AnimatedTime = std::min(runs->AnimatedTime, animated);
        }
    }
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
    double giflib = 1e30;
    for (int run = 0; run < 3; ++run)
        giflib = std::min(giflib, GiflibAlone(path));
    Print(label, exportTime, "s", "giflib alone, same threads", giflib, "s", "goal <= 1.3",
          exportTime / giflib);
    Print(label, exportTime, "s", "Auto over the same steps", autoTime, "s", "",
          exportTime / autoTime);
    Print("export, GIF file", double(size) / (1 << 20), "MB", "the same frames stored whole",
          double(wholeSize) / (1 << 20), "MB", "goal <= 0.25", double(size) / double(wholeSize));

    VideoFigures(form, folder.path().toStdString(), last, exportTime, size);

    const double exportFrame = exportTime / double(last + 1);
    if (sameFrames.Failed || first1000.Failed) {
        std::printf("export: tallowmere-snap failed, with or without --gif\n");
    } else {
        Print("export, tallowmere-snap --gif", sameFrames.Frame() * 1000, "ms",
              "the window's export a frame", exportFrame * 1000, "ms", "goal <= 1.2",
              sameFrames.Frame() / exportFrame);
        Print("export, snap --gif, 1,000 steps", first1000.Frame() * 1000, "ms",
              "the export a frame, 10,000 steps", exportFrame * 1000, "ms", "",
              first1000.Frame() / exportFrame);
        // The whole run a frame, its start, Open and the stepping with it.
        const double wholeRun = sameFrames.AnimatedTime / double(sameFrames.Plain.size());
        Print("export, snap run with --gif", wholeRun * 1000, "ms", "the window's export a frame",
              exportFrame * 1000, "ms", "", wholeRun / exportFrame);
    }

    // The same steps as a terminal recording, against copying each of them as text: both
    // play the steps beside the window, the recording also finds what changed and
    // writes the file. Its size against the replay's lines of those steps.
    const std::string castPath = folder.path().toStdString() + "/steps.cast";
    start = Clock::now();
    form.Commands().Run("exportcast");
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
        form.Commands().Run("copytext");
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
