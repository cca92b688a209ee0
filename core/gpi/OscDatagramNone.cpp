#include "OscDatagram.h"

// A build without liblo: osc: lines can't be opened, and say so.
bool OscAvailable(std::string* why) {
    *why = "OSC lines are not part of this build of Zentrel";
    return false;
}

void ParseOscDatagram(const char*, std::size_t,
                      const std::function<void(const std::string&, GpiEvent)>&) {}

std::string OscMessageBytes(const std::string&, const std::vector<int32_t>&) {
    return std::string();
}
