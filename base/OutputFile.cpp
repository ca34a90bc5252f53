#include "base/OutputFile.h"

#include "base/Shortage.h"

#include "base/Paths.h"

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
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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

// The named temporary files not yet renamed, for the signals to remove: each a name in the
// folder of its descriptor, so that it is found whatever the folder is called by now. Each
// is made, renamed and removed under the lock, so a signal sees it either whole or gone.
// Never destroyed: a signal may come while the program's statics are being torn down.
struct TNamedTemporary {
    int Folder;
    std::string Name;
    friend bool operator==(const TNamedTemporary& a, const TNamedTemporary& b) {
        return a.Folder == b.Folder && a.Name == b.Name;
    }
};

std::mutex& TemporariesLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<TNamedTemporary>& Temporaries() {
    static std::vector<TNamedTemporary>* const names = new std::vector<TNamedTemporary>;
    return *names;
}

void Forget(const TNamedTemporary& temporary) {
    std::vector<TNamedTemporary>& names = Temporaries();
    names.erase(std::remove(names.begin(), names.end(), temporary), names.end());
}

// A hidden name for a temporary beside base, ".BASE.XXXXXX", within the longest name the
// folder takes: a long base is cut, so that every name the folder takes can be written.
std::string TemporaryName(int folder, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(longest >= 16 ? longest : NAME_MAX) - 8;
    std::string name = "." + base.substr(0, room) + ".";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// A temporary file in the folder for base: unnamed where the file system makes one (it
// never shows, and nothing is left of it whatever ends the program), else a hidden named
// one. Its descriptor, or -1 with errno; temporary holds the name of a named one. A new file
// takes the umask as any file made does; one that replaces another starts closed to
// others, as its content may be no one else's business until it takes that file's mode.
int CreateTemporaryIn(int folder, const std::string& base, bool replaces, std::string& temporary) {
    const mode_t mode = replaces ? 0600 : 0666;
    const int unnamed = RunsShort(TShortagePoint::UnnamedFile)
                            ? (errno = EOPNOTSUPP, -1)
                            : ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // A file system or kernel without unnamed files says so in one of these.
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return unnamed;
    const std::lock_guard<std::mutex> lock(TemporariesLock());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(folder, base);
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            Temporaries().push_back({folder, name});
            temporary = std::move(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives an unnamed file a hidden name in the folder, to be renamed over its own at once: a
// link cannot replace a file. Called under the lock. False with errno when it cannot be.
bool NameUnnamed(int fd, int folder, const std::string& base, std::string& temporary) {
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(folder, base);
        int linked = ::linkat(AT_FDCWD, own.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself (which needs the right to read any file).
        if (linked != 0 && errno == ENOENT)
            linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            Temporaries().push_back({folder, name});
            temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// A file that cannot grow further fails its write with EFBIG, as a full disk fails with
// ENOSPC, rather than ending the program.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        if (::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
    });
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

namespace {

// Whether a failure to make or rename a file in a folder is the folder's refusal.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::string OutputMessage(const std::string& name, int error, const std::string& folder) {
    const std::string reason = error == EOutputError::NotRegularFile
                                   ? std::string("通常のファイルではありません")
                                   : SystemErrorText(error);
    if (!folder.empty() && error != ENOENT)
        return "ファイル " + name + " に書き込めません (フォルダー " + folder + ": " + reason + ")";
    return "ファイル " + name + " に書き込めません (" + reason + ")";
}

} // namespace

EOutputError::EOutputError(const std::string& name, int error, std::string folder)
    : Exception(OutputMessage(name, error, folder)), Name(name), Error(error),
      Folder(std::move(folder)) {}

std::string EOutputError::Reason() const {
    if (Error == NotRegularFile)
        return "not a regular file";
    std::string reason = std::strerror(Error);
    if (!Folder.empty())
        reason += " (the folder " + Folder +
                  (Error == ENOENT ? " does not exist)" : " does not let the file be made)");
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
    IgnoreFileSizeSignal();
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
    // Everything from here goes through the folder's descriptor: the folder may be
    // renamed or moved meanwhile, and the file still lands in it, its temporary with it.
    Folder = ::open(FolderOf(Target.Path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        Fail(errno);
    Base = BaseOf(Target.Path);
    Fd = CreateTemporaryIn(Folder, Base, Target.Exists, Temporary);
    if (Fd < 0)
        Fail(errno);
    Unnamed = Temporary.empty();
}

TOutputFile::~TOutputFile() {
    if (Fd >= 0)
        ::close(Fd);
    if (!Committed && !Temporary.empty()) {
        const std::lock_guard<std::mutex> lock(TemporariesLock());
        ::unlinkat(Folder, Temporary.c_str(), 0);
        Forget({Folder, Temporary});
    }
    if (Folder >= 0)
        ::close(Folder);
}

void TOutputFile::Fail(int error) {
    // "No such file" alone leaves the user to guess what is missing, when a file to be
    // made cannot be: its folder is named when that is it, and when the folder refuses.
    std::string folder;
    struct stat info {};
    if (Target.Kind == TOutputTarget::tkFile && !Target.Path.empty()) {
        if (error == ENOENT && ::stat(FolderOf(Target.Path).c_str(), &info) != 0 && errno == ENOENT)
            folder = FolderOf(Target.Path);
        else if (Folder >= 0 && FolderRefuses(error))
            folder = FolderOf(Target.Path);
    }
    throw EOutputError(Name, error, folder);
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
    if (WriteError != 0 || Fd < 0 || Completed)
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

bool TOutputFile::WriteAt(std::size_t offset, const void* bytes, std::size_t size) {
    if (InPlace() || Completed || !Flush())
        return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::pwrite(Fd, at, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            WriteError = written < 0 ? errno : EIO;
            return false;
        }
        at += written;
        offset += static_cast<std::size_t>(written);
        size -= static_cast<std::size_t>(written);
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
    if (!InPlace()) {
        // The mode of the file it replaces; a new file has its own already.
        struct stat info {};
        if ((::fstatat(Folder, Base.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
             ::fchmod(Fd, info.st_mode & 07777) != 0) ||
            ::fsync(Fd) != 0)
            Fail(errno);
        // An unnamed file is reached by its descriptor alone until it is given a name.
        if (Unnamed) {
            Completed = true;
            return;
        }
    }
    const int fd = Fd;
    Fd = -1;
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
        if (::fstatat(Folder, Base.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode))
            Fail(S_ISDIR(info.st_mode) ? EISDIR : EOutputError::NotRegularFile);
        const std::lock_guard<std::mutex> lock(TemporariesLock());
        if (Unnamed && !NameUnnamed(Fd, Folder, Base, Temporary))
            Fail(errno);
        if (::renameat(Folder, Temporary.c_str(), Folder, Base.c_str()) != 0)
            Fail(errno);
        Forget({Folder, Temporary});
        Temporary.clear();
        if (Fd >= 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    Committed = true;
}

bool RemoveTemporariesOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    // Blocked here and so in every thread started from now on: only the waiting thread
    // takes them.
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &signals, &before) != 0)
        return true;
    try {
        std::thread([signals] {
            int signal = 0;
            while (::sigwait(&signals, &signal) != 0) {
            }
            // Held to the end: no temporary is made or renamed after this.
            TemporariesLock().lock();
            for (const TNamedTemporary& temporary : Temporaries())
                ::unlinkat(temporary.Folder, temporary.Name.c_str(), 0);
            ::_exit(128 + signal);
        }).detach();
    } catch (const std::system_error& error) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = error.code().value();
        return false;
    }
    return true;
}
