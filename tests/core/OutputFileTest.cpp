// Files written whole: what stands at the name when the file is renamed over it, and the
// temporary's mode from its first moment.
#include "base/OutputFile.h"
#include "support/TestFiles.h"

#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modes of the files the process holds open in the folder that are its temporaries:
// unnamed ("#INODE (deleted)") or hidden.
std::vector<mode_t> TemporaryModes(const std::string& folder) {
    std::vector<mode_t> modes;
    for (const std::string& fd : Names("/proc/self/fd")) {
        const std::string link = "/proc/self/fd/" + fd;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        const std::string name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        struct stat info {};
        if ((name.rfind(folder + "/#", 0) == 0 || name.rfind(folder + "/.", 0) == 0) &&
            ::stat(link.c_str(), &info) == 0)
            modes.push_back(info.st_mode & 07777);
    }
    return modes;
}

TEST(OutputFile, AFifoMadeAtTheNameBeforeTheRenameIsRefusedAndStays) {
    const std::string folder = FreshFolder("fifo before the rename"), path = folder + "/out.txt";
    TOutputFile file(path);
    file.Write("text", 4);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    try {
        file.Commit();
        FAIL() << "committed over a FIFO";
    } catch (const EOutputError& error) {
        EXPECT_EQ(error.Error, EOutputError::NotRegularFile);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"out.txt"});
}

TEST(OutputFile, TheTemporaryReplacingAClosedFileIsClosedFromItsCreation) {
    const std::string folder = FreshFolder("closed file"), path = folder + "/secret.txt";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const mode_t mask = ::umask(0);
    {
        TOutputFile file(path);
        EXPECT_EQ(TemporaryModes(folder), std::vector<mode_t>{0600});
        file.Write("new", 3);
        file.Commit();
    }
    ::umask(mask);
    EXPECT_EQ(ReadFile(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"secret.txt"});
}

} // namespace
