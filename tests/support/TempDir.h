// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path &file);
// Writes bytes to a file, replacing it; false on failure.
bool WriteFileBytes(const std::filesystem::path &file, const std::string &bytes);
// The names of what dir holds (files and directories), sorted: a save must
// leave no temporary file among them.
std::vector<std::string> DirectoryNames(const std::filesystem::path &dir);

} // namespace testing_support
