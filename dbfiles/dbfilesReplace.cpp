// Replacing a file through a temporary file of a unique name beside it.
#include "dbfiles/dbfilesReplace.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// This selects open/fchmod/fdopen creation on POSIX systems, and fopen with mode "wbx" elsewhere.
#define QUELBAR_POSIX_FILES 1
#else
#define QUELBAR_POSIX_FILES 0
#endif

namespace fs = std::filesystem;

namespace {

// Eight digits match the "%08x" format and the length that db_is_temporary_name checks.
constexpr int NUMBER_DIGITS = 8;
// Names tried before giving up when every one exists already.
constexpr int ATTEMPTS = 100;

// A failing call may leave errno at 0. Callers clear errno first, so EIO stands in and a failure
// is never returned as 0.
int system_error() { return errno != 0 ? errno : EIO; }

// A number that other processes and threads saving beside the same file are
// unlikely to draw; the exclusive creation settles the rest.
uint32_t unique_number()
{
    // Each thread seeds its own engine once, from random_device, the clock tick and the hashed
    // thread id. Threads started at different moments then draw different sequences, even where
    // random_device repeats.
    thread_local std::mt19937 engine([] {
        std::random_device device;
        const auto tick = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto thread = static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        std::seed_seq seed{device(), device(), static_cast<uint32_t>(tick), static_cast<uint32_t>(tick >> 32),
                           static_cast<uint32_t>(thread)};
        return std::mt19937(seed);
    }());
    return static_cast<uint32_t>(engine());
}

// tempname with number before its extension.
std::string numbered_name(const char *tempname, uint32_t number)
{
    // "dir/T.qdb.tmp" with number 0x1f3a9c07 has parent "dir", stem "T.qdb" and extension ".tmp",
    // giving "dir/T.qdb.1f3a9c07.tmp".
    const fs::path given(tempname);
    char digits[NUMBER_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
    fs::path name = given.parent_path() / given.stem();
    name += ".";
    name += digits;
    name += given.extension();
    return name.string();
}

// Only lowercase is accepted, since "%08x" prints lowercase.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

// The file is removed only while created_ is set; replace() and release() clear it.
Db_temporary_file::~Db_temporary_file()
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (created_)
        std::remove(name_.c_str());
}

// Allocation failures while building names or paths come back as ENOMEM instead of escaping.
int Db_temporary_file::create(const char *tempname, const char *target)
{
    try {
        return create_named(tempname, target);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

int Db_temporary_file::create_named(const char *tempname, const char *target)
{
    std::error_code error;
    const fs::file_status old = fs::status(target, error);
    // Permissions are kept only when status succeeds and the target exists. The 07777 mask keeps
    // the setuid, setgid and sticky bits along with the read, write and execute bits.
    keep_permissions_ = !error && fs::exists(old);
    if (keep_permissions_)
        permissions_ = static_cast<unsigned>(old.permissions()) & 07777u;
    int rc = EEXIST;
    // Only a name collision leads to another try. Any other error ends the loop with that error,
    // and 100 collisions in a row return EEXIST.
    for (int attempt = 0; attempt < ATTEMPTS && rc == EEXIST; ++attempt) {
        name_ = numbered_name(tempname, unique_number());
        errno = 0;
#if QUELBAR_POSIX_FILES
        // O_EXCL makes creation fail on any existing file, so no other file is ever opened or
        // truncated. Mode 0666 is reduced by the umask.
        const int fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            rc = system_error();
            continue;
        }
        // created_ is set as soon as the file exists, so the destructor removes it even when
        // fdopen fails below. A failed fchmod does not stop the save.
        created_ = true;
        // Before any byte is written: the old file's readers are the new one's.
        if (keep_permissions_)
            (void)fchmod(fd, static_cast<mode_t>(permissions_));
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            rc = system_error();
            ::close(fd);
            return rc;
        }
#else
        // The 'x' mode opens exclusively, failing when the name exists, like O_EXCL.
        stream_ = std::fopen(name_.c_str(), "wbx");
        if (stream_ == nullptr) {
            rc = system_error();
            continue;
        }
        created_ = true;
#endif
        rc = 0;
    }
    return rc;
}

// Flush and fclose errors are both checked, and the first one is returned. stream_ is cleared even
// on failure, so the file is never closed twice, and a second call returns 0.
int Db_temporary_file::close()
{
    if (stream_ == nullptr)
        return 0;
    errno = 0;
    int rc = std::fflush(stream_) == 0 ? 0 : system_error();
    errno = 0;
    if (std::fclose(stream_) != 0 && rc == 0)
        rc = system_error();
    stream_ = nullptr;
    return rc;
}

// The rename replaces an existing target. On failure created_ stays set, so the destructor removes
// the temporary file and the target is untouched.
int Db_temporary_file::replace(const char *target)
{
    if (int rc = close(); rc != 0)
        return rc;
    std::error_code error;
    try {
#if !QUELBAR_POSIX_FILES
        // Failing to copy the bits is no reason to lose the save.
        if (keep_permissions_)
            fs::permissions(name_, static_cast<fs::perms>(permissions_), error);
#endif
        fs::rename(name_, target, error);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
    if (error)
        return error.value() != 0 ? error.value() : EIO;
    created_ = false;
    return 0;
}

// With tempname "T.qdb.tmp" (stem "T.qdb", extension ".tmp"), name must be 5 + 1 + 8 + 4 = 18
// characters, as "T.qdb.1f3a9c07.tmp" is. Uppercase digits are refused.
bool db_is_temporary_name(std::string_view name, std::string_view tempname)
{
    const fs::path given{std::string(tempname)};
    const std::string stem = given.stem().string(), extension = given.extension().string();
    if (name.size() != stem.size() + 1 + NUMBER_DIGITS + extension.size() || name.substr(0, stem.size()) != stem ||
        name[stem.size()] != '.' || name.substr(name.size() - extension.size()) != extension)
        return false;
    for (char c : name.substr(stem.size() + 1, NUMBER_DIGITS))
        if (!is_hex_digit(c))
            return false;
    return true;
}
