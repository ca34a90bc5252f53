// A path's folder, last part and extension, read from its text.
#include "base/Paths.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TPathCase {
    const char* Path;
    const char* Folder;
    const char* Base;
};

class PathParts : public testing::TestWithParam<TPathCase> {};

TEST_P(PathParts, FolderAndBase) {
    const TPathCase& c = GetParam();
    EXPECT_EQ(FolderOf(c.Path), c.Folder);
    EXPECT_EQ(BaseOf(c.Path), c.Base);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathParts,
                         testing::Values(TPathCase{"/srv/replays/a.bat", "/srv/replays", "a.bat"},
                                         TPathCase{"a.bat", ".", "a.bat"},
                                         TPathCase{"/a.bat", "/", "a.bat"}, TPathCase{"/", "/", ""},
                                         TPathCase{"dir/", "dir", ""}, TPathCase{"", ".", ""}));

TEST(Paths, Extension) {
    EXPECT_TRUE(HasExtension("/tmp/out.MP4", ".mp4"));
    EXPECT_TRUE(HasExtension("x.mp4", ".mp4"));
    // The last part must hold more than the extension, and only the last part counts.
    EXPECT_FALSE(HasExtension("/tmp/.mp4", ".mp4"));
    EXPECT_FALSE(HasExtension("x.mp4/y", ".mp4"));
    EXPECT_FALSE(HasExtension("x.mp", ".mp4"));
    EXPECT_FALSE(HasExtension("x.mp4.png", ".mp4"));
}

} // namespace
