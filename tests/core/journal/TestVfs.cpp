/*
 * Passes SQLite's file calls on to the platform's default VFS and, on the way, can play a full
 * disk, a disk that takes no writes or a read-only database, count syncs and record what reached
 * the journal's files. The first Name() call registers it. SQLite then calls Open, which hangs
 * kMethods on the file, so that later reads, writes and syncs come through the wrappers. The
 * switches, counters and recording sit in the one State() object for the whole process: a switch
 * set by one test holds until something clears it.
 */
#include "TestVfs.h"

#include <sqlite3.h>

#include <cstring>

namespace testvfs {
namespace {

// SQLite allocates szOsFile bytes for each file and hands them over as a sqlite3_file*, so base
// has to stay the first member for the casts to work.
struct File {
    sqlite3_file base;
    sqlite3_file* real; // right after this struct, in the same allocation
    int flags;
};

// Which journal file an open file is, for the recording: -1 for none of them.
int Recorded(int flags) {
    // The same numbers are used in Delete, which has only a name to go by.
    if (flags & SQLITE_OPEN_MAIN_DB)
        return 0;
    if (flags & SQLITE_OPEN_WAL)
        return 1;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return 2;
    return -1;
}

// Callers pass 0 as the file number and it is overwritten here from the flags. They call only
// after the real operation succeeded, so a refused write is never in the recording.
void Record(sqlite3_file* f, FileOp op) {
    std::vector<FileOp>* recording = State().recording;
    op.file = Recorded(reinterpret_cast<File*>(f)->flags);
    if (recording && op.file >= 0)
        recording->push_back(std::move(op));
}

// Looked up before the test VFS is registered, and that one is not made the default, so the calls
// can't come back round to this VFS.
sqlite3_vfs* Real() {
    static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    return real;
}

sqlite3_file* RealOf(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int Close(sqlite3_file* f) {
    sqlite3_file* real = RealOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return RealOf(f)->pMethods->xRead(RealOf(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = RealOf(f);
    if (State().frozen)
        return SQLITE_FULL;
    // Full means that no file may grow, while writing over existing bytes still works. In a file
    // of 8192 bytes, 4096 bytes at offset 4096 go through; at offset 8192 they would end at 12288
    // and get SQLITE_FULL.
    if (State().full) {
        sqlite3_int64 size = 0;
        if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || offset + amount > size)
            return SQLITE_FULL;
    }
    const int result = real->pMethods->xWrite(real, data, amount, offset);
    if (result == SQLITE_OK)
        Record(f, {FileOp::Write, 0, offset,
                   std::string(static_cast<const char*>(data), static_cast<std::size_t>(amount))});
    return result;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_file* real = RealOf(f);
    sqlite3_int64 now = 0;
    // Cutting a file shorter frees room, so a full disk allows it. The size call stands before the
    // comparison because it fills in now.
    if (State().frozen ||
        (State().full && (real->pMethods->xFileSize(real, &now) != SQLITE_OK || size > now)))
        return SQLITE_FULL;
    const int result = real->pMethods->xTruncate(real, size);
    if (result == SQLITE_OK)
        Record(f, {FileOp::Truncate, 0, size, std::string()});
    return result;
}
// Counted before the real sync runs, so a failed one counts too, but only a successful one is
// recorded.
int Sync(sqlite3_file* f, int flags) {
    const int kind = reinterpret_cast<File*>(f)->flags;
    if (kind & SQLITE_OPEN_MAIN_DB)
        ++State().mainSyncs;
    else if (kind & SQLITE_OPEN_WAL)
        ++State().logSyncs;
    const int result = RealOf(f)->pMethods->xSync(RealOf(f), flags);
    if (result == SQLITE_OK)
        Record(f, {FileOp::Sync, 0, 0, std::string()});
    return result;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return RealOf(f)->pMethods->xFileSize(RealOf(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return RealOf(f)->pMethods->xLock(RealOf(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return RealOf(f)->pMethods->xUnlock(RealOf(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    // A size hint would grow the file ahead of the writes.
    if (op == SQLITE_FCNTL_SIZE_HINT && State().full)
        return SQLITE_FULL;
    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return RealOf(f)->pMethods->xSectorSize(RealOf(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    RealOf(f)->pMethods->xShmBarrier(RealOf(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag);
}

// Version 2 brings in the shared memory methods that WAL mode needs between connections. The two
// null entries belong to version 3, which SQLite does not look for here.
const sqlite3_io_methods kMethods = {
    2,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    nullptr,
    nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->flags = flags;
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // real file is open.
    file->base.pMethods = nullptr;
    // Only the database itself is opened read-only, and outFlags, filled by the real VFS, tells
    // SQLite so. file->flags keeps the flags as asked for.
    if (State().readOnly && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    const int result = Real()->xOpen(Real(), name, file->real, flags, outFlags);
    if (result == SQLITE_OK && file->real->pMethods)
        file->base.pMethods = &kMethods;
    return result;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    const int result = Real()->xDelete(Real(), name, syncDir);
    const std::size_t length = std::strlen(name);
    // A name ending in "-wal" is recorded as file 1, one ending in "-journal" as file 2; other
    // deletions are passed on unrecorded.
    const bool log = length > 4 && std::strcmp(name + length - 4, "-wal") == 0;
    const bool journal = length > 8 && std::strcmp(name + length - 8, "-journal") == 0;
    if (result == SQLITE_OK && State().recording && (log || journal))
        State().recording->push_back({FileOp::Delete, log ? 1 : 2, 0, std::string()});
    return result;
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return Real()->xAccess(Real(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return Real()->xFullPathname(Real(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return Real()->xDlOpen(Real(), name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    Real()->xDlError(Real(), size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return Real()->xDlSym(Real(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    Real()->xDlClose(Real(), handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return Real()->xRandomness(Real(), size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
    return Real()->xSleep(Real(), microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return Real()->xCurrentTime(Real(), out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return Real()->xGetLastError ? Real()->xGetLastError(Real(), size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return Real()->xCurrentTimeInt64(Real(), out);
}

sqlite3_vfs* Registered() {
    // Static because SQLite keeps the pointer after registration.
    static sqlite3_vfs vfs{};
    static const bool registered = [] {
        vfs.iVersion = 2;
        // Room for File and, right behind it, the real VFS's own file object, which Open places at
        // file + 1.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + Real()->szOsFile;
        vfs.mxPathname = Real()->mxPathname;
        vfs.zName = "zentrel-test";
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xAccess = Access;
        vfs.xFullPathname = FullPathname;
        vfs.xDlOpen = DlOpen;
        vfs.xDlError = DlError;
        vfs.xDlSym = DlSym;
        vfs.xDlClose = DlClose;
        vfs.xRandomness = Randomness;
        vfs.xSleep = Sleep;
        vfs.xCurrentTime = CurrentTime;
        vfs.xGetLastError = GetLastError;
        vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 0 keeps the default VFS in place: only connections that ask for this one by name are
        // affected.
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? &vfs : nullptr;
}

} // namespace

const char* Name() {
    return Registered() ? Registered()->zName : nullptr;
}

Counters& State() {
    static Counters counters;
    return counters;
}

} // namespace testvfs
