// Reading the files the viewer is given: only regular files, never more than they held
// when opened, and never more than the memory there is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file opened for reading. The open itself never blocks (a FIFO without a
// writer or a terminal cannot hold it) and what was opened is checked on the descriptor,
// so no swap of the name between a check and the open can get past it.
class TReadOnlyFile {
  public:
    TReadOnlyFile() = default;
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // False when the path cannot be opened or leads to anything but a regular file (a
    // device, FIFO, socket or folder).
    bool Open(const std::string& path);

    // The size when opened: reads stop there however the file grows meanwhile.
    std::uint64_t Size() const { return Bytes; }
    // Where the first hole started when opened, or the size: a hole reads as NUL bytes,
    // so text never reaches past it.
    std::uint64_t DataEnd() const { return Data; }

    // The next bytes, up to count and never past Size(): the number read, 0 at the end
    // (which comes sooner when the file holds less than its size said: it shrank, or is
    // one of the kernel's), -1 on a read error.
    long long Read(char* buffer, std::size_t count);
    // The bytes at offset, up to count and never past Size(), as Read counts them; the
    // position Read goes on from stays. Safe from several threads at once.
    long long ReadAt(std::uint64_t offset, char* buffer, std::size_t count) const;

  private:
    int Fd = -1;
    std::uint64_t Bytes = 0;
    std::uint64_t Data = 0;
    std::uint64_t At = 0;
};

// Bytes this process can still take before the machine, its control group or its
// resource limits run out.
std::uint64_t AvailableMemory();

// While it lives, AvailableMemory() answers the figure given instead of measuring, so a
// test can tell what cannot fit without running out of memory.
class TMemoryFigure {
  public:
    explicit TMemoryFigure(std::uint64_t bytes);
    ~TMemoryFigure();
    TMemoryFigure(const TMemoryFigure&) = delete;
    TMemoryFigure& operator=(const TMemoryFigure&) = delete;

  private:
    bool WasSet;
    std::uint64_t Was;
};
