#include "base/OutputFile.h"

#include "base/Types.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of a path and its last part.
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

std::string ReplacedFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    return path;
}

int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    const auto [folder, base] = Split(target);
    std::string name = folder + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        temporary = name;
    return fd;
}

TOutputFile::TOutputFile(const std::string& path) : Name(path), Target(path) {
    if (path.empty() || path.back() == '/')
        Fail(EISDIR);
    Target = ReplacedFile(path);
    struct stat info {};
    if (::stat(Target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        Fail(EISDIR);
    Fd = CreateTemporaryBeside(Target, Temporary);
    if (Fd < 0)
        Fail(errno);
}

TOutputFile::~TOutputFile() {
    if (Fd >= 0)
        ::close(Fd);
    if (!Committed && !Temporary.empty())
        ::unlink(Temporary.c_str());
}

void TOutputFile::Fail(int error) {
    throw Exception("ファイル " + Name + " に書き込めません (" + std::strerror(error) + ")");
}

bool TOutputFile::Write(const void* bytes, std::size_t size) {
    if (WriteError != 0 || Fd < 0)
        return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(Fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            WriteError = written < 0 ? errno : EIO;
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void TOutputFile::Commit() {
    if (Committed)
        return;
    if (WriteError != 0)
        Fail(WriteError);
    // The mode of the file it replaces, or that of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    const bool exists = ::stat(Target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        Fail(EISDIR);
    const mode_t mode = exists && S_ISREG(info.st_mode) ? info.st_mode & 07777 : 0666 & ~mask;
    if (::fchmod(Fd, mode) != 0 || ::fsync(Fd) != 0)
        Fail(errno);
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (::rename(Temporary.c_str(), Target.c_str()) != 0)
        Fail(errno);
    Committed = true;
}
