#include "gui/StringList.h"

#include "gui/Types.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A buffer of bytes that are not cleared first: the read fills them.
std::unique_ptr<char[]> Uncleared(std::size_t size) {
    return std::unique_ptr<char[]>(new char[size ? size : 1]);
}

// Reads up to the first NUL byte (used stops there) or the end of the file. Stopping at
// a NUL also keeps endless sources such as /dev/zero from filling memory.
bool ReadUntilNul(int fd, std::size_t sizeHint, std::unique_ptr<char[]>& out, std::size_t& used,
                  std::size_t& capacity) {
    // Room for the whole file and the read that reports its end, so a regular file
    // is read in place.
    capacity = sizeHint + (std::size_t(1) << 16);
    out = Uncleared(capacity);
    used = 0;
    for (;;) {
        if (capacity - used < 4096) {
            std::unique_ptr<char[]> larger = Uncleared(capacity * 2);
            std::memcpy(larger.get(), out.get(), used);
            out.swap(larger);
            capacity *= 2;
        }
        ssize_t got;
        do {
            got = ::read(fd, out.get() + used, capacity - used);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // The text ends at a NUL: what follows it is never kept.
        if (const void* nul = std::memchr(out.get() + used, '\0', static_cast<std::size_t>(got))) {
            used = static_cast<std::size_t>(static_cast<const char*>(nul) - out.get());
            return true;
        }
        used += static_cast<std::size_t>(got);
    }
}

// The offset of the first CR or LF at or after from, or end: sixteen bytes at a time
// where the processor allows, as the replay's lines are long and their ends few.
std::size_t NextTerminator(const char* data, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; from + 16 <= end; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (from < end && data[from] != '\r' && data[from] != '\n')
        ++from;
    return from;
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
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0, capacity = 0;
    std::size_t hint = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    if (!ReadUntilNul(file.Fd, hint, bytes, size, capacity))
        throw EFOpenError(path);
    Take(std::move(bytes), size, capacity);
}

void TStringList::SetText(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    std::unique_ptr<char[]> bytes = Uncleared(text.size());
    if (!text.empty())
        std::memcpy(bytes.get(), text.data(), text.size());
    Take(std::move(bytes), text.size(), text.size() ? text.size() : 1);
}

void TStringList::Take(std::unique_ptr<char[]> bytes, std::size_t size, std::size_t allocated) {
    char* const data = bytes.get();
    const std::size_t end = size;
    // Compact in place: terminators are dropped, each line starts where the last ended.
    std::vector<std::size_t> starts;
    starts.reserve(end / 32 + 2);
    starts.push_back(0);
    std::size_t write = 0;
    std::size_t read = 0;
    while (read < end) {
        const std::size_t stop = NextTerminator(data, read, end);
        const std::size_t length = stop - read;
        if (write != read)
            std::memmove(data + write, data + read, length);
        write += length;
        if (stop >= end) {
            starts.push_back(write); // last line without a terminator
            break;
        }
        read = data[stop] == '\r' && stop + 1 < end && data[stop + 1] == '\n' ? stop + 2 : stop + 1;
        starts.push_back(write);
        if (starts.size() > static_cast<std::size_t>(INT_MAX))
            throw Exception("行数が多すぎます");
    }
    starts.shrink_to_fit();
    // Nothing can fail from here: the bytes and their offsets change together.
    Text.swap(bytes);
    Allocated = allocated;
    Starts.swap(starts);
}

std::string_view TStringList::Strings(long long index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(index);
    std::size_t i = static_cast<std::size_t>(index);
    return std::string_view(Text.get() + Starts[i], Starts[i + 1] - Starts[i]);
}

std::size_t TStringList::Capacity() const {
    return Allocated + Starts.capacity() * sizeof(std::size_t);
}
