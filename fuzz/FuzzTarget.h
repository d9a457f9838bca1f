// The body of every fuzz target: the input becomes a file in a directory of
// this process's own, the loader's check runs on it, and anything it finds
// wrong ends the run with its text (libFuzzer then keeps the input).
#pragma once

#include "dbfiles/support/LoaderChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzztarget {

inline const std::filesystem::path &WorkDir()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("quelbar-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "scratch");
        return path;
    }();
    return dir;
}

inline int Run(const uint8_t *data, size_t size, loadercheck::Check check, const char *name)
{
    const std::filesystem::path file = WorkDir() / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const std::string trouble = check(file, WorkDir() / "scratch");
    if (!trouble.empty()) {
        fprintf(stderr, "loader check failed: %s\n", trouble.c_str());
        abort();
    }
    return 0;
}

} // namespace fuzztarget
