/*
 * Opens one input pin of a serial port as a GPI line and keeps running totals of its closings and
 * openings. OpenSerialGpiLine takes the name apart, opens the port and has Start store the
 * baseline; each ReadLine then adds what changed since the call before. With an edge counter,
 * pulses that begin and end between two reads are counted too; without one, only a difference in
 * level is seen.
 */
#include "SerialGpiSource.h"

#include "GpiLineCounts.h"
#include "GpiLineNames.h"

namespace {

// The index of a name is cast to SerialPin, so the order here has to follow that enum.
const char* const kPinNames[] = {"CTS", "DSR", "DCD", "RI"};

class SerialGpiLine : public IGpiLine {
public:
    SerialGpiLine(std::unique_ptr<ISerialPortOs> os, SerialPin pin)
        : m_os(std::move(os)), m_pin(pin) {}

    bool Start() {
        if (!m_os->Level(m_pin, &m_active))
            return false;
        // A port without an edge counter is no failure: the line then works from levels alone.
        m_useCounter = m_os->EdgeCount(m_pin, &m_edges);
        return true;
    }

    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        bool level = false;
        if (!m_os->Level(m_pin, &level))
            return 1;
        unsigned long edges = 0;
        if (m_useCounter && m_os->EdgeCount(m_pin, &edges)) {
            // Transitions alternate from the last known state: closings and
            // openings follow from their number.
            const unsigned long n = edges - m_edges;
            m_edges = edges;
            const unsigned long toggles = n / 2, odd = n % 2;
            // Three edges from inactive give toggles 1 and odd 1: two closings, one opening, and
            // the pin ends active.
            m_counts.closes += static_cast<uint32_t>(toggles + (!m_active ? odd : 0));
            m_counts.opens += static_cast<uint32_t>(toggles + (m_active ? odd : 0));
            if (odd)
                m_active = !m_active;
        } else if (level != m_active) {
            ++(level ? m_counts.closes : m_counts.opens);
        }
        // The level read is the truth should a counter and the level disagree.
        m_active = level;
        m_counts.Fill(first, second, third);
        return 0;
    }

private:
    std::unique_ptr<ISerialPortOs> m_os;
    SerialPin m_pin;
    bool m_active = false;
    bool m_useCounter = false;
    unsigned long m_edges = 0;
    GpiLineCounts m_counts;
};

} // namespace

std::unique_ptr<IGpiLine> OpenSerialGpiLine(const std::string& spec,
                                            const SerialPortOsFactory& makeOs) {
    if (!HasLinePrefix(spec, SERIAL_LINE_PREFIX))
        return nullptr;
    const std::size_t start = SERIAL_LINE_PREFIX.size();
    const std::size_t colon = spec.rfind(':');
    // Refuses a name without a port: in "serial:CTS" the last colon is the prefix's own, and in
    // "serial::CTS" the port is empty.
    if (colon == std::string::npos || colon <= start)
        return nullptr;
    const std::string port = spec.substr(start, colon - start);
    const std::string pinName = spec.substr(colon + 1);
    int pin = -1;
    for (int i = 0; i < 4; ++i)
        if (pinName == kPinNames[i])
            pin = i;
    if (pin < 0)
        return nullptr;
    std::unique_ptr<ISerialPortOs> os = makeOs();
    if (!os || !os->Open(port))
        return nullptr;
    auto line = std::make_unique<SerialGpiLine>(std::move(os), static_cast<SerialPin>(pin));
    // A pin whose level cannot be read gives no line, and the port object goes with it.
    if (!line->Start())
        return nullptr;
    return line;
}

std::vector<std::string> SerialGpiLineNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const std::string& port : ports)
        for (const char* pin : kPinNames)
            names.push_back(std::string(SERIAL_LINE_PREFIX) + port + ":" + pin);
    return names;
}
