/*
 * Gives the program a GPI provider whose lines the test controls. A manager made through the
 * installed factory looks a name up in the FakeGpi's map and hands out a line that shares the
 * test's FakeLineState, so a value set later shows at the next read. Managers and lines record
 * their use in the same objects. Each manager holds a reference to its FakeGpi, which must outlive
 * it.
 */
#include "FakeGpi.h"

#include "TimedGpiLine.h"

namespace {

class FakeLine : public IGpiLine {
public:
    explicit FakeLine(std::shared_ptr<FakeLineState> state) : m_state(std::move(state)) {}
    ~FakeLine() override { ++m_state->releases; }
    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        ++m_state->reads;
        // A non-zero status returns before the outputs are touched, but the read is already
        // counted.
        if (m_state->status != 0)
            return m_state->status;
        *first = m_state->first;
        *second = m_state->second;
        *third = m_state->third;
        return 0;
    }

    bool Lost() const override { return m_state->lost; }

protected:
    std::shared_ptr<FakeLineState> m_state;
};

class FakeTimedLine : public FakeLine, public ITimedGpiLine {
public:
    using FakeLine::FakeLine;
    void Arm(uint32_t, bool) override {}
    void Disarm() override {}
    void SetWake(std::function<void()>) override {}
    void TakePassed(std::vector<uint32_t>*) override {}
};

class FakeManager : public IGpiManager {
public:
    explicit FakeManager(FakeGpi& gpi) : m_gpi(gpi) { ++m_gpi.managersCreated; }
    ~FakeManager() override { ++m_gpi.managersReleased; }
    std::unique_ptr<IGpiLine> OpenLine(const std::string& name) override {
        m_gpi.openCalls.push_back(name);
        auto it = m_gpi.lines.find(name);
        if (it == m_gpi.lines.end())
            return nullptr;
        if (it->second->timed)
            return std::make_unique<FakeTimedLine>(it->second);
        return std::make_unique<FakeLine>(it->second);
    }
    int32_t BeginList(int32_t kind) override {
        m_gpi.beginListArgs.push_back(kind);
        m_next = 0;
        return 0;
    }
    int32_t NextLine(int32_t* index, std::optional<std::string>* name, int32_t*) override {
        // With two entries the first two calls give index 0 and 1; the third returns 1 and leaves
        // the outputs alone.
        if (m_next >= m_gpi.listing.size())
            return 1;
        const auto& entry = m_gpi.listing[m_next];
        *index = static_cast<int32_t>(m_next++);
        *name = entry.second;
        return entry.first;
    }

private:
    FakeGpi& m_gpi;
    size_t m_next = 0;
};

} // namespace

std::unique_ptr<IGpiManager> FakeGpi::MakeManager() {
    return std::make_unique<FakeManager>(*this);
}

void FakeGpi::Install() {
    SetGpiManagerFactory([this] { return MakeManager(); });
}
