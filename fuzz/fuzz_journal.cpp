// Arbitrary bytes as the journal file: read as the lap log reads it, then
// opened as the program opens it at start, with the unfinished run (if any)
// resumed, counted on and ended, or a new run begun. Whatever the file holds,
// nothing crashes, and a file that is not a journal of this program is left
// byte for byte as it was.
#include "RunJournal.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/zentrel-fuzz-journal-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Clear(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock", ".fallback"})
        std::remove((path + suffix).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/journal.sqlite";
    Clear(path);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::string why;
    {
        RunJournal reader;
        if (reader.OpenForReading(path, &why)) {
            if (const auto last = reader.LastRunId()) {
                reader.Run(*last);
                RunJournal::EventsAsCsv(reader.Events(*last));
            }
            reader.UnfinishedRun();
        }
    }
    {
        RunJournal journal;
        if (journal.Open(path, &why)) {
            if (const auto run = journal.UnfinishedRun()) {
                journal.ContinueRun(run->id, run->counts);
                journal.Record({1, 2, 0, -1, run->counts[0] - 1, "fuzz"});
                journal.Commit();
                journal.EndRun(3);
            } else {
                journal.BeginRun(4, 2, 10, {10, 10, 0, 0, 0, 0});
                journal.Record({5, 6, 1, -1, 9, "fuzz"});
                journal.Commit();
            }
            journal.Sync();
        } else if (!bytes.empty() && Read(path) != bytes) {
            std::fprintf(stderr, "a file that is no journal was changed: %s\n", why.c_str());
            std::abort();
        }
    }
    Clear(path);
    return 0;
}
