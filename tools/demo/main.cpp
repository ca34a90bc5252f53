// tallowmere-make-demo: writes the demo replay. Run by hand to regenerate
// examples/demo.bat; with no file name the bytes go to standard output.
#include "tools/demo/DemoReplay.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: tallowmere-make-demo [FILE]\n";
        return 2;
    }
    try {
        const std::string bytes = MakeDemoReplay();
        if (argc < 2) {
            std::cout.write(bytes.data(), std::streamsize(bytes.size()));
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "tallowmere-make-demo: cannot write " << argv[1] << '\n';
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "tallowmere-make-demo: " << error.what() << '\n';
        return 1;
    }
}
