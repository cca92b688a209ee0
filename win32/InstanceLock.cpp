#include "InstanceLock.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {
// FNV-1a of the config's full path, upper-cased: Windows paths ignore case.
uint64_t PathHash(const std::string& path) {
    char full[MAX_PATH * 4] = "";
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string key = n > 0 && n < sizeof full ? std::string(full, n) : path;
    CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : key)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string LockPath(const std::string& configPath) {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(sizeof temp, temp);
    char name[64];
    std::snprintf(name, sizeof name, "zentrel-%016llx.lock",
                  static_cast<unsigned long long>(PathHash(configPath)));
    return std::string(temp) + name;
}

uint32_t ReadHolder(const std::string& lockPath) {
    HANDLE other = CreateFileA(lockPath.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return 0;
    char text[16] = "";
    DWORD got = 0;
    uint32_t holder = 0;
    if (ReadFile(other, text, sizeof text - 1, &got, nullptr))
        holder = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    CloseHandle(other);
    return holder;
}
} // namespace

InstanceLock::InstanceLock(const std::string& configPath) : m_path(LockPath(configPath)) {}

uint32_t InstanceLock::Holder(const std::string& configPath) {
    const std::string path = LockPath(configPath);
    // Held while its owner keeps it open for writing.
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ReadHolder(path) : 0;
}

InstanceLock::~InstanceLock() {
    if (m_file)
        CloseHandle(m_file);
}

bool InstanceLock::Acquire(uint32_t* holder) {
    *holder = 0;
    // Others may read who holds it, but not write or delete it while it is held.
    HANDLE file = CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return true; // no lock can be had here: the program runs without one
        *holder = ReadHolder(m_path);
        return false;
    }
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%lu", GetCurrentProcessId());
    DWORD written = 0;
    SetEndOfFile(file);
    WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    m_file = file;
    return true;
}
