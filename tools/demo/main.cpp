// tallowmere-make-demo: writes the demo replay. Run by hand to regenerate
// examples/demo.bat; with no file name, or -, the bytes go to standard output.
#include "tools/demo/DemoReplay.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument == "-h" || argument == "--help") {
        std::cout << "usage: tallowmere-make-demo [FILE]\n";
        return 0;
    }
    // An option is never taken for a file name: "--help" would otherwise be written over.
    if (argc > 2 || (argument.size() > 1 && argument[0] == '-')) {
        if (argc == 2)
            std::cerr << "tallowmere-make-demo: unknown option " << argument << '\n';
        std::cerr << "usage: tallowmere-make-demo [FILE]\n";
        return 2;
    }
    try {
        const std::string bytes = MakeDemoReplay();
        if (argc < 2 || argument == "-") {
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
