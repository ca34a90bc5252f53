// The export's figures on the benchmark's replay: a GIF of its first steps against Auto
// playing the same steps, the file against the same frames stored whole, a terminal
// recording of the same steps against copying each as text, its size against the
// replay's, and copying the screen as text; then the snapshot tool's recording of a whole
// Auto against the same run writing text, and an archive of small replays rendered one
// process per replay.
#pragma once

#include <string>
#include <vector>

class TForm1;

// A program run to its end, its output dropped: the wall time, or -1 when it failed.
double RunProgram(const std::vector<std::string>& arguments);
// The same, with the most memory it held at once (sampled as it runs, so the time is
// within a few milliseconds).
struct TProgramCost {
    double Seconds = -1;
    double PeakMegabytes = -1;
};
TProgramCost RunProgramMeasured(const std::vector<std::string>& arguments);

// The snapshot tool's recording of a whole Auto of the replay against the same run
// writing the screen as text: the time (best and median of five) and the memory.
void RunSnapCastBenchmark(const std::string& replay);

// Opens the replay in the shown form and prints one line per figure.
void RunExportBenchmark(TForm1& form, const std::string& replay);

// An archive of 200 copies of a small replay rendered as the README shows, a PNG and a
// recording each, by the snapshot tool at snap: one process at a time against one per
// core (xargs -P), per replay.
void RunArchiveBenchmark(const std::string& snap, const std::string& replay);
