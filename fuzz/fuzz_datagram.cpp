// GPI datagrams against a model of their rules: events one per line (LF, with an
// optional CR before it), each "<name>", "<name> close" or "<name> open" with a
// name of 1 to 64 letters, digits, '-', '_' and '.'; anything else is skipped; a
// datagram over 4096 bytes is ignored whole.
#include "GpiDatagram.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model differs: %s\n", what);
        std::abort();
    }
}

bool ModelName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    // Letters and digits of the C locale only.
    for (unsigned char c : name)
        if (c >= 0x80)
            return false;
    return true;
}

using Events = std::vector<std::pair<std::string, GpiEvent>>;

Events Model(const std::string& datagram) {
    Events events;
    if (datagram.size() > GPI_DATAGRAM_MAX)
        return events;
    size_t start = 0;
    while (start < datagram.size()) {
        size_t end = datagram.find('\n', start);
        if (end == std::string::npos)
            end = datagram.size();
        std::string line = datagram.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const auto& [suffix, event] :
             {std::pair<std::string, GpiEvent>{" close", GpiEvent::Close},
              {" open", GpiEvent::Open},
              {"", GpiEvent::Pulse}}) {
            if (line.size() >= suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
                const std::string name = line.substr(0, line.size() - suffix.size());
                if (ModelName(name))
                    events.emplace_back(name, event);
                break;
            }
        }
    }
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    Events parsed;
    ParseGpiDatagram(datagram.data(), datagram.size(),
                     [&](const std::string& name, GpiEvent e) { parsed.emplace_back(name, e); });
    Check(parsed == Model(datagram), "events");
    for (const auto& event : parsed)
        Check(IsValidGpiLineName(event.first), "name of a delivered event");
    return 0;
}
