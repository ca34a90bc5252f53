#include "gui/StringList.h"

#include "gui/Types.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileHandle {
  public:
    explicit FileHandle(int fd) : Fd(fd) {}
    ~FileHandle() {
        if (Fd >= 0)
            ::close(Fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Fd;
};

// Reads up to the first NUL byte or the end of the file. Stopping at a NUL also keeps
// endless sources such as /dev/zero from filling memory.
bool ReadUntilNul(int fd, std::size_t sizeHint, std::string& out) {
    out.clear();
    // Room for the whole file and the read that reports its end, so a regular file
    // is read without a copy.
    std::size_t capacity = sizeHint + (std::size_t(1) << 16);
    for (;;) {
        std::size_t used = out.size();
        if (capacity - used < 4096)
            capacity *= 2;
        out.resize(capacity);
        ssize_t got;
        do {
            got = ::read(fd, &out[used], capacity - used);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            out.clear();
            return false;
        }
        out.resize(used + static_cast<std::size_t>(got));
        if (got == 0)
            return true;
        if (std::memchr(out.data() + used, '\0', static_cast<std::size_t>(got)))
            return true;
    }
}

} // namespace

void TStringList::LoadFromFile(const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Fd < 0)
        throw EFOpenError(path);
    struct stat info {};
    if (::fstat(file.Fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) ||
        S_ISSOCK(info.st_mode))
        throw EFOpenError(path);
    // Only the open had to avoid blocking; plain reads from here on.
    int flags = ::fcntl(file.Fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string bytes;
    std::size_t hint = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    if (!ReadUntilNul(file.Fd, hint, bytes))
        throw EFOpenError(path);
    Text.swap(bytes);
    CutLines();
}

void TStringList::SetText(std::string_view text) {
    Text.assign(text.data(), text.size());
    CutLines();
}

void TStringList::CutLines() {
    std::size_t end = Text.size();
    if (const void* nul = std::memchr(Text.data(), '\0', end))
        end = static_cast<std::size_t>(static_cast<const char*>(nul) - Text.data());
    // Compact in place: terminators are dropped, each line starts where the last ended.
    std::vector<std::size_t> starts;
    starts.reserve(end / 32 + 2);
    starts.push_back(0);
    char* data = Text.data();
    std::size_t write = 0;
    std::size_t read = 0;
    // The next LF is cached, so text cut by CRs alone stays linear.
    bool lineFeedKnown = false;
    std::size_t nextLineFeed = 0;
    while (read < end) {
        if (!lineFeedKnown || nextLineFeed < read) {
            lineFeedKnown = true;
            const void* hit = std::memchr(data + read, '\n', end - read);
            nextLineFeed =
                hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : end;
        }
        std::size_t stop = nextLineFeed;
        // A CR alone also ends a line; look for one before the LF.
        if (const void* cr = std::memchr(data + read, '\r', stop - read))
            stop = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        std::size_t length = stop - read;
        if (write != read)
            std::memmove(data + write, data + read, length);
        write += length;
        read = stop;
        if (read >= end) {
            starts.push_back(write); // last line without a terminator
            break;
        }
        if (data[read] == '\r' && read + 1 < end && data[read + 1] == '\n')
            read += 2;
        else
            read += 1;
        starts.push_back(write);
        if (starts.size() > static_cast<std::size_t>(INT_MAX))
            throw Exception("行数が多すぎます");
    }
    Text.resize(write);
    starts.shrink_to_fit();
    Starts.swap(starts);
}

std::string_view TStringList::Strings(long long index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(index);
    std::size_t i = static_cast<std::size_t>(index);
    return std::string_view(Text.data() + Starts[i], Starts[i + 1] - Starts[i]);
}

std::size_t TStringList::Capacity() const {
    return Text.capacity() + Starts.capacity() * sizeof(std::size_t);
}
