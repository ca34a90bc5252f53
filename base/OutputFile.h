// Files the programs write. A regular file appears whole or not at all: the bytes go to a
// temporary file in its folder (unnamed where the file system allows it, so that nothing
// is left of it whatever ends the program), named over the name only once complete, so a
// cancelled or failed write leaves the name as it was. Anything else at the name (a
// device, a FIFO, a socket, a descriptor of the process's own) is never replaced: it is
// written into directly as the bytes come, or refused where only a file will do. A file
// that reaches the process's size limit fails its write ("File too large"): opening an
// output ignores SIGXFSZ, as a write that fails is told rather than ending the program.
#pragma once

#include "base/Types.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// Where writing to a name goes.
struct TOutputTarget {
    enum TKind {
        tkFile,       // a regular file, or nothing yet: made beside Path, renamed onto it
        tkInPlace,    // a file that is no regular file (device, FIFO, socket): written into
        tkDescriptor, // a descriptor the process holds (/dev/stdout, /proc/self/fd/N)
        tkFolder,     // a folder: refused
        tkError,      // the name leads nowhere that can be written (a loop of links)
    };
    TKind Kind = tkFile;
    // tkFile: the file replaced or made, every link followed (a dangling link leads to
    // the file it names); tkInPlace: the file written into.
    std::string Path;
    int Descriptor = -1; // tkDescriptor
    int Error = 0;       // tkError: the system's reason (errno)
    // The file itself, when there is one.
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;

    // True when both reach one file: the same device and inode, or the same file to be
    // made, however the names are spelt.
    bool SameFile(const TOutputTarget& other) const;
};

// What writing to path reaches. The links at path are followed one by one, so a dangling
// one leads to the file it would name; one that names a descriptor of the process (as
// /dev/stdout and /proc/self/fd/N do) stops at that descriptor.
TOutputTarget OutputTargetOf(const std::string& path);
// The process's standard output, as "-" names it on a command line.
TOutputTarget StandardOutputTarget();

// Call first in main, before anything opens a file: each standard descriptor (0 to 2) the
// program was started without is opened onto /dev/null, so that no file, pipe or socket
// opened later takes its number and gets what is meant for standard output or error.
// False when one cannot be. A standard output closed at the start stays one that cannot
// be written: "-" and the names of the descriptor lead to EBADF, as a write would; so does
// the name of any descriptor the program was started without (/dev/fd/3 when it had no
// 3), though it may have opened one of that number for itself since.
bool OpenStandardDescriptors();
// True when the program was started with the standard descriptor closed.
bool StartedClosed(int descriptor);

// A file that could not be written. The message, for the error box, names the file and
// the reason; Error is the system's reason (errno) or NotRegularFile.
class EOutputError : public Exception {
  public:
    static constexpr int NotRegularFile = -1;
    // folder: the folder the file was to be made in, when it is why: it is missing, or
    // it refuses the file (no right to write there, a read-only file system).
    EOutputError(const std::string& name, int error, std::string folder = {});
    // The reason in the system's words ("Permission denied"), for a command line, and
    // the folder when that is why.
    std::string Reason() const;
    const std::string Name;
    const int Error;
    const std::string Folder;
};

class TOutputFile {
  public:
    // A regular file at path, new or replaced: anything else there (a device, a FIFO,
    // a socket, a descriptor) is refused as no regular file, as is a folder. Throws
    // EOutputError when the file cannot be made.
    explicit TOutputFile(const std::string& path);
    // Any target but a folder: a regular file as above, anything else opened and written
    // into in place (the open of a FIFO waits for its reader, as a shell's redirection
    // does). name is the name as given, for errors.
    TOutputFile(const std::string& name, const TOutputTarget& target);
    // Removes the temporary file unless it was committed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Buffered; false once a write failed, the failure being reported by Complete.
    bool Write(const void* bytes, std::size_t size);
    // Hands what is buffered to the file.
    bool Flush();
    // Writes over bytes already written, offset bytes from the start, and goes on where it
    // was: a regular file's only, never one written into in place, and before Complete.
    // False when it cannot be (a failed write is reported by Complete).
    bool WriteAt(std::size_t offset, const void* bytes, std::size_t size);
    // The last bytes sent and, for a regular file, made durable with the mode of the file
    // it replaces (a new file has 0666 less the umask). Throws EOutputError when that
    // fails, or when a write failed before.
    void Complete();
    // Completes the file if that was not done and renames it over the name: a link there
    // keeps leading to the file it names, which is replaced. Throws EOutputError.
    void Commit();

    // Written into directly rather than renamed.
    bool InPlace() const { return Target.Kind != TOutputTarget::tkFile; }
    const std::string& Path() const { return Name; }
    // The system's reason (errno) a write failed for; 0 while none has.
    int Error() const { return WriteError; }

  private:
    [[noreturn]] void Fail(int error);
    void Open();
    std::string Name;
    TOutputTarget Target;
    // A regular file's folder, its name there, and the temporary's name there while it has
    // one: none while the temporary is unnamed, as file systems that can make one do.
    int Folder = -1;
    std::string Base;
    std::string Temporary;
    bool Unnamed = false;
    std::string Buffer;
    int Fd = -1;
    int WriteError = 0;
    bool Completed = false;
    bool Committed = false;
};

// Call before any thread starts: from then on SIGINT, SIGTERM and SIGHUP remove every
// temporary file of an output not yet committed and end the process with status 128 +
// the signal. The signals are taken by a thread of their own, so the rest of the program
// runs on undisturbed (a FIFO's open waiting for its reader included). False, with errno,
// when that thread cannot be started; the signals are then left as they were.
bool RemoveTemporariesOnSignals();
