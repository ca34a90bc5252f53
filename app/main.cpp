#include "app/Program.h"
#include "base/OutputFile.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before Qt opens anything: nothing it opens may take the place of a standard stream.
    if (!OpenStandardDescriptors())
        return 1;
    // Started without standard output, the program writes nothing there, as before.
    if (StartedClosed(STDOUT_FILENO))
        std::cout.setstate(std::ios::badbit);
    return TallowmereMain(argc, argv, std::cout, std::cerr);
}
