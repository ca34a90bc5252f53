// The export's figures on the benchmark's replay: a GIF of its first steps against Auto
// playing the same steps, the file against the same frames stored whole, and copying the
// screen as text.
#pragma once

#include <string>

class TForm1;

// Opens the replay in the shown form and prints one line per figure.
void RunExportBenchmark(TForm1& form, const std::string& replay);
