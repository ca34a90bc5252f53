// The parts of a file's path, read from its text alone: no file is looked at.
#pragma once

#include <string>

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);
// The last part of a path: the name in its folder.
std::string BaseOf(const std::string& path);
// True when the last part of the path ends with the extension (its dot included, in any
// case) and holds more than the extension.
bool HasExtension(const std::string& path, const std::string& extension);
