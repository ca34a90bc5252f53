// Basic value types of the GUI layer: colours, rectangles and the errors it raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A colour as the platform stores it: red in the low byte (0x00BBGGRR).
using TColor = std::uint32_t;

constexpr TColor RGBColor(unsigned r, unsigned g, unsigned b) {
    return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}
constexpr unsigned RedOf(TColor c) { return c & 0xFF; }
constexpr unsigned GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = RGBColor(0x00, 0x00, 0x00);
constexpr TColor clRed = RGBColor(0xFF, 0x00, 0x00);
constexpr TColor clLime = RGBColor(0x00, 0xFF, 0x00);
constexpr TColor clYellow = RGBColor(0xFF, 0xFF, 0x00);
constexpr TColor clBlue = RGBColor(0x00, 0x00, 0xFF);
constexpr TColor clFuchsia = RGBColor(0xFF, 0x00, 0xFF);
constexpr TColor clAqua = RGBColor(0x00, 0xFF, 0xFF);
constexpr TColor clWhite = RGBColor(0xFF, 0xFF, 0xFF);
constexpr TColor clBtnFace = RGBColor(0xF0, 0xF0, 0xF0);

// "#rrggbb", lower case.
std::string ColorToHex(TColor c);

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect& a, const TRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

// Errors raised by the GUI layer; the message is UTF-8 text for the error box.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file that cannot be opened or read.
class EFOpenError : public Exception {
  public:
    explicit EFOpenError(const std::string& path);
};

// An indexed read outside a string list.
class EStringListError : public Exception {
  public:
    explicit EStringListError(long long index);
};
