// "tlm.ini": the folder the open dialog starts in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The settings file, looked up in the current folder.
extern const char* const SettingsFileName; // "tlm.ini"

// The most of a settings file that is read: the text ends there, as it does at its first
// NUL byte (and so at its first hole), however large the file says it is.
constexpr std::size_t SettingsReadLimit = std::size_t(16) << 20;

// The value of the first piece holding "BaseDir=", read from the file at path in pieces
// of at most 249 bytes; nothing when no piece holds it or the file cannot be read.
std::optional<std::string> ReadBaseDir(const std::string& path);
