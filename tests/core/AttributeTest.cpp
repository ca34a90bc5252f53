// The attribute table: codes applied in order to a starting pair, colours as RGB hex.
#include "screen/Attribute.h"
#include "base/Color.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Drops the leading '#' and splits the rest into three bytes, so "#ff8000" gives 255, 128 and 0.
// An empty string makes substr throw.
TColor FromHex(const std::string& hex) {
    const auto rgb = static_cast<unsigned>(std::stoul(hex.substr(1), nullptr, 16));
    return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

struct TAttributeRow {
    std::string Name, Fore, Back;
    std::vector<int> Codes;
    std::string ExpectedFore, ExpectedBack;
};

// The starting pairs are chosen so that a wrong result shows. The codes without effect include the
// neighbours of 7 and of both colour ranges (6, 8, 29, 38, 39, 48), and start from yellow on blue,
// where a lost background would be seen.
std::vector<TAttributeRow> AttributeRows() {
    const std::string black = "#000000", red = "#ff0000", green = "#00ff00", yellow = "#ffff00",
                      blue = "#0000ff", magenta = "#ff00ff", cyan = "#00ffff", white = "#ffffff",
                      grey = "#808080";
    std::vector<TAttributeRow> rows;

    // Every foreground code, from a pair whose background must go black.
    const std::string foregrounds[] = {black, red, green, yellow, blue, magenta, cyan, white};
    // Grey is none of the eight colours, so a code that did nothing would fail in each row, black
    // included.
    for (int i = 0; i < 8; ++i)
        rows.push_back({"foreground " + std::to_string(30 + i),
                        grey,
                        magenta,
                        {30 + i},
                        foregrounds[i],
                        black});
    // Every background code leaves the text colour alone.
    for (int i = 0; i < 8; ++i)
        rows.push_back(
            {"background " + std::to_string(40 + i), cyan, grey, {40 + i}, cyan, foregrounds[i]});

    rows.push_back({"reverse of white on black", white, black, {7}, black, white});
    rows.push_back({"reverse drops the old background", yellow, blue, {7}, black, yellow});
    // Reverse is not a swap: the first 7 turns green on red into black on green, and the second
    // moves that black text colour into the background.
    rows.push_back({"reverse twice is black on black", green, red, {7, 7}, black, black});
    rows.push_back({"foreground resets background", green, red, {32}, green, black});
    rows.push_back({"background after foreground", white, black, {33, 41}, yellow, red});
    // 41 makes the background red, then 33 sets yellow text and puts the background back to black.
    // The row above has the opposite order and keeps its red.
    rows.push_back({"foreground after background", white, black, {41, 33}, yellow, black});
    rows.push_back({"reverse after background", white, black, {44, 7}, black, white});

    // Codes without meaning here change nothing.
    for (int code : {0,
                     1,
                     2,
                     4,
                     5,
                     6,
                     8,
                     29,
                     38,
                     39,
                     48,
                     49,
                     50,
                     70,
                     90,
                     97,
                     107,
                     137,
                     307,
                     -1,
                     -7,
                     -33,
                     std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::min()})
        rows.push_back({"no change " + std::to_string(code), yellow, blue, {code}, yellow, blue});
    return rows;
}

} // namespace

TEST(Attribute, Apply) {
    for (const TAttributeRow& row : AttributeRows()) {
        SCOPED_TRACE(row.Name);
        // Each row gets a fresh pair, changed in place, so a later code works on the result of the
        // earlier ones.
        TColorPair pair{FromHex(row.Fore), FromHex(row.Back)};
        for (int code : row.Codes)
            ApplyAttribute(code, pair);
        // The comparison is between strings, so the case of the hex digits matters too.
        EXPECT_EQ(ColorToHex(pair.ForeColor), row.ExpectedFore);
        EXPECT_EQ(ColorToHex(pair.BackColor), row.ExpectedBack);
    }
}
