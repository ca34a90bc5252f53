#include "app/Settings.h"

#include "base/Files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

const char* const SettingsFileName = "tlm.ini";

namespace {

constexpr std::size_t PieceLimit = 249;

// The settings file's bytes one at a time, read in large blocks. The text ends at the
// first NUL byte, at the first hole (which reads as NUL bytes) and at the read limit,
// whichever comes first: nothing after that is read.
class TByteReader {
  public:
    explicit TByteReader(TReadOnlyFile& file)
        : File(file),
          Left(std::min<std::uint64_t>(file.DataEnd(), std::uint64_t(SettingsReadLimit))) {}
    // The next byte, or -1 at the end (a read error ends the file too).
    int Get() {
        if (At == End && !Fill())
            return -1;
        return static_cast<unsigned char>(Buffer[At++]);
    }
    // The next byte without taking it.
    int Peek() {
        if (At == End && !Fill())
            return -1;
        return static_cast<unsigned char>(Buffer[At]);
    }
    // The next bytes before a CR or LF, at most max of them; empty at the end.
    std::string_view Plain(std::size_t max) {
        if (At == End && !Fill())
            return {};
        const std::size_t start = At, stop = std::min(End, At + max);
        while (At < stop && Buffer[At] != '\r' && Buffer[At] != '\n')
            ++At;
        return std::string_view(Buffer + start, At - start);
    }

  private:
    bool Fill() {
        At = End = 0;
        if (Left == 0)
            return false;
        const long long got = File.Read(
            Buffer, static_cast<std::size_t>(std::min<std::uint64_t>(Left, sizeof Buffer)));
        if (got <= 0) {
            Left = 0;
            return false;
        }
        End = static_cast<std::size_t>(got);
        Left -= static_cast<std::uint64_t>(got);
        if (const void* nul = std::memchr(Buffer, '\0', End)) {
            End = static_cast<std::size_t>(static_cast<const char*>(nul) - Buffer);
            Left = 0;
        }
        return End > 0;
    }
    TReadOnlyFile& File;
    std::uint64_t Left; // bytes that may still be read
    char Buffer[64 << 10];
    std::size_t At = 0, End = 0;
};

// The next piece: bytes up to and including a line feed, at most 249 of them, with a
// carriage return before a line feed dropped as text mode does. False at the end.
bool ReadPiece(TByteReader& reader, std::string& piece) {
    piece.clear();
    while (piece.size() < PieceLimit) {
        piece.append(reader.Plain(PieceLimit - piece.size()));
        if (piece.size() == PieceLimit)
            break;
        int c = reader.Get();
        if (c == -1)
            break;
        if (c == '\r' && reader.Peek() == '\n')
            c = reader.Get();
        piece.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

} // namespace

std::optional<std::string> ReadBaseDir(const std::string& path) {
    // Opened without blocking and checked once open: only a regular file is read, as
    // far as it reached when opened.
    TReadOnlyFile file;
    if (!file.Open(path))
        return std::nullopt;
    auto reader = std::make_unique<TByteReader>(file);
    std::string piece;
    while (ReadPiece(*reader, piece)) {
        const std::string_view text = piece;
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
