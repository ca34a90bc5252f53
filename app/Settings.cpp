#include "app/Settings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

const char* const SettingsFileName = "tlm.ini";

namespace {

constexpr std::size_t PieceLimit = 249;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The next piece: bytes up to and including a line feed, at most 249 of them, with a
// carriage return before a line feed dropped as text mode does. False at the end.
bool ReadPiece(std::FILE* file, std::string& piece) {
    piece.clear();
    int c;
    while (piece.size() < PieceLimit && (c = std::fgetc(file)) != EOF) {
        if (c == '\r') {
            int after = std::fgetc(file);
            if (after == '\n') {
                c = '\n';
            } else if (after != EOF) {
                std::ungetc(after, file);
            }
        }
        piece.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

} // namespace

std::optional<std::string> ReadBaseDir(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::string piece;
    while (ReadPiece(file.get(), piece)) {
        // The piece is C text: a NUL byte ends it.
        std::string_view text(piece.c_str());
        if (text.find("BaseDir=") == std::string_view::npos)
            continue;
        // Skip any "=" at the start, split off the bytes up to the next "="; the value
        // runs from there to the next line feed or the end of the piece.
        std::size_t key = text.find_first_not_of('=');
        std::size_t equals = text.find('=', key);
        std::string_view value = text.substr(equals + 1);
        std::size_t lineFeed = value.find('\n');
        if (lineFeed != std::string_view::npos)
            value = value.substr(0, lineFeed);
        return std::string(value);
    }
    return std::nullopt;
}
