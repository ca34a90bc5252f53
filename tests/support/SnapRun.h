// The snapshot tool run in the test's own process, as its command line would run it.
#pragma once

#include <string>
#include <vector>

// The tool's exit status for these arguments (the program's name not among them); 2 with
// a warning when they are refused.
int Snap(const std::vector<std::string>& arguments);
