// The program's own OSC reader against liblo's, on the same bytes: the same
// verdict (a message read or refused) and, when read, the same address, type
// tags and first argument. A bundle is walked by the program's own code (liblo
// 0.31 has no public reader of bundles) and each message in it is compared
// the same way. The differences that were decided are written down in Decided.
//
// liblo reads each input in a child process of its own: under the fuzzer
// liblo 0.31 itself now and then reads a wild address in lo_validate_blob (a
// message of many blob tags) on input that no single run reproduces (it
// depends on what its heap held). A child that liblo crashed gives no verdict
// to compare with; the program's reader has still read the input under the
// sanitizers here. Run in the suite like the other targets, and by hand for
// longer (fuzz/run-fuzzer.sh build/fuzz fuzz_osc_liblo SECONDS).
#include "OscCodec.h"

#include <lo/lo_lowlevel.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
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

// What liblo made of a message.
struct LibloVerdict {
    bool crashed = false; // liblo died reading it: no verdict
    bool read = false;
    std::string types;
    int argc = 0;
    double first = 0; // the first argument, where it is a number
};

// liblo's verdict on a message, as the bytes its reader sends back.
std::string LibloReply(const char* data, size_t size) {
    std::vector<char> copy(data, data + size); // liblo takes a writable buffer
    int result = 0;
    lo_message message =
        size > 0 ? lo_message_deserialise(copy.data(), copy.size(), &result) : nullptr;
    std::string reply(1, message != nullptr && result == 0 ? '1' : '0');
    if (reply[0] == '1') {
        const char* types = lo_message_get_types(message);
        const std::string tags = types ? types : "";
        double first = 0;
        if (!tags.empty()) {
            const lo_arg* arg = lo_message_get_argv(message)[0];
            switch (tags[0]) {
            case 'i':
                first = arg->i;
                break;
            case 'h':
                first = static_cast<double>(arg->h);
                break;
            case 'f':
                first = arg->f;
                break;
            case 'd':
                first = arg->d;
                break;
            default:
                break;
            }
        }
        const int32_t argc = lo_message_get_argc(message);
        reply.append(reinterpret_cast<const char*>(&argc), sizeof argc);
        reply.append(reinterpret_cast<const char*>(&first), sizeof first);
        reply += tags;
    }
    if (message)
        lo_message_free(message);
    return reply;
}

bool WriteAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string* bytes, size_t size) {
    bytes->resize(size);
    for (size_t at = 0; at < size;) {
        const ssize_t n = read(fd, &(*bytes)[at], size - at);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// A length-prefixed frame: 4 bytes of its size, then the bytes.
std::string Frame(const std::string& bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    return std::string(reinterpret_cast<const char*>(&size), sizeof size) + bytes;
}
bool ReadFrame(int fd, std::string* bytes) {
    std::string head;
    uint32_t size = 0;
    if (!ReadAll(fd, &head, sizeof size))
        return false;
    std::memcpy(&size, head.data(), sizeof size);
    return size <= 65536 && ReadAll(fd, bytes, size);
}

// liblo's reader: a child process that reads messages and sends back what
// liblo made of each until its input ends. A child that dies is made anew
// for the next message.
class LibloReader {
public:
    // How often liblo died, said as the fuzzer ends.
    ~LibloReader() {
        if (m_deaths > 0)
            std::fprintf(stderr, "liblo died reading %ld of %ld messages (no verdict on those)\n",
                         m_deaths, m_asked);
    }
    LibloVerdict Ask(const char* data, size_t size) {
        LibloVerdict verdict;
        ++m_asked;
        if (!m_child)
            Start();
        std::string reply;
        if (!WriteAll(m_toChild, Frame(std::string(data, size))) ||
            !ReadFrame(m_fromChild, &reply)) {
            End();
            ++m_deaths;
            verdict.crashed = true;
            return verdict;
        }
        Check(!reply.empty(), "liblo's reader sent an empty verdict");
        verdict.read = reply[0] == '1';
        if (verdict.read) {
            const size_t head = 1 + sizeof(int32_t) + sizeof(double);
            Check(reply.size() >= head, "liblo's verdict is cut short");
            int32_t argc = 0;
            std::memcpy(&argc, reply.data() + 1, sizeof argc);
            std::memcpy(&verdict.first, reply.data() + 1 + sizeof argc, sizeof verdict.first);
            verdict.argc = argc;
            verdict.types = reply.substr(head);
        }
        return verdict;
    }

private:
    void Start() {
        // A child that died must not take the fuzzer with it at the next write.
        std::signal(SIGPIPE, SIG_IGN);
        int to[2], from[2];
        Check(pipe(to) == 0 && pipe(from) == 0, "no pipes to liblo's reader");
        m_child = fork();
        Check(m_child >= 0, "no child for liblo's reader");
        if (m_child == 0) {
            // A wild read ends the child by its signal, quietly.
            std::signal(SIGSEGV, SIG_DFL);
            std::signal(SIGBUS, SIG_DFL);
            close(to[1]);
            close(from[0]);
            for (std::string message; ReadFrame(to[0], &message);)
                if (!WriteAll(from[1], Frame(LibloReply(message.data(), message.size()))))
                    break;
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        m_toChild = to[1];
        m_fromChild = from[0];
    }
    void End() {
        close(m_toChild);
        close(m_fromChild);
        int status = 0;
        waitpid(m_child, &status, 0);
        m_child = 0;
    }

    pid_t m_child = 0;
    int m_toChild = -1, m_fromChild = -1;
    long m_asked = 0, m_deaths = 0;
};

LibloVerdict AskLiblo(const char* data, size_t size) {
    static LibloReader reader;
    return reader.Ask(data, size);
}

void CompareMessage(const char* data, size_t size) {
    OscMessage ours;
    const bool weRead = ReadOscMessage(data, size, &ours);
    const LibloVerdict theirs = AskLiblo(data, size);
    if (theirs.crashed || Decided(ours, weRead, theirs.read))
        return;
    Check(weRead == theirs.read,
          weRead ? "read here, refused by liblo" : "refused here, read by liblo");
    if (!weRead)
        return;
    Check(ours.address == std::string(data), "the address");
    Check(ours.types == theirs.types, "the type tags");
    Check(theirs.argc == static_cast<int>(ours.types.size()), "the number of arguments");
    if (!ours.types.empty() && std::strchr("ihfd", ours.types[0]))
        Check(ours.first.number == theirs.first ||
                  (std::isnan(ours.first.number) && std::isnan(theirs.first)),
              "the first argument");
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
