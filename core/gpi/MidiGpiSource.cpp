#include "MidiGpiSource.h"

#include "EventLineHub.h"
#include "TickClock.h"

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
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

MidiNaming NamingOf(RtMidi::Api api) {
    switch (api) {
    case RtMidi::LINUX_ALSA:
        return MidiNaming::ClientAndPort;
    case RtMidi::WINDOWS_MM:
        return MidiNaming::DeviceIndex;
    default:
        return MidiNaming::Plain;
    }
}

// The full names of the inputs that are open now, across all ports: an input
// that comes back is not mistaken for another device of the same name that
// never went away.
std::mutex& HeldMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& Held() {
    static std::set<std::string> held;
    return held;
}

// One opened MIDI input and the lines on it; the library's thread calls
// OnMessage. A thread of the port's own asks the MIDI system every
// MIDI_WATCH_MS whether the input is still there: when it has gone (unplugged,
// its program ended, the JACK server stopped), the lines are lost; when an
// input of the same name is there again, it is opened again and counts on.
class MidiPort : public EventLineHub {
public:
    MidiPort(RtMidi::Api api, const std::string& name)
        : m_api(api), m_base(MidiInputBaseName(name, NamingOf(api))) {}
    ~MidiPort() override {
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        Close();
    }
    bool Open(std::unique_ptr<RtMidiIn> in, unsigned index, std::string* why) {
        if (!Connect(std::move(in), index, why))
            return false;
        m_watcher = std::thread([this] { Watch(); });
        return true;
    }
    bool Lost() const override { return m_lost; }

private:
    bool Connect(std::unique_ptr<RtMidiIn> in, unsigned index, std::string* why) {
        try {
            const std::string name = in->getPortName(index);
            in->ignoreTypes(true, true, true);
            in->setCallback([](double, std::vector<unsigned char>* message,
                               void* self) { static_cast<MidiPort*>(self)->OnMessage(*message); },
                            this);
            in->openPort(index, "Zentrel");
            m_in = std::move(in);
            std::lock_guard<std::mutex> lock(HeldMutex());
            m_name = name;
            Held().insert(m_name);
            return true;
        } catch (const RtMidiError& e) {
            *why = e.getMessage();
            return false;
        }
    }
    void Close() {
        if (!m_in)
            return;
        try {
            m_in->cancelCallback();
            m_in->closePort();
        } catch (const RtMidiError&) {
        }
        m_in.reset();
        std::lock_guard<std::mutex> lock(HeldMutex());
        Held().erase(m_name);
    }

    // Where this port's input is in `client`'s list (MidiInputNamed), or -1.
    int Find(RtMidiIn& client, std::string* renamed) const {
        try {
            std::vector<std::string> names;
            for (unsigned i = 0, n = client.getPortCount(); i < n; ++i)
                names.push_back(client.getPortName(i));
            std::lock_guard<std::mutex> lock(HeldMutex());
            return MidiInputNamed(names, m_lost ? std::string() : m_name, m_base, NamingOf(m_api),
                                  Held(), renamed);
        } catch (const RtMidiError&) {
        }
        return -1;
    }

    void Watch() {
        std::unique_ptr<RtMidiIn> lister;
        std::unique_lock<std::mutex> lock(m_watchMutex);
        while (!m_stop.wait_for(lock, std::chrono::milliseconds(MIDI_WATCH_MS),
                                [this] { return m_stopping; })) {
            lock.unlock();
            Check(&lister);
            lock.lock();
        }
    }

    void Check(std::unique_ptr<RtMidiIn>* lister) {
        // A system that went away (a JACK server restarted) is seen afresh
        // by a new client only.
        if (!*lister || m_lost)
            *lister = Client(m_api);
        std::string renamed;
        const int index = *lister ? Find(**lister, &renamed) : -1;
        if (!m_lost) {
            if (index < 0) {
                m_lost = true;
                Close();
                WakeWatches(); // a run's lines have no poll that would see it
            } else if (!renamed.empty()) {
                std::lock_guard<std::mutex> lock(HeldMutex());
                Held().erase(m_name);
                m_name = renamed;
                Held().insert(m_name);
            }
            return;
        }
        std::string why;
        if (index >= 0 && Connect(std::move(*lister), static_cast<unsigned>(index), &why)) {
            m_lost = false;
            WakeWatches();
        }
        lister->reset();
    }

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

    const RtMidi::Api m_api;
    const std::string m_base;
    std::string m_name; // the input's full name while open; the watcher's
    std::atomic<bool> m_lost{false};
    std::mutex m_watchMutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::thread m_watcher;
    std::map<std::string, bool> m_controllers; // closed, by key; the library's thread's
    // Declared last, so the input (and the library's thread that calls
    // OnMessage) goes first; replaced by the watcher only.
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
                port = std::make_shared<MidiPort>(api, name);
                if (!port->Open(std::move(in), i, &why)) {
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
