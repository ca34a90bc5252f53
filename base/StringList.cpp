#include "base/StringList.h"

#include "base/Files.h"
#include "base/Threads.h"
#include "base/Types.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// The sum of the sixteen byte lanes.
std::uint64_t LaneSum(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

// Counts the line terminators of a piece (CR, LF, and CR LF as one; afterCr carries a CR
// that ended the piece before) up to its first NUL byte, and the CR and LF bytes among
// them when asked. Returns the bytes before that NUL, or size.
std::size_t ScanPiece(const char* data, std::size_t size, bool& afterCr, std::uint64_t& terminators,
                      std::uint64_t* endBytes = nullptr) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte ends a line when it is a CR, or a LF not just after
    // a CR. The counts gather in byte lanes, summed before any lane can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    __m128i lastCr = _mm_set_epi8(afterCr ? -1 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    while (at + 16 <= size) {
        __m128i counts = zero, ends = zero;
        int blocks = 0;
        for (; blocks < 255 && at + 16 <= size; ++blocks, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0)
                break;
            const __m128i isCr = _mm_cmpeq_epi8(bytes, cr), isLf = _mm_cmpeq_epi8(bytes, lf);
            const __m128i crBefore =
                _mm_or_si128(_mm_slli_si128(isCr, 1), _mm_srli_si128(lastCr, 15));
            counts = _mm_sub_epi8(counts, _mm_or_si128(isCr, _mm_andnot_si128(crBefore, isLf)));
            ends = _mm_sub_epi8(ends, _mm_or_si128(isCr, isLf));
            lastCr = isCr;
        }
        terminators += LaneSum(counts);
        if (endBytes)
            *endBytes += LaneSum(ends);
        if (blocks < 255)
            break; // a NUL ahead, or fewer than sixteen bytes left
    }
    if (at > 0)
        afterCr = data[at - 1] == '\r';
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '\0')
            return at;
        if (c == '\r' || (c == '\n' && !afterCr))
            ++terminators;
        if (endBytes && (c == '\r' || c == '\n'))
            ++*endBytes;
        afterCr = c == '\r';
    }
    return size;
}

// The lines of a text whose terminators were counted: a last line without one counts too.
std::uint64_t LinesOf(const char* data, std::size_t size, std::uint64_t terminators) {
    const bool open = size > 0 && data[size - 1] != '\r' && data[size - 1] != '\n';
    return terminators + (open ? 1 : 0);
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

// Gives a large block's pages back a slice at a time before it is freed: unmapping it
// whole holds the process's memory map for tens of milliseconds, and every other
// thread's page faults wait that long.
void ReleaseBySlices(void* block, std::size_t bytes) {
    constexpr std::size_t Slice = std::size_t(4) << 20;
    if (!block || bytes < 4 * Slice)
        return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    for (std::uintptr_t from = (start + page - 1) & ~(page - 1); from < end; from += Slice)
        madvise(reinterpret_cast<void*>(from), std::min<std::uintptr_t>(Slice, end - from),
                MADV_DONTNEED);
}

} // namespace

TStringList::~TStringList() {
    ReleaseBySlices(Text.get(), Allocated);
    if (Starts)
        ReleaseBySlices(Starts.get(),
                        (static_cast<std::size_t>(LineCount) + 1) * sizeof(std::uint32_t));
}

void TStringList::LoadFromFile(const std::string& path, std::size_t pieceBytes,
                               TLineTagger tagger) {
    TReadOnlyFile file;
    if (!file.Open(path))
        throw EFOpenError(path);
    LoadFromFile(file, path, pieceBytes, tagger);
}

namespace {

// One stretch of the file, read by whichever worker takes it: first counted, then read
// again into its place in the text with its terminators left out.
struct TChunk {
    std::uint64_t From = 0, To = 0; // its bytes in the file
    // Counted: the text's bytes in it (up to a NUL or the file's real end), its line
    // terminators (a LF at its start counted even after a CR that ended the chunk
    // before) and the CR and LF bytes among them.
    std::size_t Text = 0;
    bool Ends = false; // the text ends in it: a NUL, or the file held no more
    std::uint64_t Terminators = 0, EndBytes = 0;
    char First = 0, Last = 0; // its first and last bytes of text
    // Where it goes: its first line and first byte in the list.
    std::uint64_t Line = 0;
    std::size_t At = 0;
    // The line indexes at which its lines' offsets pass a multiple of 4 GiB, in order.
    std::vector<std::size_t> Crossings;
    std::size_t FirstStart = 0; // the offset of the first line that starts in it
    bool Failed = false;        // a read failed, or the file changed between the two reads
    // The tags of the bytes it shares with the chunks beside it (their first and last),
    // merged once every chunk is placed.
    std::vector<std::pair<std::size_t, std::uint8_t>> SharedTags;
};

// Puts a chunk's tags, two bits a line, lines in order: a byte that holds only the
// chunk's lines is written at once, the first and last it touches kept aside.
struct TTagWriter {
    std::uint8_t* Tags;
    TChunk& Chunk;
    std::size_t Byte = SIZE_MAX; // the byte being filled
    std::uint8_t Bits = 0;
    void Put(std::uint64_t line, unsigned tag) {
        const std::size_t byte = static_cast<std::size_t>(line / 4);
        if (byte != Byte) {
            Flush(false);
            Byte = byte;
        }
        Bits = static_cast<std::uint8_t>(Bits | (tag & 3u) << (line % 4 * 2));
    }
    void Flush(bool last) {
        if (Byte == SIZE_MAX)
            return;
        if (last || Chunk.SharedTags.empty())
            Chunk.SharedTags.emplace_back(Byte, Bits);
        else
            Tags[Byte] = Bits;
        Bits = 0;
        Byte = SIZE_MAX;
    }
};

// The chunks of the first end bytes, each a whole number of reads.
std::vector<TChunk> ChunksOf(std::uint64_t end, std::size_t pieceBytes) {
    const std::uint64_t size = std::uint64_t(pieceBytes) * 8;
    std::vector<TChunk> chunks;
    chunks.reserve(static_cast<std::size_t>(end / size + 1));
    for (std::uint64_t from = 0; from < end; from += size) {
        TChunk chunk;
        chunk.From = from;
        chunk.To = std::min(end, from + size);
        chunks.push_back(chunk);
    }
    return chunks;
}

// Counts a chunk's text, read in pieces into a buffer of the worker's own.
void CountChunk(const TReadOnlyFile& file, TChunk& chunk, std::vector<char>& buffer) {
    bool afterCr = false;
    for (std::uint64_t at = chunk.From; at < chunk.To;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), chunk.To - at));
        const long long got = file.ReadAt(at, buffer.data(), want);
        if (got < 0) {
            chunk.Failed = true;
            return;
        }
        const std::size_t text = ScanPiece(buffer.data(), static_cast<std::size_t>(got), afterCr,
                                           chunk.Terminators, &chunk.EndBytes);
        if (text > 0) {
            if (chunk.Text == 0)
                chunk.First = buffer[0];
            chunk.Last = buffer[text - 1];
        }
        chunk.Text += text;
        at += text;
        if (got == 0 || text < static_cast<std::size_t>(got)) {
            chunk.Ends = true; // the file held less than it said, or a NUL
            return;
        }
    }
}

// Reads a chunk again and puts its lines in their place: their bytes at data from
// chunk.At on, where each line after its first starts, and with a tagger the tags of the
// lines that start and end in it. A chunk that reads otherwise than it was counted is
// marked failed, and nothing is written outside its own place.
void PlaceChunk(const TReadOnlyFile& file, TChunk& chunk, bool afterCr, char* data,
                std::uint32_t* starts, TStringList::TLineTagger tagger, std::uint8_t* tags,
                std::vector<char>& buffer) {
    TTagWriter tagged{tags, chunk};
    chunk.SharedTags.reserve(2);
    // Where the line ending next starts; its first began before the chunk.
    std::size_t lineStart = 0;
    const std::size_t room = chunk.Text - static_cast<std::size_t>(chunk.EndBytes);
    std::size_t write = 0, text = 0;
    std::uint64_t line = chunk.Line;
    const std::uint64_t lastLine = chunk.Line + chunk.Terminators;
    std::size_t high = 0;
    for (std::uint64_t at = chunk.From; text < chunk.Text;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), chunk.Text - text));
        const long long got = file.ReadAt(at, buffer.data(), want);
        if (got <= 0) {
            chunk.Failed = true;
            return;
        }
        const char* const piece = buffer.data();
        const std::size_t size = static_cast<std::size_t>(got);
        std::size_t read = 0;
        // The rest of a CR LF whose CR ended the piece or the chunk before.
        if (afterCr && piece[0] == '\n')
            read = 1;
        afterCr = false;
        while (read < size) {
            const std::size_t stop = NextTerminator(piece, read, size);
            const std::size_t length = stop - read;
            if (length > room - write || std::memchr(piece + read, '\0', length)) {
                chunk.Failed = true;
                return;
            }
            std::memcpy(data + chunk.At + write, piece + read, length);
            write += length;
            if (stop >= size)
                break;
            if (line == lastLine) {
                chunk.Failed = true;
                return;
            }
            const std::size_t offset = chunk.At + write;
            if (tagger) {
                if (line != chunk.Line)
                    tagged.Put(line,
                               tagger(std::string_view(data + lineStart, offset - lineStart)));
                lineStart = offset;
            }
            // Past a multiple of 4 GiB within the chunk; one before its first line start is
            // found where the chunks are joined.
            if (line++ == chunk.Line) {
                chunk.FirstStart = offset;
                high = offset >> 32;
            }
            for (; (offset >> 32) > high; ++high)
                chunk.Crossings.push_back(static_cast<std::size_t>(line));
            starts[line] = static_cast<std::uint32_t>(offset);
            const bool crlf = piece[stop] == '\r' && stop + 1 < size && piece[stop + 1] == '\n';
            read = stop + (crlf ? 2 : 1);
        }
        // Only a CR that ends the piece can have its LF in the next; one earlier with
        // no LF after it must not make the next piece's first LF part of it.
        afterCr = piece[size - 1] == '\r';
        text += size;
        at += size;
    }
    if (write != room || line != lastLine)
        chunk.Failed = true;
    tagged.Flush(true);
}

} // namespace

void TStringList::LoadFromFile(TReadOnlyFile& file, const std::string& path, std::size_t pieceBytes,
                               TLineTagger tagger) {
    // The text ends at the first NUL, so at the first hole at the latest: a file that is
    // mostly holes costs only what comes before them. What cannot fit is refused before
    // anything is read.
    const std::uint64_t end = file.DataEnd();
    if (end >= SIZE_MAX / 2 || end > AvailableMemory())
        throw EFOpenError(path);
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    try {
        if (LoadInChunks(file, end, pieceBytes, tagger))
            return;
    } catch (const std::bad_alloc&) {
        throw EFOpenError(path);
    }
    // It changed between the count and the read: read once, as it stands now.
    LoadAtOnce(file, path, end, pieceBytes);
}

bool TStringList::LoadInChunks(const TReadOnlyFile& file, std::uint64_t end, std::size_t pieceBytes,
                               TLineTagger tagger) {
    // The chunks are counted on every core, then read again each into its place: the
    // second read comes from the page cache, and the fresh memory it fills is faulted in
    // by all the cores at once rather than by one.
    std::vector<TChunk> chunks = ChunksOf(end, pieceBytes);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(chunks.size(), std::max(1u, std::thread::hardware_concurrency())));
    const std::size_t bufferBytes = std::min<std::size_t>(pieceBytes, std::size_t(1) << 20);
    std::atomic<std::size_t> next{0};
    // Nothing past the end of the text is counted: the first chunk that ends it bounds it.
    std::atomic<std::size_t> endChunk{chunks.size()};
    RunOnThreads(threads, [&] {
        std::vector<char> buffer(bufferBytes);
        for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();) {
            if (k > endChunk.load())
                continue;
            CountChunk(file, chunks[k], buffer);
            if (chunks[k].Ends || chunks[k].Failed) {
                std::size_t known = endChunk.load();
                while (k < known && !endChunk.compare_exchange_weak(known, k)) {
                }
            }
        }
    });
    const std::size_t used = std::min(endChunk.load() + 1, chunks.size());
    chunks.resize(used);
    std::uint64_t terminators = 0, endBytes = 0, textBytes = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        TChunk& chunk = chunks[k];
        if (chunk.Failed)
            return false;
        // A CR LF across two chunks is one terminator, counted with the CR.
        if (k > 0 && chunks[k - 1].Last == '\r' && chunk.Text > 0 && chunk.First == '\n')
            --chunk.Terminators;
        chunk.Line = terminators;
        chunk.At = static_cast<std::size_t>(textBytes - endBytes);
        terminators += chunk.Terminators;
        endBytes += chunk.EndBytes;
        textBytes += chunk.Text;
    }
    // The text's last byte: the last chunk may hold none (a NUL, or the file's real end,
    // right where it starts).
    char last = 0;
    for (const TChunk& chunk : chunks)
        if (chunk.Text > 0)
            last = chunk.Last;
    const bool open = textBytes > 0 && last != '\r' && last != '\n';
    const std::uint64_t lines = terminators + (open ? 1 : 0);
    if (lines > static_cast<std::uint64_t>(INT_MAX))
        throw Exception("行数が多すぎます");
    const std::size_t kept = static_cast<std::size_t>(textBytes - endBytes);
    const std::size_t tagBytes = tagger ? static_cast<std::size_t>(lines / 4 + 1) : 0;
    if ((lines + 1) * sizeof(std::uint32_t) + kept + tagBytes > AvailableMemory())
        throw std::bad_alloc();

    // Not cleared: the reads fill every byte of it.
    const std::size_t capacity = kept > 0 ? kept : 1;
    TBytes bytes(static_cast<char*>(std::malloc(capacity)));
    if (!bytes)
        throw std::bad_alloc();
    std::unique_ptr<std::uint32_t[]> starts(new std::uint32_t[lines + 1]);
    starts[0] = 0;
    // Cleared: the bytes shared between chunks are merged into it.
    std::unique_ptr<std::uint8_t[]> tags(tagger ? new std::uint8_t[tagBytes]() : nullptr);
    next = 0;
    RunOnThreads(threads, [&] {
        std::vector<char> buffer(bufferBytes);
        for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();)
            PlaceChunk(file, chunks[k], k > 0 && chunks[k - 1].Last == '\r', bytes.get(),
                       starts.get(), tagger, tags.get(), buffer);
    });
    std::vector<std::size_t> high;
    for (const TChunk& chunk : chunks) {
        if (chunk.Failed)
            return false;
        if (chunk.Terminators == 0)
            continue;
        // Multiples of 4 GiB passed since the line start before this chunk's first.
        while ((chunk.FirstStart >> 32) > high.size())
            high.push_back(static_cast<std::size_t>(chunk.Line + 1));
        high.insert(high.end(), chunk.Crossings.begin(), chunk.Crossings.end());
    }
    if (open) {
        starts[lines] = static_cast<std::uint32_t>(kept);
        while ((static_cast<std::uint64_t>(kept) >> 32) > high.size())
            high.push_back(static_cast<std::size_t>(lines));
    }
    if (tagger) {
        // What the chunks could not tag alone: the bytes they share, the line each begins
        // in (it started before it) and a last line without a terminator.
        auto offset = [&](std::uint64_t i) {
            const auto crossed =
                std::upper_bound(high.begin(), high.end(), static_cast<std::size_t>(i)) -
                high.begin();
            return std::size_t(starts[i]) + (static_cast<std::size_t>(crossed) << 32);
        };
        auto tag = [&](std::uint64_t line) {
            const std::size_t from = offset(line);
            const unsigned kind =
                tagger(std::string_view(bytes.get() + from, offset(line + 1) - from));
            tags[line / 4] =
                static_cast<std::uint8_t>(tags[line / 4] | (kind & 3u) << (line % 4 * 2));
        };
        for (const TChunk& chunk : chunks) {
            for (const auto& [byte, bits] : chunk.SharedTags)
                tags[byte] = static_cast<std::uint8_t>(tags[byte] | bits);
            if (chunk.Line < lines)
                tag(chunk.Line);
        }
        if (open)
            tag(lines - 1);
    }
    // Nothing can fail from here: the bytes and their offsets change together.
    Text.swap(bytes);
    Allocated = capacity;
    LineCount = static_cast<int>(lines);
    Starts.swap(starts);
    High.swap(high);
    Tags.swap(tags);
    Tagger = tagger;
    return true;
}

void TStringList::LoadAtOnce(TReadOnlyFile& file, const std::string& path, std::uint64_t end,
                             std::size_t pieceBytes) {
    const std::size_t capacity = end > 0 ? static_cast<std::size_t>(end) : 1;
    // Not cleared: the reads fill it, and pages never reached cost nothing.
    TBytes bytes(static_cast<char*>(std::malloc(capacity)));
    if (!bytes)
        throw EFOpenError(path);
    std::size_t used = 0;
    bool afterCr = false;
    std::uint64_t terminators = 0;
    while (used < end) {
        const long long got =
            file.ReadAt(used, bytes.get() + used, std::min<std::uint64_t>(pieceBytes, end - used));
        if (got < 0)
            throw EFOpenError(path);
        if (got == 0)
            break; // it holds less than it said: its real end
        const std::size_t text =
            ScanPiece(bytes.get() + used, static_cast<std::size_t>(got), afterCr, terminators);
        used += text;
        if (text < static_cast<std::size_t>(got))
            break; // a NUL ends the text: nothing after it is read
    }
    const std::uint64_t lines = LinesOf(bytes.get(), used, terminators);
    if ((lines + 1) * sizeof(std::uint32_t) > AvailableMemory())
        throw EFOpenError(path);
    try {
        Take(std::move(bytes), used, capacity, lines);
    } catch (const std::bad_alloc&) {
        throw EFOpenError(path);
    }
}

void TStringList::SetText(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    const std::size_t capacity = text.empty() ? 1 : text.size();
    TBytes bytes(static_cast<char*>(std::malloc(capacity)));
    if (!bytes)
        throw std::bad_alloc();
    if (!text.empty())
        std::memcpy(bytes.get(), text.data(), text.size());
    bool afterCr = false;
    std::uint64_t terminators = 0;
    ScanPiece(text.data(), text.size(), afterCr, terminators);
    const std::uint64_t lines = LinesOf(text.data(), text.size(), terminators);
    Take(std::move(bytes), text.size(), capacity, lines);
}

void TStringList::Take(TBytes bytes, std::size_t size, std::size_t allocated, std::uint64_t lines) {
    if (lines > static_cast<std::uint64_t>(INT_MAX))
        throw Exception("行数が多すぎます");
    // Sized exactly from the count, filled once: no growing, no copy.
    std::unique_ptr<std::uint32_t[]> starts(new std::uint32_t[lines + 1]);
    std::vector<std::size_t> high;
    std::uint64_t line = 0;
    starts[0] = 0;
    // The start of the next line.
    auto mark = [&](std::size_t offset) {
        if (line == lines)
            throw std::logic_error("more lines than counted");
        ++line;
        while ((static_cast<std::uint64_t>(offset) >> 32) > high.size())
            high.push_back(static_cast<std::size_t>(line));
        starts[line] = static_cast<std::uint32_t>(offset);
    };
    // Compact in place: terminators are dropped, each line starts where the last ended.
    char* const data = bytes.get();
    std::size_t write = 0;
    std::size_t read = 0;
    while (read < size) {
        const std::size_t stop = NextTerminator(data, read, size);
        const std::size_t length = stop - read;
        if (write != read)
            std::memmove(data + write, data + read, length);
        write += length;
        mark(write);
        if (stop >= size)
            break; // last line without a terminator
        read =
            data[stop] == '\r' && stop + 1 < size && data[stop + 1] == '\n' ? stop + 2 : stop + 1;
    }
    if (line != lines)
        throw std::logic_error("fewer lines than counted");
    // Only what the text holds is kept.
    if (write < allocated) {
        const std::size_t keep = write > 0 ? write : 1;
        if (char* smaller = static_cast<char*>(std::realloc(bytes.get(), keep))) {
            static_cast<void>(bytes.release());
            bytes.reset(smaller);
            allocated = keep;
        }
    }
    // Nothing can fail from here: the bytes and their offsets change together.
    Text.swap(bytes);
    Allocated = allocated;
    LineCount = static_cast<int>(lines);
    Starts.swap(starts);
    High.swap(high);
    Tags.reset();
    Tagger = nullptr;
}

std::size_t TStringList::HighPart(std::size_t i) const {
    const auto crossed = std::upper_bound(High.begin(), High.end(), i) - High.begin();
    return static_cast<std::size_t>(crossed) << 32;
}

std::size_t TStringList::Offset(long long index) const {
    if (index < 0 || index > Count())
        throw EStringListError(index);
    return Starts ? At(static_cast<std::size_t>(index)) : 0;
}

std::int32_t TStringList::LineHolding(std::size_t byte, std::int32_t from, std::int32_t end) const {
    if (end < 0)
        end = Count();
    std::int32_t below = from, step = 1;
    // Galloping: the first line known to start past the byte, then halves between.
    std::int32_t above = from + 1;
    while (above < end && Offset(above) <= byte) {
        below = above;
        step *= 2;
        above = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(below) + step, end));
    }
    while (above - below > 1) {
        const std::int32_t middle = below + (above - below) / 2;
        if (Offset(middle) <= byte)
            below = middle;
        else
            above = middle;
    }
    return below;
}

std::string_view TStringList::Strings(long long index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(index);
    const std::size_t i = static_cast<std::size_t>(index);
    const std::size_t begin = At(i);
    return std::string_view(Text.get() + begin, At(i + 1) - begin);
}

std::size_t TStringList::Capacity() const {
    return Allocated +
           (Starts ? (static_cast<std::size_t>(LineCount) + 1) * sizeof(std::uint32_t) : 0) +
           High.capacity() * sizeof(std::size_t) +
           (Tags ? static_cast<std::size_t>(LineCount) / 4 + 1 : 0);
}
