#include "base/StringList.h"

#include "base/Files.h"
#include "base/Types.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Counts the line terminators of a piece (CR, LF, and CR LF as one; afterCr carries a CR
// that ended the piece before) up to its first NUL byte. Returns the bytes before that
// NUL, or size.
std::size_t ScanPiece(const char* data, std::size_t size, bool& afterCr,
                      std::uint64_t& terminators) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte ends a line when it is a CR, or a LF not just after
    // a CR. The counts gather in byte lanes, summed before any lane can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    __m128i lastCr = _mm_set_epi8(afterCr ? -1 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    while (at + 16 <= size) {
        __m128i counts = zero;
        int blocks = 0;
        for (; blocks < 255 && at + 16 <= size; ++blocks, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0)
                break;
            const __m128i isCr = _mm_cmpeq_epi8(bytes, cr), isLf = _mm_cmpeq_epi8(bytes, lf);
            const __m128i crBefore =
                _mm_or_si128(_mm_slli_si128(isCr, 1), _mm_srli_si128(lastCr, 15));
            counts = _mm_sub_epi8(counts, _mm_or_si128(isCr, _mm_andnot_si128(crBefore, isLf)));
            lastCr = isCr;
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        terminators += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                       static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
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

} // namespace

void TStringList::LoadFromFile(const std::string& path, std::size_t pieceBytes) {
    TReadOnlyFile file;
    if (!file.Open(path))
        throw EFOpenError(path);
    LoadFromFile(file, path, pieceBytes);
}

void TStringList::LoadFromFile(TReadOnlyFile& file, const std::string& path,
                               std::size_t pieceBytes) {
    // The text ends at the first NUL, so at the first hole at the latest: a file that is
    // mostly holes costs only what comes before them. What cannot fit is refused before
    // anything is read.
    const std::uint64_t end = file.DataEnd();
    if (end >= SIZE_MAX / 2 || end > AvailableMemory())
        throw EFOpenError(path);
    const std::size_t capacity = end > 0 ? static_cast<std::size_t>(end) : 1;
    // Not cleared: the reads fill it, and pages never reached cost nothing.
    TBytes bytes(static_cast<char*>(std::malloc(capacity)));
    if (!bytes)
        throw EFOpenError(path);
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    std::size_t used = 0;
    bool afterCr = false;
    std::uint64_t terminators = 0;
    while (used < end) {
        const long long got =
            file.Read(bytes.get() + used, std::min<std::uint64_t>(pieceBytes, end - used));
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
           High.capacity() * sizeof(std::size_t);
}
