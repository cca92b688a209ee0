/*
 * Cuts a datagram into text lines and turns each well-formed one into a callback, keeping nothing
 * between calls. ParseGpiDatagram takes a line's text up to the first space as its name, lets
 * IsValidGpiLineName judge it, and reports the event before looking at the next line.
 */
#include "GpiDatagram.h"

#include <cstring>

namespace {
bool IsNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}
} // namespace

bool IsValidOscAddress(const std::string& address) {
    if (address.size() < 2 || address.size() > 255 || address[0] != '/')
        return false;
    for (const unsigned char c : address)
        if (c <= ' ' || c >= 0x7F || std::strchr("#*,?[]{}", c))
            return false;
    return true;
}

bool IsValidGpiLineName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (unsigned char c : name)
        if (!IsNameChar(c))
            return false;
    return true;
}

void ParseGpiDatagram(const char* data, std::size_t size,
                      const std::function<void(const std::string&, GpiEvent)>& onEvent) {
    if (size > GPI_DATAGRAM_MAX)
        return;
    std::size_t pos = 0;
    while (pos < size) {
        const char* start = data + pos;
        const void* newline = std::memchr(start, '\n', size - pos);
        std::size_t length = newline ? static_cast<const char*>(newline) - start : size - pos;
        // Moves on before a '\r' shortens `length`, so the step still covers it. Without a final
        // newline `pos` ends at size + 1, which ends the loop too.
        pos += length + 1;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        const std::string event(start, length);
        const std::size_t space = event.find(' ');
        const std::string name = event.substr(0, space);
        if (!IsValidGpiLineName(name))
            continue;
        // The space is part of the comparison, so "a close" matches, while "a  close" or "a close
        // " gives no event.
        if (space == std::string::npos)
            onEvent(name, GpiEvent::Pulse);
        else if (event.compare(space, std::string::npos, " close") == 0)
            onEvent(name, GpiEvent::Close);
        else if (event.compare(space, std::string::npos, " open") == 0)
            onEvent(name, GpiEvent::Open);
    }
}
