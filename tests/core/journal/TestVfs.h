#pragma once

#include <atomic>

// An SQLite VFS for the journal's tests, over the system's own: it can stand in
// for a full disk (every write that would make a file longer fails, as on a
// file system without a free block, while writes within a file still go; or,
// "frozen", every write fails as the disk's last free blocks are taken
// meanwhile), a journal that can only be read (whoever runs the test, root
// included), and it counts the syncs of each kind of file.
namespace testvfs {

// Registered once under this name (not as the default).
const char* Name();

struct Counters {
    std::atomic<bool> full{false};
    std::atomic<bool> frozen{false};
    std::atomic<bool> readOnly{false}; // databases open only for reading
    std::atomic<int> mainSyncs{0};
    std::atomic<int> logSyncs{0};
};
Counters& State();

} // namespace testvfs
