// Basic value types of the GUI layer: rectangles and the errors it raises.
#pragma once

#include "base/Color.h"

#include <stdexcept>
#include <string>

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

// What a system error number means, in the window's language: the viewer's own words
// for the errors files commonly meet, the system's text with its number for the rest.
std::string SystemErrorText(int error);

// The machine ran out of memory for what was asked: "メモリが足りません".
class EOutOfMemory : public Exception {
  public:
    EOutOfMemory();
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
