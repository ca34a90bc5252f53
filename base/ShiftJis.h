// Shift-JIS (the CP932 superset) to Unicode and back, through ICU's converter: the one
// Qt's own converter uses, so the window and the core read every byte alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The name of the converter every Shift-JIS byte goes through.
extern const char* const ShiftJisEncoding; // "windows-31j"

// UTF-8 text of Shift-JIS bytes; bytes that form no character become U+FFFD.
std::string FromShiftJis(std::string_view bytes);
// The other way, for text the program itself writes in Shift-JIS.
std::string ToShiftJis(std::string_view utf8);
// The same, or nothing when the text holds a character Shift-JIS has no code for.
std::optional<std::string> ToShiftJisExactly(std::string_view utf8);

// One character of Shift-JIS text as the converter reads it.
struct TShiftJisChar {
    int Bytes = 1;         // 1, or 2 for a double-byte character
    bool Valid = false;    // false: a byte that starts no character (one blank cell)
    char32_t Code = 0;     // the Unicode character when valid
    std::uint16_t Key = 0; // the byte, or lead << 8 | trail for a double-byte character
};

// The character that starts at text[at]: a single byte that is a character, a lead byte
// with a trail that forms one, or else one byte that forms none. Every pane cuts text
// this way. Safe from any thread; each lead byte's page is read from the converter once.
TShiftJisChar ShiftJisCharAt(std::string_view text, std::size_t at);
// The single bytes that are characters alone, for the fast path above.
const TShiftJisChar* ShiftJisSingleCharacters();
// The character of a key as ShiftJisCharAt gives it.
TShiftJisChar ShiftJisCharOfKey(std::uint16_t key, int bytes);
