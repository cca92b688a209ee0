#include "FileLock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
int64_t ParseHolder(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    return value > 0 ? value : 0;
}
} // namespace

FileLock::FileLock(std::string path) : m_path(std::move(path)) {}

#ifdef _WIN32

namespace {
// The holder's id: the file is open for reading to everybody.
int64_t ReadHolder(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char text[24] = "";
    DWORD got = 0;
    const bool read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    return read ? ParseHolder(text) : 0;
}
} // namespace

FileLock::~FileLock() {
    if (Held())
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

// Held while its owner keeps it open for writing, shared for reading only.
FileLock::Outcome FileLock::Acquire(int64_t* holder) {
    *holder = 0;
    if (Held())
        return Taken;
    HANDLE file = CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return Unavailable;
        *holder = ReadHolder(m_path);
        return HeldByOther;
    }
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%lu", GetCurrentProcessId());
    DWORD written = 0;
    SetEndOfFile(file);
    WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    m_handle = reinterpret_cast<intptr_t>(file);
    return Taken;
}

int64_t FileLock::Holder(const std::string& path) {
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return 0;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION)
        return 0;
    const int64_t holder = ReadHolder(path);
    return holder ? holder : -1;
}

#else

namespace {
int64_t ReadHolder(int fd) {
    char text[24] = "";
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    return got > 0 ? ParseHolder(text) : 0;
}
} // namespace

FileLock::~FileLock() {
    if (Held()) {
        const int fd = static_cast<int>(m_handle);
        // Emptied, so that no stale id stays behind; the lock goes with the
        // descriptor.
        if (ftruncate(fd, 0) != 0) {
        }
        close(fd);
    }
}

// flock() locks belong to the open file, not the process: a probe that opens
// and closes the file elsewhere in this process leaves the lock alone, and the
// kernel drops it when the holder ends, even by SIGKILL.
FileLock::Outcome FileLock::Acquire(int64_t* holder) {
    *holder = 0;
    if (Held())
        return Taken;
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (held)
            *holder = ReadHolder(fd);
        close(fd);
        return held ? HeldByOther : Unavailable;
    }
    const std::string text = std::to_string(static_cast<long long>(getpid()));
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // The lock holds all the same; only its holder's id can't be told.
    }
    m_handle = fd;
    return Taken;
}

int64_t FileLock::Holder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    int64_t holder = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            holder = ReadHolder(fd);
            if (holder == 0)
                holder = -1;
        }
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return holder;
}

#endif
