#include "MidiGpiSource.h"

// A build without a MIDI library: midi: lines can't be opened, and say so.
std::unique_ptr<IGpiLine> OpenMidiGpiLine(const std::string& spec, std::string* error) {
    MidiLineSpec parsed;
    std::string why;
    if (!ParseMidiLineSpec(spec, &parsed, &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    if (error)
        *error = "MIDI lines are not part of this build of Zentrel";
    return nullptr;
}

std::vector<std::string> MidiInputNames() {
    return {};
}
