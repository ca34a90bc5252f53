// Shared pieces of the fuzz targets: Qt brought up once per process on the offscreen
// platform, one main form kept for the whole run, and a reader over the input bytes.
#pragma once

#include "app/Unit1.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Creates the Qt application (offscreen) and the main form on the first call; the same
// form afterwards. Findings are reported by abort(), so the fuzzer keeps the input.
TForm1& FuzzForm();

// While it lives nothing happens; as it goes, it waits until the form's step worker and
// the lists made in the background have done their work. libFuzzer may end the process with exit()
// after any input, and the statics the worker reads must not be destroyed under it.
class TStepsSettled {
  public:
    explicit TStepsSettled(TForm1& form) : Form(form) {}
    ~TStepsSettled();
    TStepsSettled(const TStepsSettled&) = delete;
    TStepsSettled& operator=(const TStepsSettled&) = delete;

  private:
    TForm1& Form;
};

// A private folder for the files a target writes, in $TMPDIR (or /tmp). libFuzzer ends
// the process without running exit handlers, so tools/fuzz points TMPDIR at a folder of
// the build that it empties itself.
const std::string& FuzzDir();

// Writes bytes to a file, replacing it; aborts when that fails (a broken harness).
void WriteFile(const std::string& path, std::string_view bytes);
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Stops the run with a message when a property does not hold.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFailure(#condition, __FILE__, __LINE__);                                           \
    } while (0)
[[noreturn]] void FuzzFailure(const char* what, const char* file, int line);

// Takes bytes off the front of the input.
class TFuzzInput {
  public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : Data(reinterpret_cast<const char*>(data)), Size(size) {}
    bool Empty() const { return At >= Size; }
    std::uint8_t Byte() { return At < Size ? static_cast<std::uint8_t>(Data[At++]) : 0; }
    std::uint32_t Word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return value;
    }
    std::string_view Take(std::size_t count) {
        std::size_t n = count < Size - At ? count : Size - At;
        std::string_view bytes(Data + At, n);
        At += n;
        return bytes;
    }
    std::string_view Rest() { return Take(Size - At); }

  private:
    const char* Data;
    std::size_t Size;
    std::size_t At = 0;
};
