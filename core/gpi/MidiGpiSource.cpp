#include "MidiGpiSource.h"

#include "EventLineHub.h"
#include "TickClock.h"

#include <RtMidi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// RtMidi's backends of this build in the order they are searched (ALSA, then
// JACK on Linux). A JACK server is never started for us: without one there
// are no JACK inputs.
std::vector<RtMidi::Api> Apis() {
#ifndef _WIN32
    setenv("JACK_NO_START_SERVER", "1", 0);
#endif
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    apis.erase(std::remove(apis.begin(), apis.end(), RtMidi::RTMIDI_DUMMY), apis.end());
    return apis;
}

// A backend's input client, or null where the backend can't be used here (no
// sequencer device, no JACK server).
std::unique_ptr<RtMidiIn> Client(RtMidi::Api api) {
    try {
        auto in = std::make_unique<RtMidiIn>(api, "Zentrel");
        in->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One opened MIDI input and the lines on it; the library's thread calls
// OnMessage.
class MidiPort : public EventLineHub {
public:
    explicit MidiPort(std::unique_ptr<RtMidiIn> in) : m_in(std::move(in)) {}
    ~MidiPort() override {
        try {
            m_in->cancelCallback();
            m_in->closePort();
        } catch (const RtMidiError&) {
        }
    }
    bool Open(unsigned index, std::string* why) {
        try {
            m_in->ignoreTypes(true, true, true);
            m_in->setCallback([](double, std::vector<unsigned char>* message,
                                 void* self) { static_cast<MidiPort*>(self)->OnMessage(*message); },
                              this);
            m_in->openPort(index, "Zentrel");
            return true;
        } catch (const RtMidiError& e) {
            *why = e.getMessage();
            return false;
        }
    }

private:
    void OnMessage(const std::vector<unsigned char>& message) {
        const uint32_t tick = SystemTickCount();
        TakeAll([&](const auto& take) {
            MidiEvents(message.data(), message.size(), [&](const std::string& key, GpiEvent e) {
                // A controller counts when it crosses 64: a pedal or fader
                // sending value after value on the same side is one event.
                if (key[0] == 'c') {
                    const bool closed = e == GpiEvent::Close;
                    const auto last = m_controllers.find(key);
                    if (last != m_controllers.end() && last->second == closed)
                        return;
                    m_controllers[key] = closed;
                }
                take(key, e, tick);
            });
        });
    }

    std::map<std::string, bool> m_controllers; // closed, by key; the library's thread's
    // Declared last, so the input (and the library's thread that calls
    // OnMessage) goes first.
    std::unique_ptr<RtMidiIn> m_in;
};

// The open inputs by their full name; only the thread that opens lines uses
// this.
std::map<std::string, std::weak_ptr<MidiPort>>& Ports() {
    static std::map<std::string, std::weak_ptr<MidiPort>> ports;
    return ports;
}

} // namespace

std::unique_ptr<IGpiLine> OpenMidiGpiLine(const std::string& spec, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    MidiLineSpec parsed;
    if (!ParseMidiLineSpec(spec, &parsed, &why))
        return nullptr;
    const std::string wanted = Lower(parsed.port);
    std::vector<std::string> seen;
    for (const RtMidi::Api api : Apis()) {
        std::unique_ptr<RtMidiIn> in = Client(api);
        if (!in)
            continue;
        const unsigned count = in->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = in->getPortName(i);
            seen.push_back(name);
            if (Lower(name).find(wanted) == std::string::npos)
                continue;
            std::shared_ptr<MidiPort> port = Ports()[name].lock();
            if (!port) {
                port = std::make_shared<MidiPort>(std::move(in));
                if (!port->Open(i, &why)) {
                    why = "the MIDI input \"" + name + "\" can't be opened: " + why;
                    return nullptr;
                }
                Ports()[name] = port;
            }
            return MakeHubLine(port, parsed.Key());
        }
    }
    if (seen.empty()) {
        why = "no MIDI input on this machine";
    } else {
        why = "no MIDI input named like \"" + parsed.port + "\" (inputs here:";
        for (std::size_t i = 0; i < seen.size(); ++i)
            why += (i ? ", \"" : " \"") + seen[i] + "\"";
        why += ")";
    }
    return nullptr;
}

std::vector<std::string> MidiInputNames() {
    std::vector<std::string> names;
    for (const RtMidi::Api api : Apis())
        if (std::unique_ptr<RtMidiIn> in = Client(api))
            for (unsigned i = 0, n = in->getPortCount(); i < n; ++i)
                names.push_back(in->getPortName(i));
    return names;
}
