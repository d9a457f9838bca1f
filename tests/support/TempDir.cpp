/*
 * Creates a fresh directory for a test under the system's temporary directory and deletes it, with
 * everything in it, when the TempDir is destroyed. Free helpers read, write and list files by
 * plain path, so they work inside such a directory or anywhere else.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quelbar-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so it needs the string's own writable buffer.
    // When it fails nothing has been created, and throwing leaves nothing behind.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing; anything that cannot be removed
    // stays on disk.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::string> DirectoryNames(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code a missing or unreadable dir yields an empty list instead of throwing, and
    // sorting makes the result the same whatever order the directory lists its entries in.
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_support
