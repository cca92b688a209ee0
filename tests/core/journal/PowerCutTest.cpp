// Power cuts, as crash checkers make them: every write and sync of the
// journal's files is recorded while a scripted evening goes on (laps from keys,
// lines and the remote control, laps given back, notices, STOP and START).
// Then for every sync point, and for a sample of the points between them, the
// files a power cut would leave there are built: what was synced is on the
// disk (a file's deletion once any later sync is, as a journaling file system
// commits its folders' changes in order); of the writes after their file's
// last sync, none, all, some, or some in another order with the last one torn
// at a sector boundary. Each image is
// opened with the program's own journal code, as the next start would. It must
// open (or be refused with a reason and left byte for byte as it was), hold
// every event committed before the last completed Sync, and nothing else:
// no event twice, none that was not committed.
//
// ZENTREL_POWER_CUTS=all tries every point instead of the sample.
#include "RunJournal.h"
#include "TestFiles.h"
#include "TestVfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testvfs::FileOp;

constexpr const char* kSuffixes[3] = {"", "-wal", "-journal"};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One file as the disk holds it.
struct Image {
    bool exists = false;
    std::string bytes;
    void Apply(const FileOp& op, std::size_t keep) {
        switch (op.kind) {
        case FileOp::Write: {
            exists = true;
            const std::size_t at = static_cast<std::size_t>(op.offset);
            const std::size_t n = std::min(keep, op.data.size());
            if (bytes.size() < at + n)
                bytes.resize(at + n, '\0');
            bytes.replace(at, n, op.data, 0, n);
            break;
        }
        case FileOp::Truncate:
            exists = true;
            bytes.resize(static_cast<std::size_t>(op.offset), '\0');
            break;
        case FileOp::Delete:
            exists = false;
            bytes.clear();
            break;
        case FileOp::Sync:
            break;
        }
    }
};

// How the writes after their file's last sync fare at the cut.
enum class Fate { Dropped, Kept, Some, SomeReorderedAndTorn };

// The three files a power cut at `cut` (ops before it happened) leaves.
std::vector<Image> AtCut(const std::vector<FileOp>& ops, std::size_t cut, Fate fate,
                         std::mt19937& random) {
    std::vector<Image> files(3);
    for (int f = 0; f < 3; ++f) {
        std::size_t lastSync = 0; // ops of this file before it are on the disk
        for (std::size_t i = 0; i < cut; ++i)
            if (ops[i].file == f && ops[i].kind == FileOp::Sync)
                lastSync = i + 1;
        // A file's deletion is a change of its folder, which a journaling file
        // system commits in order: on the disk once any later sync is.
        std::size_t anySync = 0;
        for (std::size_t i = 0; i < cut; ++i)
            if (ops[i].kind == FileOp::Sync)
                anySync = i + 1;
        std::vector<const FileOp*> pending;
        for (std::size_t i = 0; i < cut; ++i) {
            if (ops[i].file != f)
                continue;
            if (i < lastSync || (ops[i].kind == FileOp::Delete && i < anySync))
                files[f].Apply(ops[i], ops[i].data.size());
            else
                pending.push_back(&ops[i]);
        }
        std::vector<const FileOp*> reached;
        for (const FileOp* op : pending)
            if (fate == Fate::Kept ||
                ((fate == Fate::Some || fate == Fate::SomeReorderedAndTorn) && random() % 2 == 0))
                reached.push_back(op);
        if (fate == Fate::SomeReorderedAndTorn)
            std::reverse(reached.begin(), reached.end());
        for (std::size_t i = 0; i < reached.size(); ++i) {
            std::size_t keep = reached[i]->data.size();
            // The last to reach the disk is cut at a 512-byte sector.
            if (fate == Fate::SomeReorderedAndTorn && i + 1 == reached.size() && keep > 512)
                keep = 512 * (random() % (keep / 512));
            files[f].Apply(*reached[i], keep);
        }
    }
    return files;
}

struct Script {
    std::vector<FileOp> ops;
    std::vector<JournalEvent> committed; // in the order they were committed
    // (op index, events committed by then) of each Sync that completed
    std::vector<std::pair<std::size_t, std::size_t>> synced;
};

// An evening on the test VFS, every file operation recorded.
Script Evening(const std::string& path) {
    Script script;
    auto& vfs = testvfs::State();
    vfs.full = false;
    vfs.frozen = false;
    vfs.recording = &script.ops;
    RunJournal journal;
    std::string why;
    EXPECT_TRUE(journal.Open(path, &why, testvfs::Name())) << why;
    const char* sources[] = {"key 49", "gpi udp:7400/lane1", "remote 192.0.2.7", "button",
                             "gpi midi:pads/note:36"};
    std::mt19937 random(20261218);
    int64_t tick = 0;
    std::array<int32_t, 6> counts{};
    auto sync = [&] {
        if (journal.Sync())
            script.synced.emplace_back(script.ops.size(), script.committed.size());
    };
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        counts = {400, 400, 400, 0, 0, 0};
        EXPECT_TRUE(journal.BeginRun(1000 + tick, 3, 400, counts));
        for (int turn = 0; turn < 60; ++turn) {
            std::vector<JournalEvent> turnEvents;
            const int n = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < n; ++e) {
                const int team = static_cast<int>(random() % 3);
                const int change = random() % 8 == 0 ? +1 : -1; // now and then given back
                counts[team] += change;
                ++tick;
                turnEvents.push_back(
                    {tick, 1000 + tick, team, change, counts[team], sources[random() % 5]});
            }
            for (const JournalEvent& e : turnEvents)
                journal.Record(e);
            if (journal.Commit())
                script.committed.insert(script.committed.end(), turnEvents.begin(),
                                        turnEvents.end());
            if (turn % 10 == 7)
                journal.RecordNotice(1000 + tick, "warning", "a line is quiet");
            if (turn % 4 == 3)
                sync();
        }
        // STOP: committed and synced.
        if (journal.EndRun(1000 + tick))
            script.synced.emplace_back(script.ops.size(), script.committed.size());
    }
    vfs.recording = nullptr;
    return script;
}

bool SameEvent(const JournalEvent& a, const JournalEvent& b) {
    return a.monotonicMs == b.monotonicMs && a.wallMs == b.wallMs && a.team == b.team &&
           a.change == b.change && a.count == b.count && a.source == b.source;
}

TEST(PowerCut, EveryCutKeepsWhatWasSyncedAndNothingTwice) {
    TempDir dir;
    const Script script = Evening(dir.Path() + "/evening/journal.sqlite");
    ASSERT_FALSE(script.ops.empty());
    ASSERT_GT(script.committed.size(), 200u);

    // Every sync point, and a sample of the points between (all of them on
    // demand).
    const char* all = std::getenv("ZENTREL_POWER_CUTS");
    const bool every = all && std::string(all) == "all";
    std::mt19937 random(7);
    std::set<std::size_t> cuts{0, script.ops.size()};
    for (std::size_t i = 0; i < script.ops.size(); ++i)
        if (every || script.ops[i].kind == FileOp::Sync || random() % 20 == 0)
            cuts.insert(i + 1);

    int images = 0, refused = 0;
    for (std::size_t cut : cuts) {
        // Events the journal must have: those committed before the last Sync
        // that completed before the cut.
        std::size_t mustHave = 0;
        for (const auto& [at, events] : script.synced)
            if (at <= cut)
                mustHave = events;
        for (Fate fate : {Fate::Dropped, Fate::Kept, Fate::Some, Fate::SomeReorderedAndTorn}) {
            SCOPED_TRACE("cut after operation " + std::to_string(cut) + " of " +
                         std::to_string(script.ops.size()) + ", fate " +
                         std::to_string(static_cast<int>(fate)));
            const std::vector<Image> files = AtCut(script.ops, cut, fate, random);
            const std::string folder = dir.Path() + "/cut";
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/journal.sqlite";
            for (int f = 0; f < 3; ++f)
                if (files[f].exists) {
                    std::ofstream out(path + kSuffixes[f], std::ios::binary);
                    out << files[f].bytes;
                }
            ++images;
            if (std::getenv("KEEP_CUT") && std::to_string(cut) == std::getenv("KEEP_CUT")) {
                std::filesystem::remove_all("/tmp/cutimg");
                std::filesystem::copy(folder, "/tmp/cutimg");
            }
            RunJournal journal;
            std::string why;
            if (!journal.Open(path, &why)) {
                ++refused;
                EXPECT_FALSE(why.empty());
                for (int f = 0; f < 3; ++f) {
                    if (files[f].exists) {
                        EXPECT_EQ(Read(path + kSuffixes[f]), files[f].bytes)
                            << "a refused image was changed: " << why;
                    }
                }
                // Before the first sync there may be nothing to open yet.
                EXPECT_EQ(mustHave, 0u) << "an image with synced events is refused: " << why;
                continue;
            }
            std::vector<JournalEvent> found;
            const int64_t last = journal.LastRunId().value_or(0);
            for (int64_t run = 1; run <= last; ++run) {
                const std::vector<JournalEvent> events = journal.Events(run);
                found.insert(found.end(), events.begin(), events.end());
            }
            // What it holds is what was committed, from the first on: every
            // synced event, none twice, none made up.
            ASSERT_GE(found.size(), mustHave) << "synced events are lost";
            ASSERT_LE(found.size(), script.committed.size()) << "events twice";
            for (std::size_t i = 0; i < found.size(); ++i)
                ASSERT_TRUE(SameEvent(found[i], script.committed[i]))
                    << "event " << i << " is not the one committed";
        }
    }
    std::printf("power cuts: %zu file operations, %zu cut points, %d images, %d refused\n",
                script.ops.size(), cuts.size(), images, refused);
}

} // namespace
