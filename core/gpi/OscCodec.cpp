#include "OscCodec.h"

#include <cstring>
#include <utility>

uint32_t OscUint32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

namespace {

uint64_t BigEndian64(const char* p) {
    return uint64_t(OscUint32(p)) << 32 | OscUint32(p + 4);
}

// Whether the bytes from `from` to `to` are all zero.
bool ZeroPadded(const char* data, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (data[i] != '\0')
            return false;
    return true;
}

// The bytes a padded string at `data` takes (its text, the terminator and the
// zeros up to a multiple of 4); 0 when there is none within `size`.
std::size_t PaddedString(const char* data, std::size_t size) {
    const void* end = std::memchr(data, '\0', size);
    if (!end)
        return 0;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - data);
    const std::size_t padded = (length / 4 + 1) * 4;
    if (padded > size || !ZeroPadded(data, length, padded))
        return 0;
    return padded;
}

// The bytes an argument of type `type` takes at `data`, with `size` left;
// false when it does not fit or the type is unknown.
bool ArgumentBytes(char type, const char* data, std::size_t size, std::size_t* bytes) {
    switch (type) {
    case 'T':
    case 'F':
    case 'N':
    case 'I':
        *bytes = 0;
        return true;
    case 'i':
    case 'f':
    case 'c':
    case 'r':
    case 'm':
        *bytes = 4;
        return size >= 4;
    case 'h':
    case 't':
    case 'd':
        *bytes = 8;
        return size >= 8;
    case 's':
    case 'S':
        *bytes = PaddedString(data, size);
        return *bytes != 0;
    case 'b': {
        if (size < 4)
            return false;
        // 64-bit arithmetic: a size near 2^32 can't wrap around.
        const uint64_t end = 4 + uint64_t(OscUint32(data));
        const uint64_t padded = (end + 3) / 4 * 4;
        if (padded > size ||
            !ZeroPadded(data, static_cast<std::size_t>(end), static_cast<std::size_t>(padded)))
            return false;
        *bytes = static_cast<std::size_t>(padded);
        return true;
    }
    default:
        return false;
    }
}

// The number an argument of type `type` at `data` holds (for i, h, f, d).
double NumberOf(char type, const char* data) {
    switch (type) {
    case 'i':
        return static_cast<int32_t>(OscUint32(data));
    case 'h':
        return static_cast<double>(static_cast<int64_t>(BigEndian64(data)));
    case 'f': {
        const uint32_t bits = OscUint32(data);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 'd': {
        const uint64_t bits = BigEndian64(data);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return 0;
    }
}

void AppendPadded(std::string* out, const std::string& text) {
    *out += text;
    out->append(4 - text.size() % 4, '\0');
}

} // namespace

bool ReadOscMessage(const char* data, std::size_t size, OscMessage* message) {
    const std::size_t addressBytes = PaddedString(data, size);
    if (addressBytes == 0 || addressBytes == size)
        return false; // no address, or no type tag string
    const char* tags = data + addressBytes;
    const std::size_t tagBytes = PaddedString(tags, size - addressBytes);
    if (tagBytes == 0 || tags[0] != ',')
        return false;
    std::size_t at = addressBytes + tagBytes;
    OscMessage read;
    read.address.assign(data, std::strlen(data));
    read.types.assign(tags + 1, std::strlen(tags + 1));
    for (std::size_t i = 0; i < read.types.size(); ++i) {
        const char type = read.types[i];
        std::size_t bytes = 0;
        if (!ArgumentBytes(type, data + at, size - at, &bytes))
            return false;
        if (i == 0) {
            read.first.type = type;
            read.first.number = NumberOf(type, data + at);
        }
        at += bytes;
    }
    if (at != size)
        return false;
    *message = std::move(read);
    return true;
}

bool IsOscBundle(const char* data, std::size_t size) {
    static const char BUNDLE[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    return size >= sizeof BUNDLE && std::memcmp(data, BUNDLE, sizeof BUNDLE) == 0;
}

std::string WriteOscMessage(const std::string& address, const std::vector<int32_t>& arguments) {
    std::string out;
    AppendPadded(&out, address);
    AppendPadded(&out, "," + std::string(arguments.size(), 'i'));
    for (const int32_t argument : arguments) {
        const auto value = static_cast<uint32_t>(argument);
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        out.append(bytes, sizeof bytes);
    }
    return out;
}
