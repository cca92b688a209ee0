#include "OscDatagram.h"

#include <lo/lo_lowlevel.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Bundles within bundles are followed this deep, no deeper.
constexpr int MAX_BUNDLE_DEPTH = 8;

uint32_t BigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// What a message's first argument makes of it; false when it means nothing.
bool EventOf(lo_message message, GpiEvent* event) {
    const int argc = lo_message_get_argc(message);
    const char* types = lo_message_get_types(message);
    if (argc == 0 || !types || types[0] == LO_INFINITUM || types[0] == LO_NIL) {
        *event = GpiEvent::Pulse;
        return true;
    }
    lo_arg* first = lo_message_get_argv(message)[0];
    double value = 0;
    switch (types[0]) {
    case LO_TRUE:
        *event = GpiEvent::Close;
        return true;
    case LO_FALSE:
        *event = GpiEvent::Open;
        return true;
    case LO_INT32:
        value = first->i;
        break;
    case LO_INT64:
        value = static_cast<double>(first->h);
        break;
    case LO_FLOAT:
        value = first->f;
        break;
    case LO_DOUBLE:
        value = first->d;
        break;
    default:
        return false;
    }
    if (std::isnan(value))
        return false;
    *event = value != 0 ? GpiEvent::Close : GpiEvent::Open;
    return true;
}

using Found = std::vector<std::pair<std::string, GpiEvent>>;

// One message, read and checked by liblo (lo_message_deserialise checks its
// address, type tags and every argument against the size). False when it is
// malformed; a well-formed message that means nothing adds nothing.
bool TakeMessage(const char* data, std::size_t size, Found* found) {
    std::vector<char> copy(data, data + size); // liblo takes a writable buffer
    int result = 0;
    const lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (!message)
        return false;
    // A message liblo accepted starts with its address, terminated in it.
    const std::string address(copy.data());
    GpiEvent event;
    if (result == 0 && IsValidOscAddress(address) && EventOf(message, &event))
        found->emplace_back(address, event);
    lo_message_free(message);
    return result == 0;
}

// A bundle: "#bundle", its time tag, then elements of a 32-bit size each, a
// message or a bundle. False when any part of it is malformed.
bool TakeElement(const char* data, std::size_t size, int depth, Found* found) {
    static const char BUNDLE[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    if (size < sizeof BUNDLE || std::memcmp(data, BUNDLE, sizeof BUNDLE) != 0)
        return TakeMessage(data, size, found);
    if (depth >= MAX_BUNDLE_DEPTH || size < 16)
        return false;
    std::size_t at = 16;
    while (at < size) {
        if (size - at < 4)
            return false;
        const uint32_t length = BigEndian32(data + at);
        at += 4;
        if (length == 0 || length % 4 != 0 || length > size - at ||
            !TakeElement(data + at, length, depth + 1, found))
            return false;
        at += length;
    }
    return true;
}

} // namespace

bool OscAvailable(std::string*) {
    return true;
}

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
    const lo_message message = lo_message_new();
    if (!message)
        return std::string();
    for (const int32_t argument : arguments)
        lo_message_add_int32(message, argument);
    std::string bytes(lo_message_length(message, address.c_str()), '\0');
    size_t size = bytes.size();
    if (bytes.empty() || !lo_message_serialise(message, address.c_str(), bytes.data(), &size))
        bytes.clear();
    else
        bytes.resize(size);
    lo_message_free(message);
    return bytes;
}
