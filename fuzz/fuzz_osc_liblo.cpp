// The program's own OSC reader against liblo's, on the same bytes: the same
// verdict (a message read or refused) and, when read, the same address, type
// tags and first argument. A bundle is walked by the program's own code (liblo
// 0.31 has no public reader of bundles) and each message in it is compared
// the same way. The differences that were decided are written down in Decided.
//
// Run by hand (fuzz/run-fuzzer.sh build/fuzz fuzz_osc_liblo SECONDS), not in
// the suite: under the fuzzer liblo 0.31 itself now and then reads a wild
// address in lo_validate_blob (a message of many blob tags), which no single
// input reproduces on its own; in the suite that would fail runs at random.
#include "OscCodec.h"

#include <lo/lo_lowlevel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "our reader and liblo differ: %s\n", what);
        std::abort();
    }
}

// Differences between the readers that are meant (each is a refusal or an
// acceptance the program stands by):
//  - type tag 'r' (a 32-bit RGBA colour, one of OSC 1.0's optional types):
//    read here as 4 bytes; liblo 0.31 does not know it and refuses the message.
bool Decided(const OscMessage& ours, bool weRead, bool loRead) {
    return weRead && !loRead && ours.types.find('r') != std::string::npos;
}

void CompareMessage(const char* data, size_t size) {
    OscMessage ours;
    const bool weRead = ReadOscMessage(data, size, &ours);
    std::vector<char> copy(data, data + size); // liblo takes a writable buffer
    int result = 0;
    lo_message theirs =
        size > 0 ? lo_message_deserialise(copy.data(), copy.size(), &result) : nullptr;
    const bool loRead = theirs != nullptr && result == 0;
    if (!Decided(ours, weRead, loRead)) {
        Check(weRead == loRead,
              weRead ? "read here, refused by liblo" : "refused here, read by liblo");
        if (weRead) {
            Check(ours.address == std::string(data), "the address");
            const char* types = lo_message_get_types(theirs);
            Check(ours.types == std::string(types ? types : ""), "the type tags");
            Check(lo_message_get_argc(theirs) == static_cast<int>(ours.types.size()),
                  "the number of arguments");
            if (!ours.types.empty()) {
                const lo_arg* first = lo_message_get_argv(theirs)[0];
                double theirNumber = 0;
                switch (ours.types[0]) {
                case 'i':
                    theirNumber = first->i;
                    break;
                case 'h':
                    theirNumber = static_cast<double>(first->h);
                    break;
                case 'f':
                    theirNumber = first->f;
                    break;
                case 'd':
                    theirNumber = first->d;
                    break;
                default:
                    break;
                }
                Check(ours.first.number == theirNumber ||
                          (std::isnan(ours.first.number) && std::isnan(theirNumber)),
                      "the first argument");
            }
        }
    }
    if (theirs)
        lo_message_free(theirs);
}

void CompareElement(const char* data, size_t size, int depth) {
    if (!IsOscBundle(data, size) || depth >= 8 || size < 16) {
        CompareMessage(data, size);
        return;
    }
    for (size_t at = 16; size - at >= 4;) {
        const uint32_t length = OscUint32(data + at);
        at += 4;
        if (length > size - at)
            return;
        CompareElement(data + at, length, depth + 1);
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CompareElement(bytes.data(), bytes.size(), 0);
    return 0;
}
