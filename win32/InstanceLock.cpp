#include "InstanceLock.h"

#include <windows.h>

#include <cstdio>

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

} // namespace

InstanceLock::InstanceLock(const std::string& configPath) : m_lock(LockPath(configPath)) {}

InstanceLock::~InstanceLock() = default;

uint32_t InstanceLock::Holder(const std::string& configPath) {
    const int64_t holder = FileLock::Holder(LockPath(configPath));
    return holder > 0 ? static_cast<uint32_t>(holder) : 0;
}

// A lock that can't be had at all (no temporary folder) is no reason not to start.
bool InstanceLock::Acquire(uint32_t* holder) {
    int64_t other = 0;
    const bool held = m_lock.Acquire(&other) == FileLock::HeldByOther;
    *holder = other > 0 ? static_cast<uint32_t>(other) : 0;
    return !held;
}
