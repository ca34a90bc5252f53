// Files written whole: what stands at the name when the file is renamed over it, the
// temporary's mode from its first moment, and on a file system without unnamed files.
#include "base/OutputFile.h"
#include "base/Shortage.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modes of the files the process holds open in the folder that are its temporaries:
// unnamed ("#INODE (deleted)") or hidden.
std::vector<mode_t> TemporaryModes(const std::string& folder) {
    std::vector<mode_t> modes;
    // The listing may include a descriptor that is closed again by the time its link is read;
    // readlink then gives -1, the name stays empty and neither prefix matches.
    for (const std::string& fd : Names("/proc/self/fd")) {
        const std::string link = "/proc/self/fd/" + fd;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        // readlink writes no terminating zero, so the length it returns bounds the name.
        const std::string name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        struct stat info {};
        // stat follows the /proc link to the open file itself, so it works for a file with no name
        // in any folder. The mask drops the file type and keeps the permission, set-id and sticky
        // bits.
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
    // Made after the constructor has run, so only Commit can meet the FIFO.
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
    // The file object is still alive here, so the failed Commit must itself leave no temporary
    // name behind, without help from the destructor.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"out.txt"});
}

TEST(OutputFile, TheTemporaryReplacingAClosedFileIsClosedFromItsCreation) {
    const std::string folder = FreshFolder("closed file"), path = folder + "/secret.txt";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // With no mask, the 0600 seen below can come only from the mode asked for at creation. Under a
    // mask of 077 even a request for 0666 would give 0600 and prove nothing. The mask belongs to
    // the whole process, so it is put back after the block.
    const mode_t mask = ::umask(0);
    {
        TOutputFile file(path);
        // Looked at before the first Write, and as a whole list: exactly one temporary is open,
        // already closed to group and others.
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

// As on a file system that cannot make unnamed files: the temporary is a hidden name in
// the folder, and every way a write ends leaves the file whole under its name or nothing.
class WithoutUnnamedFiles : public testing::Test {
  protected:
    // A member, so it is held from before the test body until after it.
    TShortage Refused{TShortagePoint::UnnamedFile};
    std::string Folder = FreshFolder("without unnamed files");
};

TEST_F(WithoutUnnamedFiles, AFileAppearsWholeUnderItsNameOnlyOnceCommitted) {
    // Down to a name as long as the folder takes: the temporary's is cut to fit.
    for (const std::string& name : {std::string("out.txt"), std::string(NAME_MAX, 'n')}) {
        SCOPED_TRACE(name.size());
        // Called again to empty the folder: the first round's out.txt would otherwise break the
        // comparison of all names with the hidden one.
        FreshFolder("without unnamed files");
        const std::string path = Folder + "/" + name;
        TOutputFile file(path);
        file.Write("whole", 5);
        // Without the flush the five bytes could still be in memory when the hidden file is read.
        ASSERT_TRUE(file.Flush());
        const std::vector<std::string> hidden = HiddenIn(Folder);
        ASSERT_EQ(hidden.size(), std::size_t(1));
        EXPECT_LE(hidden[0].size(), std::size_t(NAME_MAX));
        EXPECT_EQ(ReadFile(Folder + "/" + hidden[0]), "whole");
        EXPECT_EQ(Names(Folder), hidden);
        file.Commit();
        EXPECT_EQ(Names(Folder), std::vector<std::string>{name});
        EXPECT_EQ(ReadFile(path), "whole");
    }
}

TEST_F(WithoutUnnamedFiles, ACancelledWriteLeavesTheFolderAsItWas) {
    WriteFile(Folder + "/old.txt", "old");
    for (const char* name : {"new.txt", "old.txt"}) {
        TOutputFile file(Folder + "/" + name);
        file.Write("never", 5);
        file.Complete();
    }
    EXPECT_EQ(Names(Folder), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(ReadFile(Folder + "/old.txt"), "old");
}

TEST_F(WithoutUnnamedFiles, AWriteOverTheFileSizeLimitFailsAndLeavesNothing) {
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    {
        TOutputFile file(Folder + "/big.txt");
        // Only the soft limit drops. The hard one stays, because an unprivileged process could not
        // raise it again.
        const struct rlimit small = {4096, before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // 1048576 bytes against a limit of 4096, so the write must cross it. The kernel then
        // raises SIGXFSZ, and EFBIG comes back only if that signal does not end the process.
        const std::string bytes(1 << 20, 'x');
        file.Write(bytes.data(), bytes.size());
        // Stays 0 if Commit does not throw, which the comparison with EFBIG then reports.
        int error = 0;
        try {
            file.Commit();
        } catch (const EOutputError& failed) {
            error = failed.Error;
        }
        // Restored before the result is checked, as the limit holds for the whole process and
        // later tests write files too.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(error, EFBIG);
    }
    EXPECT_EQ(Names(Folder), std::vector<std::string>{});
}

TEST_F(WithoutUnnamedFiles, AFolderMovedMidWriteTakesTheFileOrLeavesNothing) {
    for (const bool commits : {true, false}) {
        SCOPED_TRACE(commits ? "committed" : "cancelled");
        const std::string root = FreshFolder("moved folder"), from = root + "/from",
                          to = root + "/to";
        ASSERT_EQ(::mkdir(from.c_str(), 0755), 0);
        {
            TOutputFile file(from + "/out.txt");
            file.Write("moved", 5);
            // From here the path given to the constructor leads nowhere, so finishing or cleaning
            // up through it would fail.
            ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
            if (commits)
                file.Commit();
        }
        EXPECT_EQ(Names(root), std::vector<std::string>{"to"});
        EXPECT_EQ(Names(to),
                  commits ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
        if (commits) {
            EXPECT_EQ(ReadFile(to + "/out.txt"), "moved");
        }
    }
}

} // namespace
