// The replay's line list: one byte buffer and line offsets, bytes kept unchanged.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
  public:
    // Reads the whole file and cuts it into lines. Raises EFOpenError when the file
    // cannot be opened or read; the list is then left as it was.
    void LoadFromFile(const std::string& path);

    // Cuts text into lines the way LoadFromFile does: CR, LF or CR LF end a line, a
    // final terminator makes no empty line, and a NUL byte ends the text.
    void SetText(std::string_view text);

    int Count() const { return static_cast<int>(Starts.size()) - 1; }

    // Raises EStringListError for an index outside 0..Count()-1.
    std::string_view Strings(long long index) const;
    std::string_view operator[](long long index) const { return Strings(index); }

    // Bytes held, for the memory figures.
    std::size_t Capacity() const;

    // The lines' bytes one after another, terminators removed, for searching them all
    // at once; line i starts at Offset(i), and Offset(Count()) is where the last ends.
    const char* Data() const { return Text.get(); }
    std::size_t Offset(long long index) const { return Starts[static_cast<std::size_t>(index)]; }

  private:
    // Cuts the first size bytes of bytes (no NUL among them) into lines and takes them
    // as the list's own; the list is unchanged when that fails.
    void Take(std::unique_ptr<char[]> bytes, std::size_t size, std::size_t allocated);

    std::unique_ptr<char[]> Text;       // the lines' bytes, terminators removed
    std::size_t Allocated = 0;          // bytes held at Text
    std::vector<std::size_t> Starts{0}; // Count()+1 offsets into Text
};
