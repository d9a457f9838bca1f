/*
 * Writes the bytes to a new temporary file beside the target, then renames it over the target, so
 * the target is replaced only after a complete write and close. On any failure the temporary file
 * is removed, and the function returns false with a system error text.
 */
#include "app/SaveFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

// A name that no other save of this process uses at the same time; the
// exclusive open below refuses a name that exists already.
std::filesystem::path TemporaryName(const std::filesystem::path &file, int attempt)
{
    // The name joins the tick, a per-process counter and the attempt number, as in
    // "map.qdb.123-4-0.tmp".
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::filesystem::path name = file;
    name += "." + std::to_string(tick % 1000000007ULL) + "-" + std::to_string(counter++) + "-" +
            std::to_string(attempt) + ".tmp";
    return name;
}

} // namespace

bool SaveFileReplacing(const std::filesystem::path &file, std::string_view bytes, std::string &error)
{
    std::FILE *stream = nullptr;
    std::filesystem::path temporary;
    // The "x" mode makes fopen fail on an existing name; only EEXIST leads to another attempt, up
    // to 100.
    for (int attempt = 0; attempt < 100 && !stream; attempt++) {
        temporary = TemporaryName(file, attempt);
        errno = 0;
        stream = std::fopen(temporary.c_str(), "wbx");
        if (!stream && errno != EEXIST)
            break;
    }
    if (!stream) {
        error = std::strerror(errno != 0 ? errno : EEXIST);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
    // errno is kept before fclose, which may set it too; EIO is used when neither call set a code.
    const int writeErrno = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        error = std::strerror(writeErrno != 0 ? writeErrno : (errno != 0 ? errno : EIO));
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code renamed;
    // The rename replaces an existing target.
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        error = renamed.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
