// tallowmere-snap: the viewer without a display, driven by a list of actions.
#include "base/OutputFile.h"
#include "tools/snap/SnapDriver.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before Qt opens anything: nothing it opens may take the place of a standard stream,
    // and "-" for a standard output the tool was started without is refused.
    if (!OpenStandardDescriptors())
        return 1;
    // Started without standard output, the tool writes nothing there, as before.
    if (StartedClosed(STDOUT_FILENO))
        std::cout.setstate(std::ios::badbit);
    return SnapMain(argc, argv);
}
