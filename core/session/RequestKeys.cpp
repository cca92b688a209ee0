/*
 * Remembers the current run's keys with their answers; BeginRun reduces them to bare keys, which
 * LookUp reports as another run's.
 */
#include "RequestKeys.h"

void RequestKeys::BeginRun() {
    for (const auto& [key, kept] : m_run) {
        // Once the set is full, the ended run's remaining keys are dropped and only `elsewhere`
        // can still recognise them.
        if (m_earlier.size() >= EARLIER_MAX)
            break;
        m_earlier.insert(key);
    }
    m_run.clear();
}

void RequestKeys::Resume(const std::vector<KeptKey>& keys) {
    m_run.clear();
    for (const KeptKey& key : keys)
        m_run.emplace(key.key, key);
}

RequestKeys::Seen
RequestKeys::LookUp(const std::string& key, KeptKey* first,
                    const std::function<bool(const std::string&)>& elsewhere) const {
    const auto it = m_run.find(key);
    if (it != m_run.end()) {
        *first = it->second;
        return Seen::ThisRun;
    }
    if (m_earlier.count(key) || (elsewhere && elsewhere(key)))
        return Seen::OtherRun;
    return Seen::Never;
}

void RequestKeys::Keep(const KeptKey& key) {
    // emplace ignores a key already present, so its first answer stands.
    m_run.emplace(key.key, key);
}
