// Shift-JIS (the CP932 superset) to Unicode, through Qt's converter.
#pragma once

#include <string>
#include <string_view>

// The name of the converter every Shift-JIS byte goes through.
extern const char* const ShiftJisEncoding; // "windows-31j"

// UTF-8 text of Shift-JIS bytes; bytes that form no character become U+FFFD.
std::string FromShiftJis(std::string_view bytes);
// The other way, for text the program itself writes in Shift-JIS.
std::string ToShiftJis(std::string_view utf8);
