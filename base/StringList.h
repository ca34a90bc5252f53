// The replay's line list: one byte buffer and line offsets, bytes kept unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReadOnlyFile;

class TStringList {
  public:
    TStringList() = default;
    ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // The size of each read: small enough to find a NUL soon after it arrives and to
    // count the lines while the piece is still in the cache.
    static constexpr std::size_t ReadPieceBytes = std::size_t(512) << 10;

    // Gives a line one of four tags (0 to 3) for whoever reads the list after it; run as
    // the load puts each line in place, while its bytes are in the cache, on any of the
    // load's threads. It must not throw.
    using TLineTagger = unsigned (*)(std::string_view line);

    // Reads a regular file, as much as it held when opened, and cuts it into lines.
    // Raises EFOpenError when the file cannot be opened or read, is no regular file or
    // cannot fit in the memory available; the list is then left as it was. pieceBytes
    // is the size of each read (small ones cross many piece boundaries, for tests); the
    // tagger, when given, tags every line (see TagsBy).
    void LoadFromFile(const std::string& path, std::size_t pieceBytes = ReadPieceBytes,
                      TLineTagger tagger = nullptr);
    // The same from a file opened already, path naming it in the error: as much as it
    // held when opened, or less where it holds less by the time it is read.
    void LoadFromFile(TReadOnlyFile& file, const std::string& path,
                      std::size_t pieceBytes = ReadPieceBytes, TLineTagger tagger = nullptr);

    // Cuts text into lines the way LoadFromFile does: CR, LF or CR LF end a line, a
    // final terminator makes no empty line, and a NUL byte ends the text.
    void SetText(std::string_view text);

    int Count() const { return LineCount; }

    // Raises EStringListError for an index outside 0..Count()-1.
    std::string_view Strings(long long index) const;
    std::string_view operator[](long long index) const { return Strings(index); }

    // The lines' bytes, one after the other without terminators, and where line index
    // starts among them (index Count() gives the end); for searching the whole text.
    const char* Data() const { return Text.get(); }
    std::size_t Offset(long long index) const;
    // The last line from `from` on, before `end` (Count() when -1), that starts at or
    // before the byte: the line holding it when `from` starts at or before it. Found by
    // galloping from `from`, so a byte a few lines on costs a few looks.
    std::int32_t LineHolding(std::size_t byte, std::int32_t from, std::int32_t end = -1) const;

    // The tags the tagger gave the lines, two bits a line (line i's at bit 2 * (i % 4) of
    // byte i / 4); null when the lines were not tagged by that one. A load that had to
    // read the file again at once, as it changed under the first read, tags none.
    const std::uint8_t* TagsBy(TLineTagger tagger) const {
        return tagger && tagger == Tagger ? Tags.get() : nullptr;
    }

    // Bytes held, for the memory figures.
    std::size_t Capacity() const;

  private:
    struct TFree {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    using TBytes = std::unique_ptr<char, TFree>;

    // Reads the first end bytes of the file in chunks on several threads; false when the
    // file changed between their count and their read (nothing is then changed).
    bool LoadInChunks(const TReadOnlyFile& file, std::uint64_t end, std::size_t pieceBytes,
                      TLineTagger tagger);
    // Reads them in one pass on this thread, then cuts them into lines.
    void LoadAtOnce(TReadOnlyFile& file, const std::string& path, std::uint64_t end,
                    std::size_t pieceBytes);
    // Cuts the first size bytes at bytes (allocated long; no NUL among them, their lines
    // counted already) into lines and takes them as the list's own; the list is
    // unchanged when that fails.
    void Take(TBytes bytes, std::size_t size, std::size_t allocated, std::uint64_t lines);
    // The offset of line i, 0 <= i <= Count(), unchecked.
    std::size_t At(std::size_t i) const {
        std::size_t offset = Starts[i];
        if (!High.empty())
            offset += HighPart(i);
        return offset;
    }
    std::size_t HighPart(std::size_t i) const;

    TBytes Text;               // the lines' bytes, terminators removed
    std::size_t Allocated = 0; // bytes held at Text
    int LineCount = 0;
    // Count()+1 offsets into Text, each its low 32 bits; High[k] is the first index
    // whose offset is at least (k+1) * 4 GiB.
    std::unique_ptr<std::uint32_t[]> Starts;
    std::vector<std::size_t> High;
    // The lines' tags, and who gave them; none without a tagger.
    TLineTagger Tagger = nullptr;
    std::unique_ptr<std::uint8_t[]> Tags;
};
