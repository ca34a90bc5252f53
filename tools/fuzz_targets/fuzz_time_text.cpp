// TakeTimeText on any line: the label text is a bounded tail of the line's last part.
#include "FuzzSupport.h"
#include "playback/Replay.h"

namespace {

// The three splits the slow way, on a copy.
std::string Reference(std::string line) {
    auto split = [](std::string& rest, char separator) {
        std::size_t start = rest.find_first_not_of(separator);
        if (start == std::string::npos) {
            rest.clear();
            return;
        }
        std::size_t stop = rest.find(separator, start);
        rest = stop == std::string::npos ? std::string() : rest.substr(stop + 1);
    };
    const bool hasM = line.find('m') != std::string::npos;
    split(line, '\x1b');
    split(line, 'H');
    if (hasM)
        split(line, 'm');
    return line.substr(0, 131);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string copy = line;
    const std::string text = TakeTimeText(line);
    FUZZ_CHECK(line == copy); // the line is never changed
    FUZZ_CHECK(text.size() <= 131);
    FUZZ_CHECK(text == Reference(line));
    return 0;
}
