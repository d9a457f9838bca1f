// A limit on the size of the files this process writes, for as long as the
// object lives: a write that would pass it fails with EFBIG ("File too
// large") once the file is open, as on a full disk. SIGXFSZ, which would end
// the process, is ignored meanwhile. Both are restored afterwards, so no
// other test meets the limit. The limit binds root as well.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the system refused the limit (the test cannot fail a write).
    bool set() const { return set_; }

private:
    struct rlimit previous_ {};
    void (*previous_handler_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace testing_support
