#pragma once

#include "RunJournal.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The idempotency keys of the remote control's lap requests (the header
// Idempotency-Key): a request sent again with its key (its answer was lost
// and the client tried again) gets its first answer again and counts
// nothing, and a key of another run is stale (an old tab after STOP and
// START must not count into the new run). The run's keys are kept here and,
// with the laps they counted, in the journal, so this holds across a crash
// and a resume.
class RequestKeys {
public:
    // Keys of earlier runs remembered in memory (for a program without a
    // journal; with one, the journal has them all).
    static constexpr std::size_t EARLIER_MAX = 100000;

    enum class Seen { Never, ThisRun, OtherRun };

    // A new run: the keys so far belong to another run.
    void BeginRun();
    // The run goes on (after a restart) with the keys the journal kept.
    void Resume(const std::vector<KeptKey>& keys);
    // Where `key` was used: in this run, with `first` its answer then; in
    // another (`elsewhere` asks the journal about runs before this program
    // started); or never.
    Seen LookUp(const std::string& key, KeptKey* first,
                const std::function<bool(const std::string&)>& elsewhere) const;
    void Keep(const KeptKey& key);

private:
    std::unordered_map<std::string, KeptKey> m_run;
    std::unordered_set<std::string> m_earlier;
};
