#pragma once
// A file-system failure that root meets as well: the largest file a process may write
// (RLIMIT_FSIZE). A write beyond it fails with EFBIG ("File too large"), as a write to a
// full disk fails with ENOSPC, instead of raising SIGXFSZ, which is ignored.
#include <csignal>
#include <sys/resource.h>

// For a child process between fork and exec (async-signal-safe); the ignored SIGXFSZ
// and the limit stay with the program it runs.
inline void LimitFileSize(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The same for this process, for as long as the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, nullptr, &previous_);
        LimitFileSize(bytes);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    struct sigaction previous_ {};
};
