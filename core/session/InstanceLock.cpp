#include "InstanceLock.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The config's full path as the lock's key: two spellings of one file (a
// relative path, a symbolic link, another case on Windows) give one key.
std::string PathKey(const std::string& configPath) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(configPath, ec);
    if (ec)
        full = std::filesystem::absolute(configPath, ec);
    std::string key = ec ? configPath : full.string();
#ifdef _WIN32
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#endif
    return key;
}

} // namespace

std::string InstanceLock::PathFor(const std::string& folder, const std::string& configPath) {
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : PathKey(configPath))
        hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "zentrel-%016llx.lock", static_cast<unsigned long long>(hash));
    if (folder.empty())
        return std::string(); // no folder: no lock, rather than one in whatever folder is current
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

InstanceLock::InstanceLock(const std::string& folder, const std::string& configPath)
    : m_lock(PathFor(folder, configPath)) {}

bool InstanceLock::Acquire(int64_t* holder) {
    int64_t other = 0;
    const bool held = m_lock.Acquire(&other) == FileLock::HeldByOther;
    *holder = other > 0 ? other : 0;
    return !held;
}

int64_t InstanceLock::Holder(const std::string& folder, const std::string& configPath) {
    const int64_t holder = FileLock::Holder(PathFor(folder, configPath));
    return holder > 0 ? holder : 0;
}
