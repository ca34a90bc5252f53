// A file the viewer writes appears whole or not at all: the bytes go to a temporary file
// beside it, renamed over the name only once complete. A cancelled or failed write
// leaves the name as it was.
#pragma once

#include <cstddef>
#include <string>

// The file that writing to path replaces: the path, or the file a link there leads to
// (the link keeps leading where it did).
std::string ReplacedFile(const std::string& path);
// Creates a hidden temporary file in the folder of target, for renaming over it; its
// descriptor (-1 when it cannot be made) and, in temporary, its name.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);

class TOutputFile {
  public:
    // Creates the temporary file; throws Exception when the folder cannot take it.
    explicit TOutputFile(const std::string& path);
    // Removes the temporary file unless it was committed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // False once a write failed; the failure is reported by Commit.
    bool Write(const void* bytes, std::size_t size);
    // Makes the file durable and renames it over the name (a link there keeps leading to
    // the file it names, which is replaced); throws Exception when that fails.
    void Commit();

    const std::string& Path() const { return Name; }

  private:
    [[noreturn]] void Fail(int error);
    std::string Name;
    std::string Target;
    std::string Temporary;
    int Fd = -1;
    int WriteError = 0;
    bool Committed = false;
};
