#pragma once

#include <cstdint>
#include <string>

// Where a lap or a lap given back came from. The journal, /lines and the
// row's tip keep it as text ("button", "key 65", "gpi udp:7400/lane1",
// "http 192.0.2.7"), which older journals have too.
struct EventSource {
    enum Kind { Button, Key, Line, Remote, Broker };
    Kind kind = Button;
    std::string detail; // the key's code, the line, the client; empty for a button
    // What else the lap log says of it, in brackets after the source: "timed
    // by its clock", "held 0.3 s after its last lap, counted by the operator".
    std::string note;
    // The Idempotency-Key of the remote request it came with; the journal
    // keeps it beside the text.
    std::string key{};

    static EventSource FromButton() { return EventSource{Button, std::string(), std::string()}; }
    static EventSource FromKey(int32_t code) {
        return EventSource{Key, std::to_string(code), std::string()};
    }
    static EventSource FromLine(const std::string& line) {
        return EventSource{Line, line, std::string()};
    }
    static EventSource FromRemote(const std::string& client) {
        return EventSource{Remote, client, std::string()};
    }
    // A lap sent through the MQTT broker (mqtt_laps=1).
    static EventSource FromBroker() { return EventSource{Broker, std::string(), std::string()}; }

    // A source as the journal keeps it (Text()), read back: its kind from its
    // start, the rest as it is (a note in brackets stays part of the detail).
    static EventSource FromText(const std::string& text) {
        const auto after = [&](const char* head) {
            const std::string h(head);
            return text.rfind(h, 0) == 0 ? text.substr(h.size()) : std::string();
        };
        if (text.rfind("key ", 0) == 0)
            return EventSource{Key, after("key "), std::string()};
        if (text.rfind("gpi ", 0) == 0)
            return EventSource{Line, after("gpi "), std::string()};
        if (text.rfind("http ", 0) == 0)
            return EventSource{Remote, after("http "), std::string()};
        if (text == "mqtt" || text.rfind("mqtt ", 0) == 0)
            return EventSource{Broker, after("mqtt "), std::string()};
        return EventSource{Button, std::string(), std::string()};
    }
    bool IsLine() const { return kind == Line; }
    std::string Text() const { return note.empty() ? Plain() : Plain() + " (" + note + ")"; }
    EventSource Noted(const std::string& more) const {
        EventSource noted = *this;
        noted.note = note.empty() ? more : note + ", " + more;
        return noted;
    }

private:
    std::string Plain() const {
        switch (kind) {
        case Button:
            break;
        case Key:
            return "key " + detail;
        case Line:
            return "gpi " + detail;
        case Remote:
            return "http " + detail;
        case Broker:
            return detail.empty() ? "mqtt" : "mqtt " + detail;
        }
        return "button";
    }
};
