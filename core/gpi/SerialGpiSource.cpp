#include "SerialGpiSource.h"

#include "GpiLineCounts.h"
#include "GpiLineNames.h"

namespace {

const char* const kPinNames[] = {"CTS", "DSR", "DCD", "RI"};

class SerialGpiLine : public IGpiLine {
public:
    SerialGpiLine(std::unique_ptr<ISerialPortOs> os, SerialPin pin, std::string port,
                  SerialPortOsFactory makeOs)
        : m_os(std::move(os)), m_pin(pin), m_port(std::move(port)), m_makeOs(std::move(makeOs)) {}

    bool Start() {
        if (!m_os->Level(m_pin, &m_active))
            return false;
        m_useCounter = m_os->EdgeCount(m_pin, &m_edges);
        return true;
    }

    bool Lost() const override { return m_lost; }

    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        if (m_lost && !Reopen())
            return 1;
        bool level = false;
        if (!m_os->Level(m_pin, &level)) {
            // The device went away (an adapter pulled out): it is opened again
            // by name at each read until it is back.
            m_lost = true;
            m_os.reset();
            return 1;
        }
        unsigned long edges = 0;
        if (m_useCounter && m_os->EdgeCount(m_pin, &edges)) {
            // Transitions alternate from the last known state: closings and
            // openings follow from their number. The driver's counter is a
            // signed int: one that went back (a driver reset, a wrap) is a new
            // starting point, not four billion edges.
            const long diff = static_cast<long>(static_cast<int>(edges - m_edges));
            m_edges = edges;
            const unsigned long n = diff > 0 ? static_cast<unsigned long>(diff) : 0;
            const unsigned long toggles = n / 2, odd = n % 2;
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
    // What happened while the device was away is unknown: the state it comes
    // back with is the new starting point and counts nothing.
    bool Reopen() {
        std::unique_ptr<ISerialPortOs> os = m_makeOs ? m_makeOs() : nullptr;
        if (!os || !os->Open(m_port))
            return false;
        m_os = std::move(os);
        if (!Start()) {
            m_os.reset();
            return false;
        }
        m_lost = false;
        return true;
    }

    std::unique_ptr<ISerialPortOs> m_os;
    SerialPin m_pin;
    std::string m_port;
    SerialPortOsFactory m_makeOs;
    bool m_lost = false;
    bool m_active = false;
    bool m_useCounter = false;
    unsigned long m_edges = 0;
    GpiLineCounts m_counts;
};

} // namespace

std::unique_ptr<IGpiLine> OpenSerialGpiLine(const std::string& spec,
                                            const SerialPortOsFactory& makeOs, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    why = "not serial:<port>:<pin> with a pin CTS, DSR, DCD or RI";
    if (!HasLinePrefix(spec, SERIAL_LINE_PREFIX))
        return nullptr;
    const std::size_t start = SERIAL_LINE_PREFIX.size();
    const std::size_t colon = spec.rfind(':');
    if (colon == std::string::npos || colon <= start)
        return nullptr;
    const std::string port = spec.substr(start, colon - start);
    const std::string pinName = spec.substr(colon + 1);
    int pin = -1;
    for (int i = 0; i < 4; ++i)
        if (pinName == kPinNames[i])
            pin = i;
    if (pin < 0) {
        if (!pinName.empty() && (pinName.back() == ' ' || pinName.back() == '\t'))
            why = "trailing space after the pin";
        return nullptr;
    }
    std::unique_ptr<ISerialPortOs> os = makeOs();
    if (!os) {
        why = "serial inputs are not supported on this system";
        return nullptr;
    }
    if (!os->Open(port)) {
        why = "can't open " + port + ": " + os->LastError();
        return nullptr;
    }
    auto line =
        std::make_unique<SerialGpiLine>(std::move(os), static_cast<SerialPin>(pin), port, makeOs);
    if (!line->Start()) {
        why = "can't read the inputs of " + port;
        return nullptr;
    }
    why.clear();
    return line;
}

std::vector<std::string> SerialGpiLineNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const std::string& port : ports)
        for (const char* pin : kPinNames)
            names.push_back(std::string(SERIAL_LINE_PREFIX) + port + ":" + pin);
    return names;
}
