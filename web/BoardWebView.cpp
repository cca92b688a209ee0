#include "BoardWebView.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace {

// Accepts a bounded number of connections, and drops one that sends more than a
// few requests' worth: nothing anybody sends can make the program hold much.
class BoundedTcpServer : public QTcpServer {
public:
    static constexpr int MAX_CONNECTIONS = BoardWebView::MAX_CLIENTS * 2;

    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Sockets taken over for WebSockets lose their signal connections, so
        // the open ones are counted by who still exists.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), nullptr), m_open.end());
        if (static_cast<int>(m_open.size()) >= MAX_CONNECTIONS) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_open.emplace_back(socket);
        // Connected before the HTTP server's own reader, so this sees each piece
        // of input before it is taken.
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
            *received += socket->bytesAvailable();
            if (*received > BoardWebView::MAX_REQUEST_BYTES)
                socket->abort();
        });
        addPendingConnection(socket);
    }

private:
    std::vector<QPointer<QTcpSocket>> m_open;
};

bool ParseListen(const std::string& where, QHostAddress* address, quint16* port) {
    std::string host = "127.0.0.1", portText = where;
    const size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        host = where.substr(0, colon);
        portText = where.substr(colon + 1);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(portText);
    if (number < 1 || number > 65535 || !address->setAddress(QString::fromStdString(host)))
        return false;
    *port = static_cast<quint16>(number);
    return true;
}

QHttpServerResponse Uncached(QByteArray type, QByteArray body) {
    QHttpServerResponse response(std::move(type), std::move(body));
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    return response;
}

} // namespace

struct BoardWebView::Client {
    std::unique_ptr<QWebSocket> socket;
    // Since when (m_clock) what it was sent last has been on its way; -1 when
    // it has all been taken.
    qint64 busySince = -1;
    bool owed = false; // a newer picture came while it was busy
};

BoardWebView::BoardWebView(PictureSource picture, StateSource state)
    : m_picture(std::move(picture)), m_state(std::move(state)) {
    m_clock.start();
}

BoardWebView::~BoardWebView() {
    // A socket going away says it disconnected, which looks for it in
    // m_clients: that must already be empty then.
    std::vector<std::unique_ptr<Client>> clients = std::move(m_clients);
    m_clients.clear();
    clients.clear();
}

QByteArray BoardWebView::PageHtml() {
    QFile page(":/zentrel/web/board.html");
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

QByteArray BoardWebView::PictureAsPng(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 100); // quality 100: fast, and PNG is lossless anyway
    return png;
}

QByteArray BoardWebView::StateAsJson(const BoardState& state) {
    QJsonArray counts;
    for (int i = 0; i < 6; ++i)
        counts.append(state.counts[i]);
    QJsonObject object;
    object["running"] = state.running;
    object["teams"] = state.teams;
    object["loops"] = state.loops;
    object["counts"] = counts;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool BoardWebView::Listen(const std::string& where, std::string* error) {
    QHostAddress address;
    quint16 port = 0;
    if (!ParseListen(where, &address, &port)) {
        *error = "\"" + where + "\" is not <port> or <address>:<port>";
        return false;
    }
    m_server = std::make_unique<QHttpServer>();
    auto* tcp = new BoundedTcpServer(m_server.get());
    if (!tcp->listen(address, port)) {
        *error = tcp->errorString().toStdString();
        m_server.reset();
        return false;
    }
    m_tcp = tcp;
    m_server->bind(tcp);
    m_port = tcp->serverPort();

    using Method = QHttpServerRequest::Method;
    m_server->route("/", Method::Get, [] {
        QHttpServerResponse response("text/html; charset=utf-8", PageHtml());
        response.setHeader("Cache-Control", "no-cache");
        response.setHeader("X-Content-Type-Options", "nosniff");
        return response;
    });
    m_server->route("/board.png", Method::Get,
                    [this] { return Uncached("image/png", PictureAsPng(m_picture())); });
    m_server->route("/state.json", Method::Get,
                    [this] { return Uncached("application/json", StateAsJson(m_state())); });
    QObject::connect(m_server.get(), &QHttpServer::newWebSocketConnection, this,
                     [this] { TakeWebSocket(); });
    // The server hands a WebSocket upgrade over only for a path a route takes.
    m_server->route("/live", Method::Get,
                    [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
                            responder.write(QHttpServerResponder::StatusCode::BadRequest);
                    });
    return true;
}

void BoardWebView::TakeWebSocket() {
    bool current = false; // m_png and m_json hold the board as it is now
    while (m_server->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_server->nextPendingWebSocketConnection();
        if (!socket)
            continue;
        if (socket->requestUrl().path() != "/live" || Clients() >= MAX_CLIENTS) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        // Clients only listen.
        socket->setMaxAllowedIncomingFrameSize(1024);
        socket->setMaxAllowedIncomingMessageSize(1024);
        QWebSocket* raw = socket.get();
        QObject::connect(raw, &QWebSocket::disconnected, this, [this, raw] { Drop(raw); });
        QObject::connect(raw, &QWebSocket::bytesWritten, this, [this, raw] { Written(raw); });
        auto client = std::make_unique<Client>();
        client->socket = std::move(socket);
        m_clients.push_back(std::move(client));
        // What the others were sent last may be older than the board: nobody
        // is sent anything while nobody is connected.
        if (!current) {
            m_png = PictureAsPng(m_picture());
            m_json = StateAsJson(m_state());
            current = true;
        }
        Send(*m_clients.back());
    }
}

void BoardWebView::BoardChanged() {
    if (m_clients.empty() || m_pushPending)
        return;
    m_pushPending = true;
    QTimer::singleShot(0, this, [this] { Push(); });
}

void BoardWebView::Push() {
    m_pushPending = false;
    if (m_clients.empty())
        return;
    m_png = PictureAsPng(m_picture());
    m_json = StateAsJson(m_state());
    std::vector<QWebSocket*> sockets;
    for (const auto& client : m_clients)
        sockets.push_back(client->socket.get());
    for (QWebSocket* socket : sockets)
        if (Client* client = Find(socket))
            Send(*client);
}

// A client has at most one picture and one state on their way. One that has not
// taken them yet is owed the newest once it has; one that has taken nothing for
// MAX_STALL_MS is stalled and dropped, so no client holds anything up.
void BoardWebView::Send(Client& client) {
    QWebSocket* socket = client.socket.get();
    if (socket->bytesToWrite() > 0) {
        client.owed = true;
        if (client.busySince >= 0 && m_clock.elapsed() - client.busySince > MAX_STALL_MS) {
            socket->abort();
            Drop(socket);
        }
        return;
    }
    client.owed = false;
    client.busySince = m_clock.elapsed();
    socket->sendBinaryMessage(m_png);
    socket->sendTextMessage(QString::fromUtf8(m_json));
}

void BoardWebView::Written(QWebSocket* socket) {
    Client* client = Find(socket);
    if (!client || socket->bytesToWrite() > 0)
        return;
    client->busySince = -1;
    if (client->owed)
        Send(*client);
}

std::vector<std::unique_ptr<BoardWebView::Client>>::iterator
BoardWebView::Position(QWebSocket* socket) {
    return std::find_if(m_clients.begin(), m_clients.end(),
                        [socket](const auto& c) { return c->socket.get() == socket; });
}

BoardWebView::Client* BoardWebView::Find(QWebSocket* socket) {
    auto it = Position(socket);
    return it == m_clients.end() ? nullptr : it->get();
}

void BoardWebView::Drop(QWebSocket* socket) {
    auto it = Position(socket);
    if (it == m_clients.end())
        return;
    std::unique_ptr<QWebSocket> gone = std::move((*it)->socket);
    m_clients.erase(it);
    gone.release()->deleteLater(); // it may be inside one of its own signals
}
