#pragma once

#include <QLockFile>

#include <memory>
#include <string>

// One Zentrel per config.ini: a second copy (a second click in the launcher)
// would sit exactly over the first, find its GPI ports and web port taken, and
// confuse the operator. The lock lives in the user's runtime folder, named
// after the config's full path, so any number of Zentrels with configs of
// their own may run side by side.
class InstanceLock {
public:
    explicit InstanceLock(const std::string& configPath);

    // True when this process now holds the lock; false when another process
    // does (its process id in `holder`).
    bool Acquire(qint64* holder);

    // The process that holds the lock for `configPath`, or 0 when none does.
    static qint64 Holder(const std::string& configPath);

    static QString LockPath(const std::string& configPath);

private:
    std::unique_ptr<QLockFile> m_lock;
};
