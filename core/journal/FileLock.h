#pragma once

#include <cstdint>
#include <string>

// A lock that one process holds while it uses a file (a journal): a file of
// its own beside it, locked by the operating system for as long as the
// process keeps it, so that it is free again however the process ends. The
// holder's process id is written into it for the others' messages.
class FileLock {
public:
    enum Outcome {
        Taken,       // this process holds it now
        HeldByOther, // another process holds it (its id in `holder`, 0 when unknown)
        Unavailable, // no lock can be had there (a read-only folder): nobody holds it
    };

    explicit FileLock(std::string path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Outcome Acquire(int64_t* holder);
    bool Held() const { return m_handle != INVALID; }

    // The process that holds the lock at `path`: its id, -1 when its id can't
    // be read, 0 when none holds it. Never takes it, and never disturbs a lock
    // this process holds.
    static int64_t Holder(const std::string& path);

private:
    static constexpr intptr_t INVALID = -1;
    std::string m_path;
    intptr_t m_handle = INVALID; // a file descriptor or a Windows HANDLE
};
