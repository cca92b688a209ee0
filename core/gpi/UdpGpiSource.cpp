/*
 * Opens network lines by name. A name is parsed into address, port and line; address and port
 * select an open UdpPort from a table, or bind a new one, and the line is made on it. Each port
 * has a reader thread that takes datagrams in batches, parses them by the port's protocol and
 * passes every event on with its datagram's arrival tick. The table holds weak references, so it
 * keeps no port open by itself.
 */
#include "UdpGpiSource.h"

#include "GpiDatagram.h"
#include "EventLineHub.h"
#include "GpiLineNames.h"
#include "OscDatagram.h"
#include "TimedGpiLine.h"
#include "UdpReceiver.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One bound socket, its reader thread and the lines opened on it.
class UdpPort : public EventLineHub {
public:
    explicit UdpPort(NetworkProtocol protocol) : m_protocol(protocol) {}

    bool Bind(const std::string& address, uint16_t port, std::string* error) {
        if (!m_socket.Bind(address, port, error))
            return false;
        // Started only after the bind succeeded, so a port that could not be bound has no thread
        // to join.
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    ~UdpPort() {
        // Stop comes first because it ends the loop in Run; without it the join could wait
        // forever. The join must happen here, before the socket and the hub that the thread uses
        // are destroyed.
        m_socket.Stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    NetworkProtocol Protocol() const { return m_protocol; }

private:
    void Run() {
        auto batch = std::make_unique<UdpBatch>();
        while (m_socket.Receive(*batch)) {
            TakeAll([&](const auto& takeLocked) {
                for (int i = 0; i < batch->count; ++i) {
                    const uint32_t tick = batch->tick[i]; // when it arrived
                    // All events of one datagram get the same tick, also those of an OSC bundle.
                    const auto take = [&](const std::string& name, GpiEvent e) {
                        takeLocked(name, e, tick);
                    };
                    if (m_protocol == NetworkProtocol::Osc)
                        ParseOscDatagram(batch->data[i], batch->size[i], take);
                    else
                        ParseGpiDatagram(batch->data[i], batch->size[i], take);
                }
            });
        }
    }

    const NetworkProtocol m_protocol;
    UdpReceiver m_socket;
    std::thread m_thread;
};

struct PortKey {
    std::string address;
    uint16_t port;
    bool operator<(const PortKey& o) const {
        return std::tie(port, address) < std::tie(o.port, o.address);
    }
};

// The open ports; only the thread that opens lines uses this.
std::map<PortKey, std::weak_ptr<UdpPort>>& Ports() {
    static std::map<PortKey, std::weak_ptr<UdpPort>> ports;
    return ports;
}

} // namespace

namespace {

const char* PrefixOf(NetworkProtocol protocol) {
    return protocol == NetworkProtocol::Osc ? "osc:" : "udp:";
}

bool ParseLineSpec(const std::string& spec, NetworkProtocol protocol, UdpLineSpec* out) {
    const std::string_view prefix =
        protocol == NetworkProtocol::Osc ? OSC_LINE_PREFIX : UDP_LINE_PREFIX;
    if (!HasLinePrefix(spec, prefix))
        return false;
    const std::string rest = spec.substr(prefix.size());
    // The first slash ends the address and port, so an OSC address may contain more of them:
    // "osc:9000/lane/1" gives "9000" and "/lane/1".
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    // An OSC line is its address, slash and all.
    const std::string line =
        protocol == NetworkProtocol::Osc ? rest.substr(slash) : rest.substr(slash + 1);
    const std::string where = rest.substr(0, slash);
    std::string portText = where;
    std::string address = "127.0.0.1";
    // The last colon separates the port, so an IPv6 address works with or without brackets:
    // "[::1]:9000" and "::1:9000" both give "::1" and "9000".
    const std::size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        std::string host = where.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // The normal form makes different spellings of one address share one PortKey, and so one
        // socket.
        if (!NormalUdpAddress(host, &address))
            return false;
        portText = where.substr(colon + 1);
    }
    // Digits only, and at most five, so std::stoi can neither throw nor overflow; 99999 gets
    // through here and is refused by the range check below.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(portText);
    const bool lineOk =
        protocol == NetworkProtocol::Osc ? IsValidOscAddress(line) : IsValidGpiLineName(line);
    if (number < 1 || number > 65535 || !lineOk)
        return false;
    // Written only after every check has passed, so a refused name leaves `out` untouched.
    out->address = address;
    out->port = static_cast<uint16_t>(number);
    out->line = line;
    return true;
}

std::unique_ptr<IGpiLine> OpenLine(const std::string& spec, NetworkProtocol protocol,
                                   std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    UdpLineSpec parsed;
    if (!ParseLineSpec(spec, protocol, &parsed)) {
        why = protocol == NetworkProtocol::Osc
                  ? "not osc:<port>/<address> or osc:<address>:<port>/<address> with an OSC "
                    "address of '/' and up to 254 printable characters but space and #*,?[]{}"
                  : "not udp:<port>/<line> or udp:<address>:<port>/<line> with a line name of 1 "
                    "to 64 letters, digits, '-', '_' and '.'";
        if (!spec.empty() && (spec.back() == ' ' || spec.back() == '\t'))
            why = "trailing space in the line name";
        return nullptr;
    }
    const PortKey key{parsed.address, parsed.port};
    // Null both for a key not seen before, for which [] adds an empty entry, and for a port that
    // has since been closed.
    std::shared_ptr<UdpPort> port = Ports()[key].lock();
    // A port parses all its datagrams by the one protocol it was made with, so it can't serve
    // lines of the other.
    if (port && port->Protocol() != protocol) {
        why = "port " + std::to_string(parsed.port) + " is already used here by " +
              PrefixOf(port->Protocol()) + " lines; a port takes udp: or osc: lines, not both";
        return nullptr;
    }
    if (!port) {
        // Removes the empty or expired entry, so a refusal below leaves nothing behind under this
        // key.
        Ports().erase(key);
        // The same port on another address of ours: the system refuses it, and
        // the operator should know it is this file's own doing.
        for (const auto& [other, open] : Ports())
            if (other.port == parsed.port && !open.expired()) {
                why = "port " + std::to_string(parsed.port) +
                      " is already used here with address " + other.address;
                return nullptr;
            }
        port = std::make_shared<UdpPort>(protocol);
        if (!port->Bind(parsed.address, parsed.port, &why))
            return nullptr;
        // Entered only once bound, so that later lines never find a port without a working socket.
        Ports()[key] = port;
    }
    return MakeHubLine(port, parsed.line);
}

} // namespace

bool ParseUdpLineSpec(const std::string& spec, UdpLineSpec* out) {
    return ParseLineSpec(spec, NetworkProtocol::Text, out);
}

bool ParseOscLineSpec(const std::string& spec, UdpLineSpec* out) {
    return ParseLineSpec(spec, NetworkProtocol::Osc, out);
}

// Both openers go through OpenLine and its one table, which is how a udp: name finds a port
// already held by osc: lines.
std::unique_ptr<IGpiLine> OpenUdpGpiLine(const std::string& spec, std::string* error) {
    return OpenLine(spec, NetworkProtocol::Text, error);
}

std::unique_ptr<IGpiLine> OpenOscGpiLine(const std::string& spec, std::string* error) {
    return OpenLine(spec, NetworkProtocol::Osc, error);
}
