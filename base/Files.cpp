#include "base/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

TReadOnlyFile::~TReadOnlyFile() {
    if (Fd >= 0)
        ::close(Fd);
}

bool TReadOnlyFile::Open(const std::string& path) {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    // O_NOCTTY: a terminal opened here must not become the process's own.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    Bytes = static_cast<std::uint64_t>(info.st_size);
    const off_t hole = ::lseek(Fd, 0, SEEK_HOLE);
    Data = hole < 0 ? Bytes : std::min(Bytes, static_cast<std::uint64_t>(hole));
    At = 0;
    return true;
}

long long TReadOnlyFile::Read(char* buffer, std::size_t count) {
    const long long got = ReadAt(At, buffer, count);
    if (got > 0)
        At += static_cast<std::uint64_t>(got);
    return got;
}

long long TReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t count) const {
    const std::uint64_t left = offset < Bytes ? Bytes - offset : 0;
    if (count > left)
        count = static_cast<std::size_t>(left);
    if (count == 0)
        return 0;
    // At most 1 GiB a call, as Linux reads no more at once anyway.
    count = std::min<std::size_t>(count, std::size_t(1) << 30);
    ssize_t got;
    do {
        got = ::pread(Fd, buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long long>(got);
}

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// The start of a small file of the kernel's (those report no size, so it is read to its
// end, up to 64 KiB); empty when it cannot be read.
std::string ReadSmall(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return text;
    char buffer[4096];
    while (text.size() < (64u << 10)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The number after "key" at the start of a line, times unit; nothing when there is none.
bool Field(std::string_view text, std::string_view key, std::uint64_t unit, std::uint64_t& value) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key)
            continue;
        const std::string number(line.substr(key.size()));
        char* stop = nullptr;
        errno = 0;
        const unsigned long long parsed = std::strtoull(number.c_str(), &stop, 10);
        if (stop == number.c_str() || errno != 0)
            return false;
        value = parsed > Unlimited / unit ? Unlimited : parsed * unit;
        return true;
    }
    return false;
}

std::uint64_t Headroom(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

// What the machine has left: the memory it can free at once and the free swap.
std::uint64_t MachineHeadroom() {
    const std::string info = ReadSmall("/proc/meminfo");
    std::uint64_t available = 0, swap = 0;
    if (!Field(info, "MemAvailable:", 1024, available)) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || size <= 0)
            return Unlimited;
        available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    }
    if (Field(info, "SwapFree:", 1024, swap))
        available = available > Unlimited - swap ? Unlimited : available + swap;
    return available;
}

// The tightest memory.max of the control group and those above it (cgroup v2), less what
// each holds beyond the file cache it can drop.
std::uint64_t GroupHeadroom() {
    const std::string groups = ReadSmall("/proc/self/cgroup");
    std::size_t at = groups.rfind("0::", 0) == 0 ? 0 : groups.find("\n0::");
    if (at == std::string::npos)
        return Unlimited;
    at += groups[at] == '\n' ? 4 : 3;
    std::string path = groups.substr(at, groups.find('\n', at) - at);
    std::uint64_t headroom = Unlimited;
    for (;;) {
        const std::string folder = "/sys/fs/cgroup" + path;
        std::uint64_t limit = 0, current = 0, cache = 0;
        if (Field(ReadSmall(folder + "/memory.max"), "", 1, limit) &&
            Field(ReadSmall(folder + "/memory.current"), "", 1, current)) {
            Field(ReadSmall(folder + "/memory.stat"), "file ", 1, cache);
            headroom = std::min(headroom, Headroom(limit, current - std::min(current, cache)));
        }
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || path == "/" || slash == std::string::npos)
            break;
        path.erase(slash == 0 ? 1 : slash);
        if (path == "/")
            path.clear();
    }
    return headroom;
}

// The room a resource limit leaves, against the process's own figure for it.
std::uint64_t LimitHeadroom(int resource, std::string_view field) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    std::uint64_t used = 0;
    if (!Field(ReadSmall("/proc/self/status"), field, 1024, used))
        return Unlimited;
    return Headroom(static_cast<std::uint64_t>(limit.rlim_cur), used);
}

} // namespace

namespace {
// The figure a test set, when one did.
std::atomic<bool> FigureSet{false};
std::atomic<std::uint64_t> Figure{0};
} // namespace

TMemoryFigure::TMemoryFigure(std::uint64_t bytes) : WasSet(FigureSet), Was(Figure) {
    Figure = bytes;
    FigureSet = true;
}

TMemoryFigure::~TMemoryFigure() {
    Figure = Was;
    FigureSet = WasSet;
}

std::uint64_t AvailableMemory() {
    if (FigureSet)
        return Figure;
    return std::min({MachineHeadroom(), GroupHeadroom(), LimitHeadroom(RLIMIT_AS, "VmSize:"),
                     LimitHeadroom(RLIMIT_DATA, "VmData:")});
}
