#include "FuzzSupport.h"

#include "gui/Application.h"
#include "playback/Steps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {
int argc = 1;
char name[] = "fuzz";
char* argv[] = {name, nullptr};
} // namespace

const std::string& FuzzDir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/tallowmere-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made) {
            std::perror("fuzz folder");
            std::abort();
        }
        return std::string(made);
    }();
    return dir;
}

TForm1& FuzzForm() {
    static TForm1* form = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Application->Initialize(argc, argv);
        Application->CreateForm(Form1);
        return Form1;
    }();
    return *form;
}

TStepsSettled::~TStepsSettled() {
    // The worker needs nothing of this thread to finish: a replay of a fuzz input's size
    // takes it moments.
    // A step past any: the wait ends when the work does.
    while (
        !Form.Playback.Steps().WaitFor(std::numeric_limits<int>::max(), std::chrono::seconds(1))) {
    }
    // The lists a find or the panel started too: libFuzzer looks for leaks between inputs,
    // and a thread starting then holds memory no scan can see.
    Form.Story.Quiet();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FuzzFailure(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}
