// Replays the fuzzing corpus (fuzz/corpus/): generated files of every shape,
// damaged ones and every file that ever made a loader misbehave, through the
// same checks as the fuzz targets. Under the sanitizer build of test.sh this
// runs every file under AddressSanitizer and UndefinedBehaviorSanitizer.
#include "dbfiles/support/LoaderChecks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CorpusReplay : public testing::TestWithParam<std::string> {};

std::vector<fs::path> FilesOf(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_P(CorpusReplay, EveryFileIsLoadedOrRefusedSoundly)
{
    const fs::path folder = fs::path(QUELBAR_FUZZ_CORPUS) / GetParam();
    loadercheck::Check check = loadercheck::CheckForFolder(GetParam());
    ASSERT_NE(check, nullptr);
    const std::vector<fs::path> files = FilesOf(folder);
    ASSERT_FALSE(files.empty()) << folder;
    testing_support::TempDir scratch;
    // Base files, report definitions and field sets are db files too.
    const bool db_file = GetParam() != "mapini" && GetParam() != "db";
    for (const fs::path &file : files) {
        EXPECT_EQ(check(file, scratch.path()), "") << file;
        if (db_file) {
            EXPECT_EQ(loadercheck::CheckDbFile(file, scratch.path()), "") << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loaders, CorpusReplay, testing::Values("db", "basefile", "mapini", "qrp", "qcf"));

} // namespace
