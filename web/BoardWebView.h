#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QHttpServer;
class QTcpServer;
class QWebSocket;

// What the web view tells about a run.
struct BoardState {
    bool running = false;
    int teams = 0;
    int loops = 0;
    std::array<int32_t, 6> counts{};
    std::array<bool, 6> lost{}; // a team's GPI line whose device went away
};

// A read-only web view of the board, for a stream mixer's browser source or a
// browser elsewhere:
//   /            a page showing the picture pixel-exact at the largest integer
//                scale that fits (?scale=N fixes it, ?transparent=1 makes black
//                transparent), following every change through /live;
//   /board.png   the current picture, 208 x 104, the board window's pixels;
//   /state.json  running or stopped, team and loop counts, each team's count;
//   /live        a WebSocket that gets the picture (PNG, binary) and the state
//                (JSON, text) at once and after each change.
// It costs a lap nothing while nobody is connected. Each client has at most one
// picture and one state on their way: a slow client skips the changes that came
// while it was taking the last one and then gets the newest, and a client that
// takes nothing for MAX_STALL_MS is dropped, so none can hold anything up.
class BoardWebView : public QObject {
public:
    using PictureSource = std::function<QImage()>;
    using StateSource = std::function<BoardState()>;

    static constexpr int MAX_CLIENTS = 32;
    static constexpr qint64 MAX_STALL_MS = 3000;
    static constexpr qint64 MAX_REQUEST_BYTES = 16 * 1024;

    BoardWebView(PictureSource picture, StateSource state);
    ~BoardWebView() override;

    // Listens on "<port>" (127.0.0.1) or "<address>:<port>". False, with the
    // reason in `error`, when the text is malformed or the port cannot be bound.
    bool Listen(const std::string& where, std::string* error);
    uint16_t Port() const { return m_port; }

    // The board or the run changed: clients get it on the next turn of the event
    // loop (once, however many changes came in between).
    void BoardChanged();

    int Clients() const { return static_cast<int>(m_clients.size()); }

    static QByteArray PageHtml();
    static QByteArray PictureAsPng(const QImage& picture);
    static QByteArray StateAsJson(const BoardState& state);

private:
    void TakeWebSocket();
    void Push();
    struct Client;
    void Send(Client& client);
    void Written(QWebSocket* socket);
    void Drop(QWebSocket* socket);
    std::vector<std::unique_ptr<Client>>::iterator Position(QWebSocket* socket);
    Client* Find(QWebSocket* socket);

    PictureSource m_picture;
    StateSource m_state;
    std::unique_ptr<QHttpServer> m_server;
    QTcpServer* m_tcp = nullptr; // owned by m_server
    std::vector<std::unique_ptr<Client>> m_clients;
    // What the clients are sent: the newest picture and state.
    QByteArray m_png;
    QByteArray m_json;
    QElapsedTimer m_clock;
    uint16_t m_port = 0;
    bool m_pushPending = false;
};
