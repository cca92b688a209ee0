#pragma once

#include "FileLock.h"

#include <cstdint>
#include <string>

// One Zentrel per config file: a second copy for the same config.ini would bind
// the same GPI lines and ports. The lock is a file in the temporary folder named
// after the config's full path; it holds the owner's process id and is gone
// when the owner ends, however it ends.
class InstanceLock {
public:
    explicit InstanceLock(const std::string& configPath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds it; `holder` gets its process id (0
    // when it can't be read).
    bool Acquire(uint32_t* holder);

    // The process that holds the lock of this config file, or 0.
    static uint32_t Holder(const std::string& configPath);

private:
    FileLock m_lock;
};
