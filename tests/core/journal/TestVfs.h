#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// An SQLite VFS for the journal's tests, over the system's own: it can stand in
// for a full disk (every write that would make a file longer fails, as on a
// file system without a free block, while writes within a file still go; or,
// "frozen", every write fails as the disk's last free blocks are taken
// meanwhile), a journal that can only be read (whoever runs the test, root
// included), and it counts the syncs of each kind of file.
namespace testvfs {

// Registered once under this name (not as the default).
const char* Name();

// What reached a journal file, in order: writes, truncations and syncs of
// the database (file 0), its log (file 1) and a rollback journal (file 2),
// and the log's deletion.
struct FileOp {
    enum Kind { Write, Truncate, Sync, Delete } kind = Write;
    int file = 0;
    int64_t offset = 0; // Write: where; Truncate: the new size
    std::string data;   // Write: what
};

struct Counters {
    std::atomic<bool> full{false};
    std::atomic<bool> frozen{false};
    std::atomic<bool> readOnly{false}; // databases open only for reading
    std::atomic<int> mainSyncs{0};
    std::atomic<int> logSyncs{0};
    // While set, every operation on the journal's files is added to it.
    std::vector<FileOp>* recording = nullptr;
};
Counters& State();

} // namespace testvfs
