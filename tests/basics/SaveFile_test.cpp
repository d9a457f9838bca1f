// The shared save (SaveFileReplacing), which writes tables, reports, exports,
// the route's KML and "map.ini": a file is replaced whole or left as it was,
// with no temporary file left either way, another file of the temporary's
// plain name untouched, and the old file's permission bits kept.
#include "basics/SaveFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::DirectoryNames;
using testing_support::FileSizeLimit;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

using Names = std::vector<std::string>;

unsigned Mode(const fs::path &file)
{
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

TEST(SaveFileReplacing, WritesANewFileOrReplacesTheOldOneAndLeavesNothingElse)
{
    TempDir dir;
    const fs::path file = dir / "out.txt";
    std::string error;
    ASSERT_TRUE(SaveFileReplacing(file, "first", error)) << error;
    EXPECT_EQ(ReadFileBytes(file), "first");
    EXPECT_EQ(DirectoryNames(dir.path()), Names{"out.txt"});

    // A file of the user's that has the temporary file's plain name stays.
    ASSERT_TRUE(WriteFileBytes(dir / "out.txt.tmp", "the user's"));
    ASSERT_TRUE(SaveFileReplacing(file, std::string(100000, 'x'), error)) << error;
    EXPECT_EQ(ReadFileBytes(file), std::string(100000, 'x'));
    EXPECT_EQ(ReadFileBytes(dir / "out.txt.tmp"), "the user's");
    EXPECT_EQ(DirectoryNames(dir.path()), (Names{"out.txt", "out.txt.tmp"}));
}

TEST(SaveFileReplacing, TheReplacedFileKeepsItsPermissionBits)
{
    TempDir dir;
    const fs::path file = dir / "out.txt";
    // None of them is what a new file gets under the usual umask (0644).
    for (unsigned mode : {0600u, 0640u, 0664u, 0666u, 0444u, 0755u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(WriteFileBytes(file, "old"));
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        std::string error;
        ASSERT_TRUE(SaveFileReplacing(file, "new", error)) << error;
        EXPECT_EQ(ReadFileBytes(file), "new");
        EXPECT_EQ(Mode(file), mode);
    }
    // A new file gets what the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    std::string error;
    ASSERT_TRUE(SaveFileReplacing(dir / "new.txt", "new", error)) << error;
    EXPECT_EQ(Mode(dir / "new.txt"), 0666u & ~static_cast<unsigned>(mask));
}

TEST(SaveFileReplacing, AWriteThatFailsAfterTheOpenLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const fs::path file = dir / "out.txt";
    const std::string old = "old contents that must survive";
    ASSERT_TRUE(WriteFileBytes(file, old));
    std::string error;
    bool saved = true;
    {
        // The file opens, and its writing stops at 4096 bytes, as on a full disk.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set());
        saved = SaveFileReplacing(file, std::string(100000, 'x'), error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(ReadFileBytes(file), old);
    EXPECT_EQ(DirectoryNames(dir.path()), Names{"out.txt"});
}

TEST(SaveFileReplacing, FailuresBeforeAndAfterTheWriteSayWhyAndLeaveNothing)
{
    TempDir dir;
    std::string error;
    // No such directory: the temporary file cannot be made.
    EXPECT_FALSE(SaveFileReplacing(dir / "missing" / "out.txt", "bytes", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_TRUE(DirectoryNames(dir.path()).empty());

    // A directory with something in it stands in the file's place: the rename fails.
    fs::create_directories(dir / "out.txt" / "inside");
    EXPECT_FALSE(SaveFileReplacing(dir / "out.txt", "bytes", error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_EQ(DirectoryNames(dir.path()), Names{"out.txt"});
    EXPECT_EQ(DirectoryNames(dir / "out.txt"), Names{"inside"});
}

} // namespace
