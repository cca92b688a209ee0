/*
 * Shares named event lines among the objects that read them. Take adds an event to its line's
 * counts and queues its tick for the armed watches that want it. A HubLine registers its own watch
 * when built, removes it when destroyed, and reads counts and ticks back through the hub.
 */
#include "EventLineHub.h"

#include <algorithm>
#include <utility>

void EventLineHub::Take(const std::string& name, GpiEvent event, uint32_t tick) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TakeLocked(name, event, tick);
}

// The caller must hold m_mutex. A name that neither Add nor Counts has entered is dropped
// uncounted.
void EventLineHub::TakeLocked(const std::string& name, GpiEvent event, uint32_t tick) {
    auto it = m_lines.find(name);
    if (it == m_lines.end())
        return;
    Line& line = it->second;
    // An event that is neither Open nor Close sets both: it adds one to each count and suits
    // either kind of watch, but queues one tick at most for each.
    const bool close = event != GpiEvent::Open, open = event != GpiEvent::Close;
    line.counts.closes += close ? 1 : 0;
    line.counts.opens += open ? 1 : 0;
    for (Watch* watch : line.watches) {
        if (!watch->armed || !(watch->onclose ? close : open))
            continue;
        // A full queue drops the tick without a wake. `wake` runs with m_mutex held, and the mutex
        // isn't recursive, so the callback must not call Take, Counts or anything else that locks
        // it.
        if (watch->guard.Pass(tick) && watch->passed.size() < UDP_PASSED_MAX) {
            watch->passed.push_back(tick);
            if (watch->wake)
                watch->wake();
        }
    }
}

void EventLineHub::WakeWatches() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [name, line] : m_lines)
        for (Watch* watch : line.watches)
            if (watch->wake)
                watch->wake();
}

void EventLineHub::Add(const std::string& line, Watch* watch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines[line].watches.push_back(watch);
}

// The line's entry stays when its last watch goes, so a line opened again goes on from the old
// counts.
void EventLineHub::Remove(const std::string& line, Watch* watch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& watches = m_lines[line].watches;
    watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
}

GpiLineCounts EventLineHub::Counts(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines[line].counts;
}

namespace {

class HubLine : public IGpiLine, public ITimedGpiLine {
public:
    HubLine(std::shared_ptr<EventLineHub> hub, std::string name)
        : m_hub(std::move(hub)), m_name(std::move(name)) {
        m_hub->Add(m_name, &m_watch);
    }
    ~HubLine() override { m_hub->Remove(m_name, &m_watch); }

    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        m_hub->Counts(m_name).Fill(first, second, third);
        return 0;
    }
    bool Lost() const override { return m_hub->Lost(); }

    void Arm(uint32_t tick, bool onclose) override {
        m_hub->WithWatch([&] {
            m_watch.armed = true;
            m_watch.onclose = onclose;
            m_watch.guard.last = tick;
            m_watch.passed.clear();
        });
    }
    // The callback goes too, so SetWake is needed again after this.
    void Disarm() override {
        m_hub->WithWatch([&] {
            m_watch.armed = false;
            m_watch.passed.clear();
            m_watch.wake = nullptr;
        });
    }
    void SetWake(std::function<void()> wake) override {
        m_hub->WithWatch([&] { m_watch.wake = std::move(wake); });
    }
    void TakePassed(std::vector<uint32_t>* ticks) override {
        m_hub->WithWatch([&] {
            ticks->insert(ticks->end(), m_watch.passed.begin(), m_watch.passed.end());
            m_watch.passed.clear();
        });
    }

private:
    std::shared_ptr<EventLineHub> m_hub;
    std::string m_name;
    // The hub holds this member's address from constructor to destructor, so the object must not
    // move.
    EventLineHub::Watch m_watch;
};

} // namespace

std::unique_ptr<IGpiLine> MakeHubLine(std::shared_ptr<EventLineHub> hub, std::string name) {
    return std::make_unique<HubLine>(std::move(hub), std::move(name));
}
