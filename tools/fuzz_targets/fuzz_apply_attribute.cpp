// ApplyAttribute on any code and any colour pair, against the attribute table.
#include "FuzzSupport.h"
#include "screen/Attribute.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::int32_t code = static_cast<std::int32_t>(input.Word());
    TColorPair pair{input.Word() & 0xFFFFFFu, input.Word() & 0xFFFFFFu};
    const TColorPair before = pair;
    ApplyAttribute(code, pair);
    static const TColor eight[8] = {clBlack, clRed,     clLime, clYellow,
                                    clBlue,  clFuchsia, clAqua, clWhite};
    if (code == 7) {
        FUZZ_CHECK(pair.ForeColor == clBlack && pair.BackColor == before.ForeColor);
    } else if (code >= 30 && code <= 37) {
        FUZZ_CHECK(pair.ForeColor == eight[code - 30] && pair.BackColor == clBlack);
    } else if (code >= 40 && code <= 47) {
        FUZZ_CHECK(pair.ForeColor == before.ForeColor && pair.BackColor == eight[code - 40]);
    } else {
        FUZZ_CHECK(pair.ForeColor == before.ForeColor && pair.BackColor == before.BackColor);
    }
    return 0;
}
