// The web view through real sockets: each endpoint's status, type and bytes, the
// live channel, and the limits (clients, stalled clients, no work without
// clients).
#include "BoardWebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>

namespace {

QImage Picture(uint32_t seed) {
    QImage image(208, 104, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 208; ++x)
            image.setPixel(x, y, random() | 0xFF000000u);
    return image;
}

// A PNG as the picture's own pixel format; a null image for no bytes.
QImage Decoded(const QByteArray& png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

struct WebView : ::testing::Test {
    QImage picture = Picture(1);
    BoardState state{true, 4, 10, {9, 8, 7, 6, 0, 0}, {}};
    std::unique_ptr<BoardWebView> web;
    QNetworkAccessManager network;

    void SetUp() override {
        web = std::make_unique<BoardWebView>();
        QTcpServer probe; // a free port
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const std::string port = std::to_string(probe.serverPort());
        probe.close();
        std::string error;
        ASSERT_TRUE(web->Listen(port, &error)) << error;
        Publish();
    }
    // What the program hands over after each change.
    void Publish() {
        web->Publish(reinterpret_cast<const uint32_t*>(picture.constBits()), nullptr, state);
    }
    QString Url(const char* path) const {
        return QString("http://127.0.0.1:%1%2").arg(web->Port()).arg(path);
    }
    struct Reply {
        int status;
        QByteArray type, cache, body;
    };
    Reply Get(const char* path, const QByteArray& verb = "GET") {
        QNetworkRequest request(QUrl(Url(path)));
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000)) << path;
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                reply->rawHeader("Cache-Control"), reply->readAll()};
    }
};

TEST_F(WebView, EndpointsGiveThePictureTheStateAndThePage) {
    const Reply png = Get("/board.png");
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.type, "image/png");
    EXPECT_EQ(png.cache, "no-store");
    EXPECT_EQ(Decoded(png.body), picture);

    // Without an overlay handed over, the overlay is the picture, opaque.
    const Reply clear = Get("/board.png?transparent=1");
    EXPECT_EQ(clear.status, 200);
    EXPECT_EQ(QImage::fromData(clear.body, "PNG").convertToFormat(QImage::Format_RGB32), picture);

    const Reply json = Get("/state.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.type, "application/json");
    EXPECT_EQ(json.cache, "no-store");
    const QJsonObject object = QJsonDocument::fromJson(json.body).object();
    EXPECT_EQ(object["running"].toBool(), true);
    EXPECT_EQ(object["teams"].toInt(), 4);
    EXPECT_EQ(object["loops"].toInt(), 10);
    EXPECT_EQ(object["counts"].toArray().at(2).toInt(), 7);

    state.counts[2] = 6; // after a lap
    Publish();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QJsonDocument::fromJson(Get("/state.json").body)
                       .object()["counts"]
                       .toArray()
                       .at(2)
                       .toInt() == 6;
        },
        5000));
    EXPECT_EQ(
        QJsonDocument::fromJson(Get("/state.json").body).object()["counts"].toArray().at(2).toInt(),
        6);

    const Reply page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.type.startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("/live"));

    for (const char* path : {"/config.ini", "/../etc/passwd", "/board.png/x", "/index.html"})
        EXPECT_EQ(Get(path).status, 404) << path;
    EXPECT_EQ(Get("/state.json", "POST").status, 405);
    EXPECT_EQ(Get("/live").status, 400); // only as a WebSocket

    // HEAD: the header a GET gets, the length its body would have, no body.
    QNetworkRequest request(QUrl(Url("/board.png")));
    std::unique_ptr<QNetworkReply> head(network.head(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return head->isFinished(); }, 5000));
    EXPECT_EQ(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(head->header(QNetworkRequest::ContentLengthHeader).toInt(), png.body.size());
    EXPECT_TRUE(head->readAll().isEmpty());
}

struct LiveClient {
    QWebSocket socket;
    std::vector<QByteArray> pictures;
    std::vector<QString> states;
    explicit LiveClient(const QString& url) {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& m) { pictures.push_back(m); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { states.push_back(m); });
        socket.open(QUrl(url));
    }
};

// The overlay keeps its alpha, byte for byte, on both ways to get it.
TEST_F(WebView, OverlayKeepsItsAlpha) {
    QImage overlay = Picture(7).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 208; ++x)
            overlay.setPixel(x, y,
                             (overlay.pixel(x, y) & 0xFFFFFF) | (uint32_t((x + y) % 256) << 24));
    web->Publish(reinterpret_cast<const uint32_t*>(picture.constBits()),
                 reinterpret_cast<const uint32_t*>(overlay.constBits()), state);
    const auto asArgb = [](const QByteArray& png) {
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asArgb(Get("/board.png?transparent=1").body) == overlay; }, 5000));
    EXPECT_EQ(Decoded(Get("/board.png").body), picture);
    LiveClient live(QString("ws://127.0.0.1:%1/live?transparent=1").arg(web->Port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.pictures.empty(); }, 5000));
    EXPECT_EQ(asArgb(live.pictures[0]), overlay);
}

TEST_F(WebView, LiveChannelSendsEachChangeOnce) {
    LiveClient client(QString("ws://127.0.0.1:%1/live").arg(web->Port()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.pictures.size() == 1 && client.states.size() == 1; }, 5000));
    EXPECT_EQ(Decoded(client.pictures[0]), picture);

    picture = Picture(2);
    state.counts[0] = 8;
    Publish();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.pictures.size() == 2 && client.states.size() == 2; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(client.pictures.size(), 2u);
    EXPECT_EQ(Decoded(client.pictures[1]), picture);
    EXPECT_TRUE(client.states[1].contains("[8,8,7,6,0,0]")) << client.states[1].toStdString();

    // Only the teams and laps changed (the settings): the state goes out again.
    state.loops = 9;
    Publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.states.size() == 3; }, 5000));
    EXPECT_TRUE(client.states[2].contains("\"loops\":9")) << client.states[2].toStdString();

    LiveClient elsewhere(QString("ws://127.0.0.1:%1/other").arg(web->Port()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return elsewhere.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(web->Clients(), 1);
}

TEST_F(WebView, ClientsAreBounded) {
    std::vector<std::unique_ptr<LiveClient>> clients;
    for (int i = 0; i < BoardWebView::MAX_CLIENTS + 3; ++i)
        clients.push_back(
            std::make_unique<LiveClient>(QString("ws://127.0.0.1:%1/live").arg(web->Port())));
    int connected = 0, refused = 0;
    const auto settled = [&] {
        connected = refused = 0;
        for (const auto& c : clients) {
            connected += c->socket.state() == QAbstractSocket::ConnectedState;
            refused += c->socket.state() == QAbstractSocket::UnconnectedState;
        }
        return connected + refused == static_cast<int>(clients.size());
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 10000))
        << connected << " connected, " << refused << " refused";
    EXPECT_EQ(web->Clients(), BoardWebView::MAX_CLIENTS);
    EXPECT_EQ(connected, BoardWebView::MAX_CLIENTS);
    EXPECT_EQ(refused, 3);
    // Connections that have gone free their places: many more come and go.
    clients.clear();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < BoardWebView::MAX_CLIENTS; ++i)
            clients.push_back(
                std::make_unique<LiveClient>(QString("ws://127.0.0.1:%1/live").arg(web->Port())));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return web->Clients() == BoardWebView::MAX_CLIENTS; }, 5000))
            << "round " << round;
        clients.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return web->Clients() == 0; }, 5000))
            << "round " << round;
    }
}

// A client that stops reading is dropped once its queue is full; a reading
// client goes on and ends on the last picture.
TEST_F(WebView, StalledClientIsDroppedAndOthersGoOn) {
    QTcpSocket stalled;
    stalled.setReadBufferSize(1);
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stalled.connectToHost("127.0.0.1", web->Port());
    ASSERT_TRUE(stalled.waitForConnected(5000));
    stalled.write(
        "GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->Clients() == 1; }, 5000));
    LiveClient reader(QString("ws://127.0.0.1:%1/live").arg(web->Port()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return web->Clients() == 2 && !reader.pictures.empty(); }, 5000));

    // Random pixels make large PNGs: the stalled client's buffers fill soon,
    // after which it takes nothing more and is dropped MAX_STALL_MS later.
    QElapsedTimer pushing;
    pushing.start();
    for (uint32_t seed = 10;
         web->Clients() == 2 && pushing.elapsed() < BoardWebView::MAX_STALL_MS + 20000; ++seed) {
        picture = Picture(seed);
        Publish();
        QTest::qWait(2);
    }
    EXPECT_EQ(web->Clients(), 1) << "the stalled client was never dropped";
    EXPECT_EQ(reader.socket.state(), QAbstractSocket::ConnectedState)
        << "the reading client was dropped";
    // Changes that come faster than they are sent go out as one: the reader
    // ends on the last picture.
    const auto last = [&] {
        return reader.pictures.empty() ? QImage() : Decoded(reader.pictures.back());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return last() == picture; }, 10000))
        << "the reading client did not get the last picture";
}

// A client that falls behind for a while (here: its thread is busy for a second
// and a half while large pictures keep coming) is not dropped: it skips the
// changes it could not take and ends on the newest.
TEST_F(WebView, ClientThatFallsBehindSkipsToTheNewest) {
    QThread thread;
    QObject inThread;
    inThread.moveToThread(&thread);
    thread.start();
    const auto there = [&](auto&& work) {
        QMetaObject::invokeMethod(&inThread, work, Qt::BlockingQueuedConnection);
    };
    std::unique_ptr<LiveClient> slow;
    const QString url = QString("ws://127.0.0.1:%1/live").arg(web->Port());
    there([&] { slow = std::make_unique<LiveClient>(url); });
    const auto lastThere = [&] {
        QByteArray png;
        there([&] {
            if (slow->socket.state() == QAbstractSocket::ConnectedState && !slow->pictures.empty())
                png = slow->pictures.back();
        });
        return Decoded(png);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastThere() == picture; }, 5000));

    QMetaObject::invokeMethod(&inThread, [] { QThread::msleep(1500); });
    QElapsedTimer pushing;
    pushing.start();
    for (uint32_t seed = 100; pushing.elapsed() < 1000; ++seed) {
        picture = Picture(seed); // random pixels: large PNGs, they fill every buffer
        Publish();
        QTest::qWait(2);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastThere() == picture; }, 10000))
        << "the client that fell behind was dropped or did not get the newest picture";
    EXPECT_EQ(web->Clients(), 1);
    there([&] { slow.reset(); });
    thread.quit();
    thread.wait();
}

// The lap log is served where there is one, read on the server's thread each
// time; without a journal there is no such page.
TEST(WebViewLaps, LapLogIsServedWhereThereIsOne) {
    QNetworkAccessManager network;
    const auto get = [&](BoardWebView& web) {
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/laps.csv").arg(web.Port())));
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        return std::make_tuple(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                               reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                               reply->readAll());
    };
    const auto listen = [](BoardWebView& web) {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const std::string port = std::to_string(probe.serverPort());
        probe.close();
        std::string error;
        EXPECT_TRUE(web.Listen(port, &error)) << error;
    };
    int asked = 0;
    BoardWebView withLog;
    withLog.SetLapsSource([&asked] {
        return "time,team,change,count,source\r\nx,1,-1," + std::to_string(9 - asked++) +
               ",button\r\n";
    });
    listen(withLog);
    auto [status, type, body] = get(withLog);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(type, "text/csv; charset=utf-8");
    EXPECT_EQ(body, "time,team,change,count,source\r\nx,1,-1,9,button\r\n");
    EXPECT_EQ(std::get<2>(get(withLog)), "time,team,change,count,source\r\nx,1,-1,8,button\r\n");

    BoardWebView without;
    listen(without);
    EXPECT_EQ(std::get<0>(get(without)), 404);
}

TEST(WebViewListen, BadAddressesAndBusyPorts) {
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    for (const std::string& where :
         {std::string("x"), std::string(""), std::string("70000"), std::string("999.1.1.1:80"),
          std::to_string(busy.serverPort())}) {
        BoardWebView web;
        std::string error;
        EXPECT_FALSE(web.Listen(where, &error)) << where;
        EXPECT_FALSE(error.empty()) << where;
    }
}

} // namespace
