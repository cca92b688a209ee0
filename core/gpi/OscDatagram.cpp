#include "OscDatagram.h"

#include "OscCodec.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Bundles within bundles are followed this deep, no deeper.
constexpr int MAX_BUNDLE_DEPTH = 8;

// What a message's first argument makes of it; false when it means nothing.
bool EventOf(const OscArgument& first, GpiEvent* event) {
    switch (first.type) {
    case 0:
    case 'I':
    case 'N':
        *event = GpiEvent::Pulse;
        return true;
    case 'T':
        *event = GpiEvent::Close;
        return true;
    case 'F':
        *event = GpiEvent::Open;
        return true;
    case 'i':
    case 'h':
    case 'f':
    case 'd':
        if (std::isnan(first.number))
            return false;
        *event = first.number != 0 ? GpiEvent::Close : GpiEvent::Open;
        return true;
    default:
        return false;
    }
}

using Found = std::vector<std::pair<std::string, GpiEvent>>;

// One message. False when it is malformed; a well-formed message that means
// nothing adds nothing.
bool TakeMessage(const char* data, std::size_t size, Found* found) {
    OscMessage message;
    if (!ReadOscMessage(data, size, &message))
        return false;
    GpiEvent event;
    if (IsValidOscAddress(message.address) && EventOf(message.first, &event))
        found->emplace_back(std::move(message.address), event);
    return true;
}

// A bundle: "#bundle", its time tag, then elements of a 32-bit size each, a
// message or a bundle. False when any part of it is malformed.
bool TakeElement(const char* data, std::size_t size, int depth, Found* found) {
    if (!IsOscBundle(data, size))
        return TakeMessage(data, size, found);
    if (depth >= MAX_BUNDLE_DEPTH || size < 16)
        return false;
    std::size_t at = 16;
    while (at < size) {
        if (size - at < 4)
            return false;
        const uint32_t length = OscUint32(data + at);
        at += 4;
        if (length == 0 || length % 4 != 0 || length > size - at ||
            !TakeElement(data + at, length, depth + 1, found))
            return false;
        at += length;
    }
    return true;
}

} // namespace

void ParseOscDatagram(const char* data, std::size_t size,
                      const std::function<void(const std::string&, GpiEvent)>& onEvent) {
    if (size > GPI_DATAGRAM_MAX || size % 4 != 0)
        return;
    // A datagram counts whole or not at all: a bundle broken anywhere gives
    // nothing.
    Found found;
    if (!TakeElement(data, size, 0, &found))
        return;
    for (const auto& [address, event] : found)
        onEvent(address, event);
}

std::string OscMessageBytes(const std::string& address, const std::vector<int32_t>& arguments) {
    return WriteOscMessage(address, arguments);
}
