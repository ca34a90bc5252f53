#include "base/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The folder of a path and its last part.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute form of a path whose folder exists; the path itself otherwise.
std::string Resolved(const std::string& path) {
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    if (!folder)
        return path;
    std::string resolved = folder;
    std::free(folder);
    return (resolved == "/" ? "" : resolved) + "/" + BaseOf(path);
}

// The descriptor that a name inside /proc/self/fd (however it is reached: /dev/fd/N,
// /proc/PID/fd/N) stands for; -1 for any other name.
int OwnDescriptor(const std::string& link) {
    const std::string base = BaseOf(link);
    if (base.empty() || base.size() > 9 ||
        base.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    if (Resolved(link) != FolderOf(Resolved("/proc/self/fd/0")) + "/" + base)
        return -1;
    return std::atoi(base.c_str());
}

// The temporary files not yet renamed, for the signals to remove. Each is made, renamed
// and removed under the lock, so a signal sees it either whole or gone. Never destroyed:
// a signal may come while the program's statics are being torn down.
std::mutex& TemporariesLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<std::string>& Temporaries() {
    static std::vector<std::string>* const names = new std::vector<std::string>;
    return *names;
}

void Forget(const std::string& temporary) {
    std::vector<std::string>& names = Temporaries();
    names.erase(std::remove(names.begin(), names.end(), temporary), names.end());
}

// A hidden temporary file in the folder of target, ".NAME.XXXXXX": its descriptor (-1
// when it cannot be made) and, in temporary, its name. A new file takes the umask as any
// file made does; one that replaces another starts closed to others, as its content may
// be no one else's business until it takes that file's mode.
int CreateTemporaryBeside(const std::string& target, bool replaces, std::string& temporary) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = FolderOf(target) + "/." + BaseOf(target) + ".";
    const std::lock_guard<std::mutex> lock(TemporariesLock());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                              replaces ? 0600 : 0666);
        if (fd >= 0) {
            Temporaries().push_back(name);
            temporary = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

namespace {

// The standard descriptors closed when the program started.
bool ClosedAtStart[3] = {};
// Every descriptor the program started with, in order, once OpenStandardDescriptors noted
// them: a name of one it opened itself later (a library's, an output's own) is no output.
bool NotedAtStart = false;
std::vector<int> OpenAtStart;

void NoteOpenDescriptors() {
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return; // without /proc no name leads to a descriptor either
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own && fd >= 0 && fd <= INT_MAX)
            OpenAtStart.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    std::sort(OpenAtStart.begin(), OpenAtStart.end());
    NotedAtStart = true;
}

bool StartedWith(int descriptor) {
    return !NotedAtStart || std::binary_search(OpenAtStart.begin(), OpenAtStart.end(), descriptor);
}

// A target that cannot be written, for the system's reason.
TOutputTarget Unwritable(int error) {
    TOutputTarget target;
    target.Kind = TOutputTarget::tkError;
    target.Error = error;
    return target;
}

} // namespace

bool OpenStandardDescriptors() {
    NoteOpenDescriptors();
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, so this one: those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened != descriptor) {
            if (opened >= 0)
                ::close(opened);
            return false;
        }
        ClosedAtStart[descriptor] = true;
    }
    return true;
}

bool StartedClosed(int descriptor) {
    return descriptor >= 0 && descriptor <= 2 && ClosedAtStart[descriptor];
}

bool TOutputTarget::SameFile(const TOutputTarget& other) const {
    if (Exists || other.Exists)
        return Exists && other.Exists && Device == other.Device && Inode == other.Inode;
    return Kind == tkFile && other.Kind == tkFile && Resolved(Path) == Resolved(other.Path);
}

TOutputTarget OutputTargetOf(const std::string& path) {
    TOutputTarget target;
    if (path.empty()) {
        target.Kind = TOutputTarget::tkError;
        target.Error = ENOENT;
        return target;
    }
    if (path.back() == '/') {
        target.Kind = TOutputTarget::tkFolder;
        return target;
    }
    // Each link followed by hand, as the kernel would, so a dangling one still names
    // the file to make.
    std::string at = path;
    struct stat info {};
    for (int links = 0;; ++links) {
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                target.Kind = TOutputTarget::tkError;
                target.Error = errno;
                return target;
            }
            // A descriptor of the program's own folder that is not open is refused as
            // closed, as one the program opened for itself is: which of the two it is
            // depends on whether a thread of the program holds that number just now.
            if (OwnDescriptor(at) >= 0)
                return Unwritable(EBADF);
            target.Path = at;
            return target;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        const int fd = OwnDescriptor(at);
        // One the program started without: /dev/null only stands in its place, or the
        // number is one the program opened for itself since (Qt's event descriptor).
        if (StartedClosed(fd) || (fd >= 0 && !StartedWith(fd)))
            return Unwritable(EBADF);
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            target.Kind = TOutputTarget::tkDescriptor;
            target.Descriptor = fd;
            target.Exists = true;
            target.Device = info.st_dev;
            target.Inode = info.st_ino;
            return target;
        }
        char next[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), next, sizeof next);
        if (links == 40 || length < 0 || length == static_cast<ssize_t>(sizeof next)) {
            target.Kind = TOutputTarget::tkError;
            target.Error = links == 40 ? ELOOP : length < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        const std::string step(next, static_cast<std::size_t>(length));
        at = step[0] == '/' ? step : FolderOf(at) + "/" + step;
    }
    target.Path = at;
    target.Exists = true;
    target.Device = info.st_dev;
    target.Inode = info.st_ino;
    if (S_ISDIR(info.st_mode))
        target.Kind = TOutputTarget::tkFolder;
    else if (!S_ISREG(info.st_mode))
        target.Kind = TOutputTarget::tkInPlace;
    return target;
}

TOutputTarget StandardOutputTarget() {
    if (StartedClosed(STDOUT_FILENO))
        return Unwritable(EBADF);
    TOutputTarget target;
    target.Kind = TOutputTarget::tkDescriptor;
    target.Descriptor = STDOUT_FILENO;
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0) {
        target.Exists = true;
        target.Device = info.st_dev;
        target.Inode = info.st_ino;
    } else {
        target.Kind = TOutputTarget::tkError;
        target.Error = errno;
    }
    return target;
}

EOutputError::EOutputError(const std::string& name, int error, std::string missingFolder)
    : Exception("ファイル " + name + " に書き込めません (" +
                (error == NotRegularFile ? std::string("通常のファイルではありません")
                                         : SystemErrorText(error)) +
                ")"),
      Name(name), Error(error), MissingFolder(std::move(missingFolder)) {}

std::string EOutputError::Reason() const {
    if (Error == NotRegularFile)
        return "not a regular file";
    std::string reason = std::strerror(Error);
    if (!MissingFolder.empty())
        reason += " (the folder " + MissingFolder + " does not exist)";
    return reason;
}

TOutputFile::TOutputFile(const std::string& path) : Name(path), Target(OutputTargetOf(path)) {
    if (Target.Kind == TOutputTarget::tkInPlace || Target.Kind == TOutputTarget::tkDescriptor)
        Fail(EOutputError::NotRegularFile);
    Open();
}

TOutputFile::TOutputFile(const std::string& name, const TOutputTarget& target)
    : Name(name), Target(target) {
    Open();
}

void TOutputFile::Open() {
    Buffer.reserve(64 << 10);
    switch (Target.Kind) {
    case TOutputTarget::tkFolder:
        Fail(EISDIR);
    case TOutputTarget::tkError:
        Fail(Target.Error);
    case TOutputTarget::tkDescriptor:
        Fd = ::fcntl(Target.Descriptor, F_DUPFD_CLOEXEC, 0);
        if (Fd < 0)
            Fail(errno);
        return;
    case TOutputTarget::tkInPlace: {
        // As "cat > NAME" opens it: a FIFO waits for its reader, a terminal does not
        // become the process's own.
        do
            Fd = ::open(Target.Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0)
            Fail(errno);
        struct stat info {};
        if (::fstat(Fd, &info) != 0 || !S_ISREG(info.st_mode))
            return;
        // A regular file took the other's place meanwhile: it is replaced, not written
        // over in place.
        ::close(Fd);
        Fd = -1;
        Target.Kind = TOutputTarget::tkFile;
        break;
    }
    case TOutputTarget::tkFile:
        break;
    }
    Fd = CreateTemporaryBeside(Target.Path, Target.Exists, Temporary);
    if (Fd < 0)
        Fail(errno);
}

TOutputFile::~TOutputFile() {
    if (Fd >= 0)
        ::close(Fd);
    if (!Committed && !Temporary.empty()) {
        const std::lock_guard<std::mutex> lock(TemporariesLock());
        ::unlink(Temporary.c_str());
        Forget(Temporary);
    }
}

void TOutputFile::Fail(int error) {
    // "No such file" alone leaves the user to guess what is missing, when a file to be
    // made cannot be: its folder is named when that is it.
    std::string missing;
    struct stat info {};
    if (error == ENOENT && Target.Kind == TOutputTarget::tkFile && !Target.Path.empty() &&
        ::stat(FolderOf(Target.Path).c_str(), &info) != 0 && errno == ENOENT)
        missing = FolderOf(Target.Path);
    throw EOutputError(Name, error, missing);
}

bool TOutputFile::Flush() {
    if (WriteError != 0 || Fd < 0)
        return false;
    const char* at = Buffer.data();
    std::size_t size = Buffer.size();
    while (size > 0) {
        const ssize_t written = ::write(Fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            WriteError = written < 0 ? errno : EIO;
            Buffer.clear();
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    Buffer.clear();
    return true;
}

bool TOutputFile::Write(const void* bytes, std::size_t size) {
    if (WriteError != 0 || Fd < 0)
        return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const std::size_t room = Buffer.capacity() - Buffer.size();
        const std::size_t take = std::min(room, size);
        Buffer.append(at, take);
        at += take;
        size -= take;
        if (Buffer.size() == Buffer.capacity() && !Flush())
            return false;
    }
    return true;
}

void TOutputFile::Complete() {
    if (Completed)
        return;
    if (Fd < 0)
        Fail(EBADF);
    if (!Flush())
        Fail(WriteError);
    const int fd = Fd;
    Fd = -1;
    if (!InPlace()) {
        // The mode of the file it replaces; a new file has its own already.
        struct stat info {};
        if ((::stat(Target.Path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
             ::fchmod(fd, info.st_mode & 07777) != 0) ||
            ::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            Fail(error);
        }
    }
    if (::close(fd) != 0 && errno != EINTR)
        Fail(errno);
    Completed = true;
}

void TOutputFile::Commit() {
    if (Committed)
        return;
    Complete();
    if (!InPlace()) {
        // What stands there now must still be a file to replace: never a folder, nor a
        // device or FIFO that appeared meanwhile.
        struct stat info {};
        if (::stat(Target.Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            Fail(S_ISDIR(info.st_mode) ? EISDIR : EOutputError::NotRegularFile);
        const std::lock_guard<std::mutex> lock(TemporariesLock());
        if (::rename(Temporary.c_str(), Target.Path.c_str()) != 0)
            Fail(errno);
        Forget(Temporary);
    }
    Committed = true;
}

void RemoveTemporariesOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    // Blocked here and so in every thread started from now on: only the waiting thread
    // takes them.
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([signals] {
        int signal = 0;
        while (::sigwait(&signals, &signal) != 0) {
        }
        // Held to the end: no temporary is made or renamed after this.
        TemporariesLock().lock();
        for (const std::string& name : Temporaries())
            ::unlink(name.c_str());
        ::_exit(128 + signal);
    }).detach();
}
