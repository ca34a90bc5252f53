// "tlm.ini": the folder the open dialog starts in.
#pragma once

#include <optional>
#include <string>

// The settings file, looked up in the current folder.
extern const char* const SettingsFileName; // "tlm.ini"

// The value of the first piece holding "BaseDir=", read from the file at path in pieces
// of at most 249 bytes; nothing when no piece holds it or the file cannot be read.
std::optional<std::string> ReadBaseDir(const std::string& path);
