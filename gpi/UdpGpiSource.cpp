#include "UdpGpiSource.h"
#include "GpiLineNames.h"

#include "GpiDatagram.h"
#include "GpiLineCounts.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <QVariant>

#include <map>
#include <utility>

namespace {

// One bound socket and the event counts of the lines opened on it.
class UdpPort {
public:
    UdpPort() {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { Drain(); });
    }

    bool Bind(const QHostAddress& address, quint16 port) {
        if (!m_socket.bind(address, port, QAbstractSocket::DontShareAddress))
            return false;
        // Room for a burst while the program is busy elsewhere (a modal box, a
        // slow paint); the socket is drained as soon as the event loop runs.
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(1 << 20));
        return true;
    }

    void Watch(const std::string& line) { m_counts.emplace(line, GpiLineCounts()); }

    bool Read(const std::string& line, GpiLineCounts* counts) const {
        if (m_socket.state() != QAbstractSocket::BoundState)
            return false;
        *counts = m_counts.at(line);
        return true;
    }

private:
    // Events of every line of the port are counted as they are taken, so a flood
    // on one line cannot push another line's events out of the socket's buffer
    // (up to the rate this loop keeps up with; beyond it the kernel drops
    // datagrams without looking at them). What is left after one turn's share
    // keeps the socket readable, and the event loop comes back for it after
    // whatever else is waiting.
    void Drain() {
        char buffer[GPI_DATAGRAM_MAX + 1];
        for (int i = 0; i < UDP_DATAGRAMS_PER_TURN && m_socket.hasPendingDatagrams(); ++i) {
            const qint64 size = m_socket.readDatagram(buffer, sizeof buffer);
            if (size < 0 || size > static_cast<qint64>(GPI_DATAGRAM_MAX))
                continue; // cut or failed: not a datagram of ours
            ParseGpiDatagram(buffer, static_cast<std::size_t>(size),
                             [this](const std::string& name, GpiEvent e) {
                                 auto it = m_counts.find(name);
                                 if (it == m_counts.end())
                                     return;
                                 if (e != GpiEvent::Open)
                                     ++it->second.closes;
                                 if (e != GpiEvent::Close)
                                     ++it->second.opens;
                             });
        }
    }

    QUdpSocket m_socket;
    std::map<std::string, GpiLineCounts> m_counts;
};

using PortKey = std::pair<QString, quint16>;

std::map<PortKey, std::weak_ptr<UdpPort>>& Ports() {
    static std::map<PortKey, std::weak_ptr<UdpPort>> ports;
    return ports;
}

class UdpGpiLine : public IGpiLine {
public:
    UdpGpiLine(std::shared_ptr<UdpPort> port, std::string name)
        : m_port(std::move(port)), m_name(std::move(name)) {}

    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        GpiLineCounts counts;
        if (!m_port->Read(m_name, &counts))
            return 1;
        counts.Fill(first, second, third);
        return 0;
    }

private:
    std::shared_ptr<UdpPort> m_port;
    std::string m_name;
};

} // namespace

bool ParseUdpLineSpec(const std::string& spec, UdpLineSpec* out) {
    if (!HasLinePrefix(spec, UDP_LINE_PREFIX))
        return false;
    const std::string rest = spec.substr(UDP_LINE_PREFIX.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string line = rest.substr(slash + 1);
    const std::string where = rest.substr(0, slash);
    std::string portText = where;
    QHostAddress address(QHostAddress::LocalHost);
    const std::size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        std::string host = where.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (!address.setAddress(QString::fromStdString(host)))
            return false;
        portText = where.substr(colon + 1);
    }
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(portText);
    if (number < 1 || number > 65535 || !IsValidGpiLineName(line))
        return false;
    out->address = address.toString().toStdString();
    out->port = static_cast<uint16_t>(number);
    out->line = line;
    return true;
}

std::unique_ptr<IGpiLine> OpenUdpGpiLine(const std::string& spec) {
    UdpLineSpec parsed;
    if (!ParseUdpLineSpec(spec, &parsed))
        return nullptr;
    const QHostAddress address(QString::fromStdString(parsed.address));
    const PortKey key{address.toString(), parsed.port};
    std::shared_ptr<UdpPort> port = Ports()[key].lock();
    if (!port) {
        port = std::make_shared<UdpPort>();
        if (!port->Bind(address, parsed.port)) {
            Ports().erase(key);
            return nullptr;
        }
        Ports()[key] = port;
    }
    port->Watch(parsed.line);
    return std::make_unique<UdpGpiLine>(port, parsed.line);
}
