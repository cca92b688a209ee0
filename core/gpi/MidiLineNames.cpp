/*
 * Links names and messages through one shared text key. ParseMidiLineSpec takes a configured name
 * apart and Key spells out its line within the input, while MidiEvents spells the same keys from
 * incoming bytes, so the two must stay identical in form. The other two functions find an input
 * again in a fresh listing by its name without the system's number. Nothing here keeps state
 * between calls.
 */
#include "MidiGpiSource.h"

#include "GpiLineNames.h"

#include <string_view>

namespace {

// A decimal number of 1 to 3 digits in `low`..`high`, else -1.
int Number(std::string_view text, int low, int high) {
    // The checks come before std::stoi, which throws on empty or oversized text. Signs and spaces
    // are refused; leading zeros pass, so "007" gives 7.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    const int value = std::stoi(std::string(text));
    return value >= low && value <= high ? value : -1;
}

} // namespace

// Built from the parsed number, not the typed text: "note:060" gives "note:60", as MidiEvents
// writes it.
std::string MidiLineSpec::Key() const {
    std::string key = (controller ? "cc:" : "note:") + std::to_string(number);
    if (channel > 0)
        key += "/ch:" + std::to_string(channel);
    return key;
}

bool ParseMidiLineSpec(const std::string& spec, MidiLineSpec* out, std::string* why) {
    const auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (!HasLinePrefix(spec, MIDI_LINE_PREFIX))
        return fail("not a midi: line");
    std::string rest = spec.substr(MIDI_LINE_PREFIX.size());
    MidiLineSpec parsed;
    // Each selector is taken once, in either order. "midi:A/B/cc:64/ch:2" loses "ch:2", then
    // "cc:64", and leaves the port "A/B".
    bool kind = false, channel = false;
    // The selectors are the last parts; the port name is what comes before
    // them, slashes and all.
    for (int part = 0; part < 2; ++part) {
        const std::size_t slash = rest.rfind('/');
        if (slash == std::string::npos)
            break;
        // A view into `rest`, valid only until the erase below.
        const std::string_view last = std::string_view(rest).substr(slash + 1);
        if (last.substr(0, 3) == "ch:" && !channel) {
            parsed.channel = Number(last.substr(3), 1, 16);
            if (parsed.channel < 0)
                return fail("a channel is ch:1 to ch:16, not \"" + std::string(last) + "\"");
            channel = true;
        } else if ((last.substr(0, 5) == "note:" || last.substr(0, 3) == "cc:") && !kind) {
            parsed.controller = last[0] == 'c';
            const std::string_view digits = last.substr(parsed.controller ? 3 : 5);
            parsed.number = Number(digits, 0, 127);
            if (parsed.number < 0)
                return fail(std::string(parsed.controller ? "a controller" : "a note") +
                            " is 0 to 127, not \"" + std::string(digits) + "\"");
            kind = true;
        } else {
            // An unknown or repeated selector stays in the port name: "X/note:1/note:2" means note
            // 2 on port "X/note:1".
            break;
        }
        rest.erase(slash);
    }
    if (!kind)
        return fail("not midi:<port>/note:<0-127> or midi:<port>/cc:<0-127> (with /ch:<1-16> "
                    "if only one channel counts)");
    if (rest.empty())
        return fail("no MIDI input named before /" +
                    std::string(parsed.controller ? "cc:" : "note:"));
    // `out` is written only here, so a failed parse leaves it as it was.
    parsed.port = rest;
    *out = parsed;
    return true;
}

void MidiEvents(const unsigned char* message, std::size_t size,
                const std::function<void(const std::string&, GpiEvent)>& onEvent) {
    if (size < 3)
        return;
    // The low four bits hold channels 0 to 15, named 1 to 16: 0x91 is a note on for channel 2.
    const int status = message[0] & 0xF0, channel = (message[0] & 0x0F) + 1;
    const int number = message[1] & 0x7F, value = message[2] & 0x7F;
    std::string key;
    GpiEvent event;
    if (status == 0x90 || status == 0x80) {
        key = "note:" + std::to_string(number);
        event = status == 0x90 && value > 0 ? GpiEvent::Close : GpiEvent::Open;
    } else if (status == 0xB0) {
        key = "cc:" + std::to_string(number);
        event = value >= 64 ? GpiEvent::Close : GpiEvent::Open;
    } else {
        return;
    }
    // Both keys go out for each event, so lines with and without a channel are served by exact
    // match.
    onEvent(key, event);
    onEvent(key + "/ch:" + std::to_string(channel), event);
}

std::string MidiInputBaseName(const std::string& name, MidiNaming naming) {
    if (naming == MidiNaming::Plain)
        return name;
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos)
        return name;
    const std::string_view tail = std::string_view(name).substr(space + 1);
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    bool numbered = false;
    if (naming == MidiNaming::DeviceIndex) {
        numbered = digits(tail);
    } else {
        const std::size_t colon = tail.find(':');
        // Both sides of the colon must be digits: "Pad 24:0" becomes "Pad", while "Pad a:0" stays
        // whole.
        numbered = colon != std::string_view::npos && digits(tail.substr(0, colon)) &&
                   digits(tail.substr(colon + 1));
    }
    return numbered ? name.substr(0, space) : name;
}

int MidiInputNamed(const std::vector<std::string>& names, const std::string& current,
                   const std::string& base, MidiNaming naming, const std::set<std::string>& held,
                   std::string* renamed) {
    renamed->clear();
    const bool open = !current.empty();
    int byName = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (open && names[i] == current) {
            // An exact match beats a base name match found earlier in the list, so that one's new
            // name is dropped.
            renamed->clear();
            return static_cast<int>(i);
        }
        // Example: "Pad 1" is open and the list now has only "Pad 0". With DeviceIndex the result
        // is 0 and `renamed` is "Pad 0"; with other namings an open input gives -1.
        if (byName < 0 && (!open || naming == MidiNaming::DeviceIndex) &&
            MidiInputBaseName(names[i], naming) == base && held.count(names[i]) == 0) {
            byName = static_cast<int>(i);
            if (open)
                *renamed = names[i];
        }
    }
    return byName;
}
