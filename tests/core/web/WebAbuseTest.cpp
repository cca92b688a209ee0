// The web view under what a hostile or broken client does, through raw sockets:
// slow and idle connections, floods, pipelining, old HTTP, huge headers, churn
// and protocol violations. During each an honest request is answered, and the
// program's memory stays within a stated bound.
#include "BoardWebView.h"

#include "TestSockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Check> bool Eventually(Check check, int seconds = 30) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!check()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One client connection.
struct Conn {
    int fd = -1;
    explicit Conn(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            CloseSocket(fd);
            fd = -1;
        }
    }
    ~Conn() {
        if (fd >= 0)
            CloseSocket(fd);
    }
    Conn(const Conn&) = delete;
    bool Send(const std::string& data) const {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Everything that comes within `ms` of quiet, or until the server closes.
    std::string ReadFor(int ms, bool* closed = nullptr) const {
        std::string all;
        char buffer[65536];
        for (;;) {
            pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }
    // Reads until `count` responses of `status` have come or the server closes.
    int CountResponses(const std::string& status, int count, int seconds = 20) const {
        std::string all;
        char buffer[65536];
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        int seen = 0;
        while (Clock::now() < until) {
            pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            all.append(buffer, static_cast<std::size_t>(n));
            seen = 0;
            for (std::size_t at = all.find(status); at != std::string::npos;
                 at = all.find(status, at + 1))
                ++seen;
            if (seen >= count)
                break;
        }
        return seen;
    }
};

// A masked client frame, as RFC 6455 requires of clients (or unmasked, to see
// it refused).
std::string Frame(uint8_t opcode, const std::string& payload, bool masked = true) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    const uint8_t mask = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        f += static_cast<char>(mask | payload.size());
    } else {
        f += static_cast<char>(mask | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xFF);
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        f.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return f;
}

const char* const kUpgrade =
    "GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

struct WebAbuse : ::testing::Test {
    std::unique_ptr<BoardWebView> web;
    uint16_t port = 0;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(208 * 104, 0xFF000000u);

    void SetUp() override {
        // Both ends of every connection live in this process.
        RaiseOpenFileLimit();
        for (int attempt = 0; attempt < 20 && !web; ++attempt) {
            const int probe = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t length = sizeof a;
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
            CloseSocket(probe);
            auto candidate = std::make_unique<BoardWebView>();
            std::string error;
            if (candidate->Listen(std::to_string(ntohs(a.sin_port)), &error)) {
                web = std::move(candidate);
                port = ntohs(a.sin_port);
            }
        }
        ASSERT_TRUE(web);
        BoardState state{true, 4, 10, {9, 8, 7, 6, 0, 0}, {}};
        pixels[5] = 0xFFFF0000u;
        web->Publish(pixels.data(), nullptr, state);
    }

    // An honest client: one request on a new connection, answered in time.
    void ExpectHonestAnswer(const char* during, int seconds = 12) {
        const auto start = Clock::now();
        Conn honest(port);
        ASSERT_GE(honest.fd, 0) << during;
        ASSERT_TRUE(honest.Send("GET /state.json HTTP/1.1\r\nHost: x\r\n\r\n")) << during;
        EXPECT_EQ(honest.CountResponses("HTTP/1.1 200 OK", 1, seconds), 1) << during;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(seconds)) << during;
    }
};

// Slowloris: hundreds of connections that send a header a byte at a time. An
// honest request is answered at once, and each slow one is dropped when its
// header has not come within the header timeout.
TEST_F(WebAbuse, SlowHeadersNeitherLockOutNorStay) {
    std::vector<std::unique_ptr<Conn>> slow;
    for (int i = 0; i < 300; ++i) {
        slow.push_back(std::make_unique<Conn>(port));
        ASSERT_GE(slow.back()->fd, 0);
        slow.back()->Send("G");
    }
    ASSERT_TRUE(Eventually([&] { return web->Connections() >= 300; }));
    const auto start = Clock::now();
    for (int second = 0; second < 3; ++second) {
        for (auto& c : slow)
            c->Send("E");
        ExpectHonestAnswer("slow headers");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // Still sending, but never a whole header: gone after the timeout.
    EXPECT_TRUE(Eventually(
        [&] {
            for (auto& c : slow)
                c->Send("T");
            return web->Connections() == 0;
        },
        BoardWebView::HEADER_TIMEOUT_S + 20))
        << web->Connections() << " connections left";
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(BoardWebView::HEADER_TIMEOUT_S - 1));
}

// More idle connections than the server keeps: the one that has waited longest
// makes room, and an honest viewer is always served. Their memory is small.
TEST_F(WebAbuse, CrowdOfIdleConnectionsCostsLittle) {
    const long before = ResidentKb();
    std::vector<std::unique_ptr<Conn>> idle;
    for (int i = 0; i < BoardWebView::MAX_CONNECTIONS + 50; ++i) {
        idle.push_back(std::make_unique<Conn>(port));
        ASSERT_GE(idle.back()->fd, 0);
    }
    ASSERT_TRUE(Eventually([&] { return web->Connections() >= BoardWebView::MAX_CONNECTIONS; }));
    ExpectHonestAnswer("idle crowd", 5);
    EXPECT_LE(web->Connections(), BoardWebView::MAX_CONNECTIONS);
    // Bound: 16 MB for 560 connections with both their ends in this process.
    if (kResidentSizeIsTheProgramsOwn) {
        EXPECT_LT(ResidentKb() - before, 16 * 1024) << "kB more: " << ResidentKb() - before;
    }
}

// A client that floods pings and never reads: the answers it does not take
// stop the server reading from it (so it cannot send much), memory stays
// bounded, and it is dropped once it has been silent, as the server sees it,
// for the live idle timeout.
TEST_F(WebAbuse, PingFloodFromAClientThatNeverReads) {
    Conn flood(port);
    ASSERT_TRUE(flood.Send(kUpgrade));
    ASSERT_TRUE(Eventually([&] { return web->Clients() == 1; }));
    SetNonBlocking(flood.fd);
    const long before = ResidentKb();
    const std::string ping = Frame(0x9, std::string(125, 'p'));
    std::string burst;
    while (burst.size() < 64 * 1024)
        burst += ping;
    long long sent = 0;
    std::size_t at = 0; // where in the burst the stream of frames goes on
    const auto start = Clock::now();
    while (sent < 200ll * 1024 * 1024 && web->Clients() == 1 &&
           Clock::now() - start < std::chrono::seconds(60)) {
        const ssize_t n = send(flood.fd, burst.data() + at, burst.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            at = (at + static_cast<std::size_t>(n)) % burst.size();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::printf("ping flood: %lld bytes sent before the client was dropped\n", sent);
    ExpectHonestAnswer("ping flood");
    EXPECT_TRUE(Eventually([&] { return web->Clients() == 0; }, 60))
        << "the flooding client was never dropped";
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(BoardWebView::LIVE_IDLE_TIMEOUT_S / 2))
        << "dropped before the pings stopped being read: the flood was not taken as pings";
    if (kResidentSizeIsTheProgramsOwn) {
        EXPECT_LT(ResidentKb() - before, 64 * 1024)
            << "kB more after " << sent << " bytes of pings";
    }
}

TEST_F(WebAbuse, PipelinedRequestsAreAnsweredInOrder) {
    Conn c(port);
    std::string requests;
    for (int i = 0; i < 50; ++i)
        requests += i % 2 ? "GET /state.json HTTP/1.1\r\nHost: x\r\n\r\n"
                          : "HEAD /board.png HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(c.Send(requests));
    std::string all;
    ASSERT_TRUE(Eventually([&] {
        all += c.ReadFor(50);
        std::size_t n = 0;
        for (std::size_t at = all.find("HTTP/1.1 200"); at != std::string::npos;
             at = all.find("HTTP/1.1 200", at + 1))
            ++n;
        return n == 50;
    }));
    // In order: a HEAD answer (PNG type, no body) first, a state after it.
    const std::size_t png = all.find("image/png"), json = all.find("application/json");
    EXPECT_LT(png, json);
    EXPECT_EQ(all.find("\x89PNG"), std::string::npos) << "a HEAD answer had a body";
}

TEST_F(WebAbuse, OldHttpAndConnectionCloseAreHonoured) {
    for (const char* request :
         {"GET /state.json HTTP/1.0\r\n\r\n",
          "GET /state.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"}) {
        Conn c(port);
        ASSERT_TRUE(c.Send(request));
        bool closed = false;
        const std::string answer = c.ReadFor(5000, &closed);
        EXPECT_NE(answer.find(" 200 OK"), std::string::npos) << request;
        EXPECT_NE(answer.find("\"counts\":[9,8,7,6,0,0]"), std::string::npos) << request;
        EXPECT_TRUE(closed) << request;
    }
    // HTTP/1.0 with keep-alive asked for keeps the connection.
    Conn kept(port);
    ASSERT_TRUE(kept.Send("GET /state.json HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    bool closed = false;
    EXPECT_NE(kept.ReadFor(300, &closed).find(" 200 OK"), std::string::npos);
    EXPECT_FALSE(closed);
}

// Requests are limited one by one: a huge header is refused and its connection
// closed, while a browser may send many requests on one kept connection.
TEST_F(WebAbuse, HugeHeadersAreRefusedAndKeptConnectionsAreNotCapped) {
    {
        Conn c(port);
        c.Send("GET / HTTP/1.1\r\nHost: x\r\nX-Junk: " + std::string(1 << 20, 'j') + "\r\n\r\n");
        bool closed = false;
        const std::string answer = c.ReadFor(5000, &closed);
        EXPECT_NE(answer.find("431"), std::string::npos);
        EXPECT_TRUE(closed);
    }
    ExpectHonestAnswer("after a huge header");
    Conn browser(port);
    const std::string request =
        "GET /state.json HTTP/1.1\r\nHost: x\r\nUser-Agent: " + std::string(400, 'u') + "\r\n\r\n";
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(browser.Send(request)) << i;
        ASSERT_EQ(browser.CountResponses("HTTP/1.1 200 OK", 1, 10), 1) << "request " << i;
    }
}

TEST_F(WebAbuse, ConnectionChurnLeavesNothingBehind) {
    for (int i = 0; i < 2000; ++i) {
        Conn c(port);
        if (i % 3 == 0)
            c.Send("GET / HTTP/1.1\r\n");
        if (i % 3 == 1)
            c.Send(kUpgrade);
    }
    // The churn is over: the server works as before, however long a loaded
    // machine (Wine on two busy cores) took to get through 2000 connections.
    ExpectHonestAnswer("after churn", 60);
    EXPECT_TRUE(Eventually([&] { return web->Connections() == 0 && web->Clients() == 0; }))
        << web->Connections() << " connections, " << web->Clients() << " live";
}

// Frames a client sends unmasked break RFC 6455: the client is dropped. So is one
// that sends a message larger than a listener ever needs.
TEST_F(WebAbuse, ProtocolViolationsDropTheLiveClient) {
    for (const std::string& frame :
         {Frame(0x1, "hello", false), Frame(0x2, std::string(4000, 'x'))}) {
        Conn c(port);
        ASSERT_TRUE(c.Send(kUpgrade));
        ASSERT_TRUE(Eventually([&] { return web->Clients() == 1; }));
        ASSERT_NE(c.ReadFor(300).find("101 Switching Protocols"), std::string::npos);
        c.Send(frame);
        EXPECT_TRUE(Eventually([&] { return web->Clients() == 0; }, 20));
    }
    ExpectHonestAnswer("after protocol violations");
}

TEST_F(WebAbuse, UpgradeOnlyOnTheLiveChannel) {
    Conn c(port);
    std::string request = kUpgrade;
    request.replace(request.find("/live"), 5, "/state.json");
    ASSERT_TRUE(c.Send(request));
    bool closed = false;
    const std::string answer = c.ReadFor(5000, &closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer.substr(0, 40);
    EXPECT_EQ(answer.find("101"), std::string::npos);
    EXPECT_TRUE(closed);
}

} // namespace
