// GPI line names from config.ini: "udp:[<address>:]<port>/<line>" and
// "serial:<port>:<pin>". What is accepted must be well formed, and a udp name
// written back in its canonical form must parse to the same thing.
#include "SerialGpiSource.h"
#include "UdpGpiSource.h"

#include "GpiDatagram.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Aborts rather than returning an error, because libFuzzer records an input as a finding only when
// the process dies on it.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "line name check failed: %s\n", what);
        std::abort();
    }
}

// The port name last passed to FakePort::Open. It is cleared before each serial attempt, so a name
// left by an earlier input cannot satisfy the check.
std::string g_openedPort;

// A port that opens under any name and stays still: no edges and inactive pins, so a line opened
// on it has nothing to count.
class FakePort : public ISerialPortOs {
public:
    bool Open(const std::string& port) override {
        g_openedPort = port;
        return true;
    }
    bool EdgeCount(SerialPin, unsigned long* count) override {
        *count = 0;
        return true;
    }
    bool Level(SerialPin, bool* active) override {
        *active = false;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string spec(reinterpret_cast<const char*>(data), size);

    UdpLineSpec udp;
    if (ParseUdpLineSpec(spec, &udp)) {
        Check(spec.rfind("udp:", 0) == 0, "udp prefix");
        Check(udp.port >= 1, "port in range");
        Check(IsValidGpiLineName(udp.line), "line name");
        // For "udp:5000/a" the sizes are 10 and 1, so the comparison starts at 8 and sees "/a".
        // The size test comes first to keep the unsigned subtraction from wrapping.
        Check(spec.size() > udp.line.size() && spec.compare(spec.size() - udp.line.size() - 1,
                                                            std::string::npos, "/" + udp.line) == 0,
              "line at the end");
        // An IPv6 address has colons of its own, so it is bracketed to set it apart from the port,
        // as in "udp:[::1]:5000/a".
        const bool v6 = udp.address.find(':') != std::string::npos;
        const std::string canonical = "udp:" + (v6 ? "[" + udp.address + "]" : udp.address) + ":" +
                                      std::to_string(udp.port) + "/" + udp.line;
        UdpLineSpec again;
        Check(ParseUdpLineSpec(canonical, &again), "canonical form parses");
        Check(again.address == udp.address && again.port == udp.port && again.line == udp.line,
              "canonical form parses the same");
    }

    g_openedPort.clear();
    auto line = OpenSerialGpiLine(spec, [] { return std::make_unique<FakePort>(); });
    if (line) {
        Check(spec.rfind("serial:", 0) == 0, "serial prefix");
        // Split at the last colon, as OpenSerialGpiLine does: "serial:a:b:CTS" opens port "a:b".
        // The 7 below is the length of "serial:".
        const size_t colon = spec.rfind(':');
        const std::string pin = spec.substr(colon + 1);
        Check(pin == "CTS" || pin == "DSR" || pin == "DCD" || pin == "RI", "pin name");
        Check(g_openedPort == spec.substr(7, colon - 7) && !g_openedPort.empty(), "port opened");
        // Starting from -1 shows that ReadLine wrote the zeros itself.
        int32_t a = -1, b = -1, c = -1;
        Check(line->ReadLine(&a, &b, &c) == 0 && a == 0 && b == 0 && c == 0, "fresh line reads 0");
    }
    return 0;
}
