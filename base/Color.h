// Colours as the platform stores them, and their names.
#pragma once

#include <cstdint>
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
