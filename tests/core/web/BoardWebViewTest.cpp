// The web view through real sockets: each endpoint's status, type and bytes, the
// live channel, and the limits (clients, stalled clients, no work without
// clients). Its clients are Boost.Beast's, PNGs are read back with stb_image.
#include "BoardWebView.h"
#include "TestSockets.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Pixels = std::vector<uint32_t>; // 208 x 104, 0xAARRGGBB

bool Eventually(const std::function<bool()>& check, int ms = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!check()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Pixels Picture(uint32_t seed) {
    Pixels pixels(208 * 104);
    std::mt19937 random(seed);
    for (uint32_t& p : pixels)
        p = random() | 0xFF000000u;
    return pixels;
}

// A PNG's pixels as 0xAARRGGBB; empty when it is no PNG of the board's size.
Pixels Decoded(const std::string& png) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &width, &height, &channels, 4);
    Pixels pixels;
    if (rgba && width == 208 && height == 104) {
        pixels.resize(208 * 104);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const stbi_uc* p = rgba + i * 4;
            pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    stbi_image_free(rgba);
    return pixels;
}

uint16_t FreePort() {
    net::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

struct Reply {
    int status = 0;
    std::string type, cache, body;
    std::string length; // Content-Length
    std::string note;   // X-Zentrel-Run-Note
};

Reply Request(uint16_t port, const std::string& target, http::verb verb = http::verb::get) {
    Reply reply;
    try {
        net::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        http::request<http::empty_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.keep_alive(false);
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.skip(verb == http::verb::head);
        http::read(socket, buffer, parser);
        const auto& response = parser.get();
        reply.status = response.result_int();
        reply.type = std::string(response[http::field::content_type]);
        reply.cache = std::string(response[http::field::cache_control]);
        reply.length = std::string(response[http::field::content_length]);
        reply.note = std::string(response["X-Zentrel-Run-Note"]);
        reply.body = response.body();
    } catch (const std::exception& e) {
        ADD_FAILURE() << target << ": " << e.what();
    }
    return reply;
}

// A client of /live on a thread of its own, keeping what comes.
class LiveClient {
public:
    enum State { Connecting, Connected, Closed };

    LiveClient(uint16_t port, const std::string& target) {
        m_ws.next_layer().async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [this, target](auto ec) {
                if (ec)
                    return Close();
                m_ws.async_handshake("127.0.0.1", target, [this](auto ec2) {
                    if (ec2)
                        return Close();
                    m_state = Connected;
                    Read();
                });
            });
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~LiveClient() {
        m_io.stop();
        m_thread.join();
    }
    LiveClient(const LiveClient&) = delete;
    LiveClient& operator=(const LiveClient&) = delete;

    State Now() const { return m_state; }
    std::vector<std::string> Pictures() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures;
    }
    std::vector<std::string> States() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    // The client's thread does `work` (and nothing else meanwhile).
    void Busy(std::chrono::milliseconds time) {
        net::post(m_io, [time] { std::this_thread::sleep_for(time); });
    }

private:
    void Close() { m_state = Closed; }
    void Read() {
        m_ws.async_read(m_buffer, [this](beast::error_code ec, size_t) {
            if (ec)
                return Close();
            std::string message = beast::buffers_to_string(m_buffer.data());
            m_buffer.consume(m_buffer.size());
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                (m_ws.got_text() ? m_states : m_pictures).push_back(std::move(message));
            }
            Read();
        });
    }

    net::io_context m_io;
    websocket::stream<tcp::socket> m_ws{m_io};
    beast::flat_buffer m_buffer;
    std::atomic<State> m_state{Connecting};
    std::mutex m_mutex;
    std::vector<std::string> m_pictures, m_states;
    std::thread m_thread;
};

// A raw connection with a small receive buffer, for clients that stop reading.
struct RawClient {
    decltype(socket(AF_INET, SOCK_STREAM, 0)) s;
    bool connected;
};
RawClient SlowReader(uint16_t port) {
    const auto s = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return {s, connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0};
}

struct WebView : ::testing::Test {
    Pixels picture = Picture(1);
    BoardState state{true, 4, 10, {9, 8, 7, 6, 0, 0}, {}};
    std::unique_ptr<BoardWebView> web;
    uint16_t port = 0;

    void SetUp() override {
        web = std::make_unique<BoardWebView>();
        std::string error;
        ASSERT_TRUE(web->Listen(std::to_string(FreePort()), &error)) << error;
        port = web->Port();
        Publish();
    }
    // What the program hands over after each change.
    void Publish() { web->Publish(picture.data(), nullptr, state); }
    Reply Get(const std::string& target, http::verb verb = http::verb::get) {
        return Request(port, target, verb);
    }
    std::unique_ptr<LiveClient> Live(const std::string& target = "/live") {
        return std::make_unique<LiveClient>(port, target);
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
    EXPECT_EQ(Decoded(clear.body), picture);

    // The run and the cells' colours (0x00BBGGRR) as a station's page shows them.
    state.runStartMs = 1767225600123;
    state.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x4080C0, 0, 0xFFFFFF};
    Publish();
    const Reply json = Get("/state.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.type, "application/json");
    EXPECT_EQ(json.cache, "no-store");
    EXPECT_EQ(json.body, "{\"running\":true,\"teams\":4,\"loops\":10,\"counts\":[9,8,7,6,0,0],"
                         "\"run\":1767225600123,\"colours\":[\"#FF0000\",\"#00FF00\",\"#0000FF\","
                         "\"#C08040\",\"#000000\",\"#FFFFFF\"]}");

    state.counts[2] = 6; // after a lap
    Publish();
    EXPECT_TRUE(Eventually(
        [&] { return Get("/state.json").body.find("[9,8,6,6,0,0]") != std::string::npos; }));

    const Reply page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.type.rfind("text/html", 0), 0u) << page.type;
    EXPECT_NE(page.body.find("/live"), std::string::npos);

    for (const char* path : {"/config.ini", "/../etc/passwd", "/board.png/x", "/index.html"})
        EXPECT_EQ(Get(path).status, 404) << path;
    EXPECT_EQ(Get("/state.json", http::verb::post).status, 405);
    EXPECT_EQ(Get("/live").status, 400); // only as a WebSocket

    // HEAD: the header a GET gets, the length its body would have, no body.
    const Reply head = Get("/board.png", http::verb::head);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.length, std::to_string(png.body.size()));
    EXPECT_TRUE(head.body.empty());
}

// The run's results come with the state, on /state.json and on /live, and
// /results is the page that shows them.
TEST_F(WebView, ResultsComeWithTheState) {
    state.results = "[{\"team\":2,\"place\":1,\"laps\":10,\"last\":61000,\"best\":60000,"
                    "\"average\":60500,\"total\":605000}]";
    Publish();
    const std::string expected = ",\"results\":" + state.results + "}";
    EXPECT_TRUE(Eventually([&] {
        const std::string body = Get("/state.json").body;
        return body.size() > expected.size() &&
               body.compare(body.size() - expected.size(), expected.size(), expected) == 0;
    }));
    auto live = Live();
    ASSERT_TRUE(Eventually([&] { return !live->States().empty(); }));
    EXPECT_NE(live->States().back().find(expected), std::string::npos);
    const Reply page = Get("/results");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.type.rfind("text/html", 0), 0u) << page.type;
    EXPECT_NE(page.body.find("/live"), std::string::npos);
    EXPECT_NE(page.body.find("r.place"), std::string::npos);
}

// The overlay keeps its alpha, byte for byte, on both ways to get it.
TEST_F(WebView, OverlayKeepsItsAlpha) {
    Pixels overlay = Picture(7);
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 208; ++x) {
            uint32_t& p = overlay[y * 208 + x];
            p = (p & 0xFFFFFF) | (uint32_t((x + y) % 256) << 24);
        }
    web->Publish(picture.data(), overlay.data(), state);
    EXPECT_TRUE(
        Eventually([&] { return Decoded(Get("/board.png?transparent=1").body) == overlay; }));
    EXPECT_EQ(Decoded(Get("/board.png").body), picture);
    auto live = Live("/live?transparent=1");
    ASSERT_TRUE(Eventually([&] { return !live->Pictures().empty(); }));
    EXPECT_EQ(Decoded(live->Pictures()[0]), overlay);
}

// The program hands over the picture alone: the overlay is made from it, with
// the published team count, only when somebody asks for it, once per picture.
TEST_F(WebView, OverlayIsMadeOnlyWhenAskedFor) {
    std::atomic<int> made{0};
    std::atomic<int> teamsSeen{0};
    BoardWebView maker;
    maker.SetOverlayMaker([&](const uint32_t* pixels, const BoardState& shown, uint32_t* overlay) {
        ++made;
        teamsSeen = shown.teams;
        for (int i = 0; i < 208 * 104; ++i)
            overlay[i] = (pixels[i] & 0xFFFFFF) | 0x80000000u;
    });
    std::string error;
    ASSERT_TRUE(maker.Listen(std::to_string(FreePort()), &error)) << error;
    for (int i = 0; i < 5; ++i)
        maker.Publish(picture.data(), nullptr, state);
    EXPECT_EQ(Decoded(Request(maker.Port(), "/board.png").body), picture);
    EXPECT_EQ(made, 0) << "an overlay nobody asked for was made";
    Pixels expected = picture;
    for (uint32_t& p : expected)
        p = (p & 0xFFFFFF) | 0x80000000u;
    EXPECT_EQ(Decoded(Request(maker.Port(), "/board.png?transparent=1").body), expected);
    EXPECT_EQ(Decoded(Request(maker.Port(), "/board.png?transparent=1").body), expected);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(teamsSeen, 4);
}

TEST_F(WebView, LiveChannelSendsEachChangeOnce) {
    auto client = Live();
    ASSERT_TRUE(
        Eventually([&] { return client->Pictures().size() == 1 && client->States().size() == 1; }));
    EXPECT_EQ(Decoded(client->Pictures()[0]), picture);

    picture = Picture(2);
    state.counts[0] = 8;
    Publish();
    ASSERT_TRUE(
        Eventually([&] { return client->Pictures().size() == 2 && client->States().size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client->Pictures().size(), 2u);
    EXPECT_EQ(Decoded(client->Pictures()[1]), picture);
    EXPECT_NE(client->States()[1].find("[8,8,7,6,0,0]"), std::string::npos) << client->States()[1];

    // Only the teams and laps changed (the settings): the state goes out again.
    state.loops = 9;
    Publish();
    ASSERT_TRUE(Eventually([&] { return client->States().size() == 3; }));
    EXPECT_NE(client->States()[2].find("\"loops\":9"), std::string::npos) << client->States()[2];

    auto elsewhere = Live("/other");
    EXPECT_TRUE(Eventually([&] { return elsewhere->Now() == LiveClient::Closed; }));
    EXPECT_EQ(web->Clients(), 1);
}

TEST_F(WebView, ClientsAreBounded) {
    std::vector<std::unique_ptr<LiveClient>> clients;
    for (int i = 0; i < BoardWebView::MAX_CLIENTS + 3; ++i)
        clients.push_back(Live());
    int connected = 0, refused = 0;
    const auto settled = [&] {
        connected = refused = 0;
        for (const auto& c : clients) {
            connected += c->Now() == LiveClient::Connected;
            refused += c->Now() == LiveClient::Closed;
        }
        return connected + refused == static_cast<int>(clients.size());
    };
    EXPECT_TRUE(Eventually(settled, 10000)) << connected << " connected, " << refused << " refused";
    EXPECT_EQ(web->Clients(), BoardWebView::MAX_CLIENTS);
    EXPECT_EQ(connected, BoardWebView::MAX_CLIENTS);
    EXPECT_EQ(refused, 3);
    // Connections that have gone free their places: many more come and go.
    clients.clear();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < BoardWebView::MAX_CLIENTS; ++i)
            clients.push_back(Live());
        ASSERT_TRUE(Eventually([&] { return web->Clients() == BoardWebView::MAX_CLIENTS; }))
            << "round " << round;
        clients.clear();
        ASSERT_TRUE(Eventually([&] { return web->Clients() == 0; })) << "round " << round;
    }
}

// A client that stops reading is dropped once its queue is full; a reading
// client goes on and ends on the last picture.
TEST_F(WebView, StalledClientIsDroppedAndOthersGoOn) {
    const auto stalled = SlowReader(port);
    ASSERT_TRUE(stalled.connected);
    const std::string upgrade =
        "GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(send(stalled.s, upgrade.data(), static_cast<int>(upgrade.size()), MSG_NOSIGNAL),
              static_cast<int>(upgrade.size()));
    ASSERT_TRUE(Eventually([&] { return web->Clients() == 1; }));
    auto reader = Live();
    ASSERT_TRUE(Eventually([&] { return web->Clients() == 2 && !reader->Pictures().empty(); }));

    // Random pixels make large PNGs: the stalled client's buffers fill soon,
    // after which it takes nothing more and is dropped MAX_STALL_MS later.
    const auto until = Clock::now() + std::chrono::milliseconds(BoardWebView::MAX_STALL_MS + 20000);
    for (uint32_t seed = 10; web->Clients() == 2 && Clock::now() < until; ++seed) {
        picture = Picture(seed);
        Publish();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(web->Clients(), 1) << "the stalled client was never dropped";
    EXPECT_EQ(reader->Now(), LiveClient::Connected) << "the reading client was dropped";
    // Changes that come faster than they are sent go out as one: the reader
    // ends on the last picture.
    EXPECT_TRUE(Eventually(
        [&] {
            const auto pictures = reader->Pictures();
            return !pictures.empty() && Decoded(pictures.back()) == picture;
        },
        10000))
        << "the reading client did not get the last picture";
    CloseSocket(stalled.s);
}

// A client that falls behind for a while (here: its thread is busy for a second
// and a half while large pictures keep coming) is not dropped: it skips the
// changes it could not take and ends on the newest.
TEST_F(WebView, ClientThatFallsBehindSkipsToTheNewest) {
    auto slow = Live();
    const auto newest = [&] {
        const auto pictures = slow->Pictures();
        return slow->Now() == LiveClient::Connected && !pictures.empty() &&
               Decoded(pictures.back()) == picture;
    };
    ASSERT_TRUE(Eventually(newest));
    slow->Busy(std::chrono::milliseconds(1500));
    const auto until = Clock::now() + std::chrono::seconds(1);
    for (uint32_t seed = 100; Clock::now() < until; ++seed) {
        picture = Picture(seed); // random pixels: large PNGs, they fill every buffer
        Publish();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Eventually(newest, 10000))
        << "the client that fell behind was dropped or did not get the newest picture";
    EXPECT_EQ(web->Clients(), 1);
}

// A lap log given piece by piece.
class Pieces : public BoardWebView::LapPieces {
public:
    explicit Pieces(std::vector<std::string> pieces, std::string note = "")
        : m_pieces(std::move(pieces)), m_note(std::move(note)) {}
    bool Next(std::string* piece) override {
        if (m_next == m_pieces.size())
            return false;
        *piece = m_pieces[m_next++];
        return true;
    }
    std::string Note() const override { return m_note; }

private:
    std::vector<std::string> m_pieces;
    std::string m_note;
    size_t m_next = 0;
};

void ListenOnAFreePort(BoardWebView& web) {
    std::string error;
    ASSERT_TRUE(web.Listen(std::to_string(FreePort()), &error)) << error;
}

// The lap log is served where there is one, a reader of its own for each
// download; without a journal there is no such page, and a journal that can't
// be read just now says so.
TEST(WebViewLaps, LapLogIsServedWhereThereIsOne) {
    int asked = 0;
    BoardWebView withLog;
    withLog.SetLapsSource([&asked]() -> std::unique_ptr<BoardWebView::LapPieces> {
        if (asked == 2)
            return nullptr;
        return std::make_unique<Pieces>(
            std::vector<std::string>{"time,team,change,count,source\r\n",
                                     "x,1,-1," + std::to_string(9 - asked++), ",button\r\n"});
    });
    ListenOnAFreePort(withLog);
    const Reply first = Request(withLog.Port(), "/laps.csv");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.type, "text/csv; charset=utf-8");
    EXPECT_EQ(first.body, "time,team,change,count,source\r\nx,1,-1,9,button\r\n");
    EXPECT_EQ(first.note, "") << "a whole run has no note";
    EXPECT_EQ(Request(withLog.Port(), "/laps.csv").body,
              "time,team,change,count,source\r\nx,1,-1,8,button\r\n");
    EXPECT_EQ(Request(withLog.Port(), "/laps.csv").status, 503);

    BoardWebView without;
    ListenOnAFreePort(without);
    EXPECT_EQ(Request(without.Port(), "/laps.csv").status, 404);

    // A run the journal failed in is named so, in a header: the CSV stays CSV.
    BoardWebView failed;
    failed.SetLapsSource([]() -> std::unique_ptr<BoardWebView::LapPieces> {
        return std::make_unique<Pieces>(
            std::vector<std::string>{"time,team,change,count,source\r\n"},
            "run 3 could not be journaled whole");
    });
    ListenOnAFreePort(failed);
    const Reply named = Request(failed.Port(), "/laps.csv");
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(named.note, "run 3 could not be journaled whole");
    EXPECT_EQ(named.body, "time,team,change,count,source\r\n");
}

// Downloads of a long lap log go piece by piece as their clients take them:
// at most MAX_LAP_DOWNLOADS at once (others are told when to come back), each
// holding one piece, and the board is served meanwhile.
TEST(WebViewLaps, DownloadsAreBoundedAndNeverHoldUpTheBoard) {
    std::atomic<int> readers{0};
    BoardWebView web;
    const std::string row = "2025-12-15T12:00:00.123Z,1,-1,9,\"gpi udp:7400/lane1\"\r\n";
    std::string piece;
    while (piece.size() < 16 * 1024)
        piece += row;
    web.SetLapsSource([&]() -> std::unique_ptr<BoardWebView::LapPieces> {
        ++readers;
        // 100,000 rows and more: far more than a client's socket takes.
        return std::make_unique<Pieces>(std::vector<std::string>(400, piece));
    });
    ListenOnAFreePort(web);
    const BoardState state{true, 2, 10, {9, 8, 0, 0, 0, 0}, {}};
    const Pixels picture = Picture(3);
    web.Publish(picture.data(), nullptr, state);

    // Clients that ask and then read no more than the status line.
    std::vector<decltype(socket(AF_INET, SOCK_STREAM, 0))> stalled;
    std::vector<std::string> statuses;
    for (int i = 0; i < BoardWebView::MAX_LAP_DOWNLOADS + 2; ++i) {
        const auto reader = SlowReader(web.Port());
        ASSERT_TRUE(reader.connected);
        const auto s = reader.s;
        const std::string get = "GET /laps.csv HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(send(s, get.data(), static_cast<int>(get.size()), MSG_NOSIGNAL),
                  static_cast<int>(get.size()));
        char status[13] = "";
        ASSERT_EQ(recv(s, status, 12, MSG_WAITALL), 12);
        statuses.push_back(std::string(status, 12));
        stalled.push_back(s);
    }
    for (int i = 0; i < static_cast<int>(statuses.size()); ++i)
        EXPECT_EQ(statuses[i],
                  i < BoardWebView::MAX_LAP_DOWNLOADS ? "HTTP/1.1 200" : "HTTP/1.1 503")
            << i;
    EXPECT_EQ(readers, BoardWebView::MAX_LAP_DOWNLOADS);

    // The board's own answers come while every download waits for its client.
    const auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    std::thread([answered, port = web.Port()] {
        answered->set_value(Request(port, "/state.json"));
    }).detach();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "/state.json waited behind the lap log's downloads";
    EXPECT_EQ(reply.get().body, BoardWebView::StateAsJson(state));

    // A download that is read to the end is whole.
    for (const auto s : stalled)
        CloseSocket(s);
    ASSERT_TRUE(Eventually([&] { return Request(web.Port(), "/laps.csv").status == 200; }, 20000));
    const Reply whole = Request(web.Port(), "/laps.csv");
    EXPECT_EQ(whole.body.size(), piece.size() * 400);
}

TEST(WebViewListen, BadAddressesAndBusyPorts) {
    net::io_context io;
    tcp::acceptor busy(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    for (const std::string& where :
         {std::string("x"), std::string(""), std::string("70000"), std::string("999.1.1.1:80"),
          std::to_string(busy.local_endpoint().port())}) {
        BoardWebView web;
        std::string error;
        EXPECT_FALSE(web.Listen(where, &error)) << where;
        EXPECT_FALSE(error.empty()) << where;
    }
}

} // namespace
