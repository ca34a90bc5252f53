// LoadSettings on any "tlm.ini" in the current directory, against a plain reading of
// the rules: the text ends at the first NUL byte or the read limit, text mode, pieces of
// at most 249 bytes ending at a line feed, the first piece holding "BaseDir=" gives the
// value.
#include "FuzzSupport.h"

#include "app/Settings.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

std::optional<std::string> Reference(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.find('\0'), SettingsReadLimit));
    std::string text; // text mode: CR LF becomes LF
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text.push_back(bytes[i]);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && end - at < 249 && text[end] != '\n')
            ++end;
        if (end < text.size() && end - at < 249)
            ++end; // the line feed belongs to the piece
        std::string piece = text.substr(at, end - at);
        at = end;
        if (piece.find("BaseDir=") == std::string::npos)
            continue;
        std::size_t key = piece.find_first_not_of('=');
        std::string value = piece.substr(piece.find('=', key) + 1);
        return value.substr(0, value.find('\n'));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TForm1& form = FuzzForm();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(FuzzDir() + "/tlm.ini", bytes);
    const std::string unset = "\x01unset";
    form.OpenDialog1->InitialDir = unset;
    // The settings file is looked up in the current directory; the fuzzer's own paths
    // may be relative, so only this call runs in the private folder.
    static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(home >= 0 && ::chdir(FuzzDir().c_str()) == 0);
    form.LoadSettings();
    FUZZ_CHECK(::fchdir(home) == 0);
    const std::optional<std::string> want = Reference(bytes);
    FUZZ_CHECK(form.OpenDialog1->InitialDir == (want ? *want : unset));
    return 0;
}
