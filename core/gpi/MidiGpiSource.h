#pragma once

#include "GpiDatagram.h"
#include "IGpiManager.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A MIDI line name taken apart: "midi:<port>/note:<n>" or "midi:<port>/cc:<n>",
// optionally with "/ch:<1-16>"; <port> is matched against the names of the
// machine's MIDI inputs (the first whose name contains it, in any case).
struct MidiLineSpec {
    std::string port;
    bool controller = false; // cc:<n>, else note:<n>
    int number = 0;          // 0..127
    int channel = 0;         // 1..16, 0: any
    // The line within its input: "note:60", "cc:64/ch:2".
    std::string Key() const;
};

// False, with the reason in `why`, when the name is not a MIDI line name.
bool ParseMidiLineSpec(const std::string& spec, MidiLineSpec* out, std::string* why);

// What a MIDI message means for the lines of its input: a note on with a
// velocity above 0 closes "note:<n>" (and "note:<n>/ch:<c>"), a note off or a
// velocity of 0 opens it; a controller's value of 64 or more closes "cc:<n>"
// (the sustain pedal's convention, so a foot switch works as it comes), below
// 64 opens it. Anything else means nothing.
void MidiEvents(const unsigned char* message, std::size_t size,
                const std::function<void(const std::string& key, GpiEvent)>& onEvent);

// Opens a MIDI line: its input is read by the MIDI library's own thread, and
// every event is stamped as it arrives (the lines are timed, as udp lines are).
// A controller's event counts when its value crosses 64, not at every value.
// Null, with the reason in `error`, when the name is malformed, no input
// matches or it can't be opened. An input that goes away (unplugged) makes its
// lines lost, and is opened again when an input of the same name is back.
std::unique_ptr<IGpiLine> OpenMidiGpiLine(const std::string& spec, std::string* error = nullptr);

// How a MIDI system numbers its inputs in their names, which changes when a
// device is plugged in again: ALSA's sequencer adds the client and port
// ("nanoPAD2:nanoPAD2 MIDI 1 24:0"), RtMidi on Windows the device's index
// ("nanoPAD2 1"); JACK's names are the ports' own.
enum class MidiNaming { Plain, ClientAndPort, DeviceIndex };
// An input's name without that number: the name it is found again by.
std::string MidiInputBaseName(const std::string& name, MidiNaming naming);

// Which of the inputs `names` (as the MIDI system lists them now) is the
// input of an open port, or -1. While it is open (`current` its full name)
// that is the input of its full name; once lost (`current` empty), the first
// of its base name `base` that no port holds (`held`: the full names of the
// inputs open now), so a second device of the same name that never went away
// is not taken for it. Where the system numbers inputs by their place in its
// list (Windows), an open input is renumbered when one before it goes: there
// an open input is also found by its base name, and `renamed` is its new full
// name (empty otherwise).
int MidiInputNamed(const std::vector<std::string>& names, const std::string& current,
                   const std::string& base, MidiNaming naming, const std::set<std::string>& held,
                   std::string* renamed);

// How often an opened input's system is asked whether the input is still there
// (and, once it went away, whether it is back).
constexpr int MIDI_WATCH_MS = 500;

// The names of this machine's MIDI inputs (empty without any, or without MIDI
// in this build).
std::vector<std::string> MidiInputNames();
