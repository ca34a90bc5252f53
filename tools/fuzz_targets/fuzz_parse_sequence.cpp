// ParseSequence on any piece, checked against a plain reading of the sequence rules.
#include "FuzzSupport.h"
#include "screen/Sequence.h"

#include <cstdint>

namespace {

// A parameter the slow way: wide arithmetic, clamped at the end.
std::int32_t ReferenceValue(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size() && (s[at] == ' ' || (s[at] >= '\t' && s[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-'))
        negative = s[at++] == '-';
    __int128 value = 0;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at)
        if (value < (__int128(1) << 40))
            value = value * 10 + (s[at] - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

TSequence Reference(std::string_view piece) {
    TSequence r;
    std::int32_t params[3] = {0, 0, 0};
    int counter = 0;
    std::string buffer;
    for (std::size_t at = 1; at < piece.size(); ++at) {
        char c = piece[at];
        if (c == ';') {
            params[counter > 2 ? 2 : counter] = ReferenceValue(buffer);
            buffer.clear();
            if (++counter == 3)
                return TSequence{};
        } else if (c == 'H' || c == 'K' || c == 'm') {
            if (c == 'H')
                params[counter == 0 ? 0 : 1] = ReferenceValue(buffer);
            if (c == 'm')
                params[counter > 2 ? 2 : counter] = ReferenceValue(buffer);
            r.Param1 = params[0];
            r.Param2 = params[1];
            r.Param3 = params[2];
            r.Text = piece.substr(at + 1);
            bool text = !r.Text.empty();
            r.Kind = c == 'H'   ? (text ? skPositionText : skPosition)
                     : c == 'K' ? (text ? skEraseText : skErase)
                                : (text ? skAttributeText : skAttribute);
            return r;
        } else {
            buffer.push_back(c);
        }
    }
    return TSequence{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view piece(reinterpret_cast<const char*>(data), size);
    const TSequence got = ParseSequence(piece);
    const TSequence want = Reference(piece);
    FUZZ_CHECK(got.Kind == want.Kind);
    if (got.Kind == skInvalid) { // the renderer ignores it whole
        FUZZ_CHECK(got.Text.empty());
        FUZZ_CHECK(ParameterValue(piece) == ReferenceValue(piece));
        return 0;
    }
    FUZZ_CHECK(got.Param1 == want.Param1);
    FUZZ_CHECK(got.Param2 == want.Param2);
    FUZZ_CHECK(got.Param3 == want.Param3);
    FUZZ_CHECK(got.Text == want.Text);
    // The text is the piece's own tail, never a copy that could outlive it.
    FUZZ_CHECK(got.Text.empty() || got.Text.data() + got.Text.size() == piece.data() + size);
    FUZZ_CHECK(ParameterValue(piece) == ReferenceValue(piece));
    return 0;
}
