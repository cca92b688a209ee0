// OSC datagrams (messages and bundles, read by liblo): nothing the network
// sends may crash the reader, an event is only ever for a valid line address,
// and a datagram over 4096 bytes or not a multiple of 4 gives nothing.
#include "OscDatagram.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    int events = 0;
    ParseOscDatagram(datagram.data(), datagram.size(), [&](const std::string& address, GpiEvent) {
        Check(IsValidOscAddress(address), "the address of a delivered event");
        ++events;
    });
    if (size > GPI_DATAGRAM_MAX || size % 4 != 0)
        Check(events == 0, "an event from a datagram that is no OSC");
    return 0;
}
