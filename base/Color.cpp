#include "base/Color.h"

#include <cstdio>

std::string ColorToHex(TColor c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
    return text;
}
