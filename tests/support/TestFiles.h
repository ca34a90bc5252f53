// Files for the tests, without Qt: a temporary folder for the test program's run, whole
// files read and written, and the fixtures under tests/fixtures.
#pragma once

#include <string>
#include <vector>

// A file in a fresh temporary folder that lives for the test program's run.
std::string TempFile(const std::string& name, const std::string& bytes);
std::string TempDir();
// A fresh, empty folder of that name under TempDir(): what an earlier test left there is
// removed.
std::string FreshFolder(const std::string& name);

// A character device node of the test's own at path, of the kind the numbers name (1:3
// takes every byte, 1:5 gives zeros without end, 1:7 is always full, 5:2 hands out
// terminals): false where nodes cannot be made or opened there (no root, or a folder on
// a file system without devices), and nothing is left at path then.
bool MakeDeviceNode(const std::string& path, unsigned major, unsigned minor);

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the bytes to the file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
// The path of a file under tests/fixtures, such as "playback/auto.bat".
std::string FixturePath(const std::string& name);
// The names in a folder as bytes, sorted, hidden ones (temporary files) included.
std::vector<std::string> Names(const std::string& folder);
// Those of them that are hidden: the temporary files a writer left.
std::vector<std::string> HiddenIn(const std::string& folder);

// From now on this process, and every program it starts, is refused unnamed files: an
// open with O_TMPFILE fails with EOPNOTSUPP, as on a file system that cannot make them.
// For a child right before it starts a program (only system calls); false where the
// kernel takes no such filter.
bool RefuseUnnamedFiles();
