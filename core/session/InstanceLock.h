#pragma once

#include "FileLock.h"

#include <cstdint>
#include <string>

// One Zentrel per config file: a second copy (a second click in the launcher)
// would sit exactly over the first and find its GPI lines and web port taken.
// The lock is a FileLock in `folder` (the user's runtime folder, or the
// temporary one) named after the config's full path, so any number of
// Zentrels with config files of their own run side by side. It is free again
// however its holder ends.
class InstanceLock {
public:
    InstanceLock(const std::string& folder, const std::string& configPath);

    // True when this process holds it now; false when another process does,
    // its id in `holder` (0 when it can't be read). A lock that can't be made
    // at all (no folder, read-only) is no reason not to start: true.
    bool Acquire(int64_t* holder);

    // The process that holds the lock of `configPath`, or 0 when none does.
    static int64_t Holder(const std::string& folder, const std::string& configPath);

    // "<folder>/zentrel-<16 hex digits>.lock": the digits from the config's
    // full path (symbolic links resolved; case-folded on Windows, whose paths
    // ignore case). "" without a folder: then there is no lock.
    static std::string PathFor(const std::string& folder, const std::string& configPath);

private:
    FileLock m_lock;
};
