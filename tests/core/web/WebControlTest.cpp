// The web view's remote control through real sockets: who gets in (the
// secret, POST only), what reaches the program, how its answer comes back, and
// how a client guessing the secret is slowed without slowing anybody else.
#include "BoardWebView.h"
#include "ControlGate.h"
#include "TestSockets.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::string kSecret = "correct-horse-battery-staple";

struct Call {
    int status = 0;
    std::string body, allow, challenge;
    double ms = 0;
};

// One request on a connection of its own, from `from` (an address of this
// machine's loopback); status 0 when no answer came.
Call Send(uint16_t port, http::verb verb, const std::string& target,
          const std::string& authorization, const char* from = "127.0.0.1") {
    Call call;
    const Clock::time_point t0 = Clock::now();
    try {
        net::io_context io;
        tcp::socket socket(io);
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(net::ip::make_address(from), 0));
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        http::request<http::empty_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        if (!authorization.empty())
            request.set(http::field::authorization, authorization);
        request.keep_alive(false);
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        call.status = response.result_int();
        call.body = response.body();
        call.allow = std::string(response[http::field::allow]);
        call.challenge = std::string(response[http::field::www_authenticate]);
    } catch (const std::exception&) {
    }
    call.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return call;
}

Call Post(uint16_t port, const std::string& target, const std::string& authorization,
          const char* from = "127.0.0.1") {
    return Send(port, http::verb::post, target, authorization, from);
}

// A program that takes every request and answers it at once from the server's
// own call (as the session does from its thread), or refuses all.
struct ControlledWebView : ::testing::Test {
    BoardWebView web;
    std::mutex mutex;
    std::vector<BoardWebView::ControlRequest> taken;
    bool refuse = false;

    void Listen(bool control = true) {
        if (control)
            web.SetControl(kSecret, [this](const BoardWebView::ControlRequest& r) {
                std::lock_guard<std::mutex> lock(mutex);
                if (refuse)
                    return false;
                taken.push_back(r);
                // Answered from another thread, as the window's thread would.
                std::thread([this, id = r.id, command = r.command] {
                    web.AnswerControl(id, 200, "{\"done\":\"" + command + "\"}");
                }).detach();
                return true;
            });
        std::string error;
        ASSERT_TRUE(
            web.Listen("127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)), &error))
            << error;
    }
    std::vector<BoardWebView::ControlRequest> Taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return taken;
    }
};

TEST_F(ControlledWebView, OnlyThePostWithTheSecretReachesTheProgram) {
    Listen();
    const uint16_t port = web.Port();
    const std::string bearer = "Bearer " + kSecret;
    struct Case {
        const char* what;
        http::verb verb;
        std::string target, authorization;
        int status;
    };
    const Case refused[] = {
        {"no header", http::verb::post, "/api/start", "", 401},
        {"a wrong secret", http::verb::post, "/api/start", "Bearer wrong-secret-wrong-secret", 401},
        {"the secret's first part", http::verb::post, "/api/start", "Bearer correct-horse", 401},
        {"the secret and more", http::verb::post, "/api/start", bearer + "x", 401},
        {"another scheme", http::verb::post, "/api/start", "Basic " + kSecret, 401},
        {"a GET", http::verb::get, "/api/lap?team=1", bearer, 405},
        {"a HEAD", http::verb::head, "/api/start", bearer, 405},
        {"no team", http::verb::post, "/api/lap", bearer, 400},
        {"team 0", http::verb::post, "/api/lap?team=0", bearer, 400},
        {"team 7", http::verb::post, "/api/giveback?team=7", bearer, 400},
        {"team 1x", http::verb::post, "/api/lap?team=1x", bearer, 400},
        {"an unknown command", http::verb::post, "/api/reset", bearer, 404},
    };
    for (const Case& c : refused) {
        const Call call = Send(port, c.verb, c.target, c.authorization);
        EXPECT_EQ(call.status, c.status) << c.what;
        if (c.status == 401) {
            EXPECT_EQ(call.challenge, "Bearer") << c.what;
        }
        if (c.status == 405) {
            EXPECT_EQ(call.allow, "POST") << c.what;
        }
    }
    EXPECT_TRUE(Taken().empty());

    const Call start = Post(port, "/api/start", bearer);
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(start.body, "{\"done\":\"start\"}");
    EXPECT_EQ(Post(port, "/api/lap?x=1&team=3", "bearer  " + kSecret + " ").status, 200);
    EXPECT_EQ(Post(port, "/api/giveback?team=6", bearer).status, 200);
    const std::vector<BoardWebView::ControlRequest> taken = Taken();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].command, "start");
    EXPECT_EQ(taken[0].team, 0);
    EXPECT_EQ(taken[0].client, "127.0.0.1");
    EXPECT_EQ(taken[1].command, "lap");
    EXPECT_EQ(taken[1].team, 3);
    EXPECT_EQ(taken[2].command, "giveback");
    EXPECT_EQ(taken[2].team, 6);
    EXPECT_NE(taken[0].id, taken[1].id);
    // The board's own endpoints are as they were.
    EXPECT_EQ(Send(port, http::verb::get, "/state.json", "").status, 200);
}

TEST_F(ControlledWebView, WithoutControlThereIsNoApi) {
    Listen(false);
    EXPECT_EQ(Post(web.Port(), "/api/start", "Bearer " + kSecret).status, 404);
    EXPECT_EQ(Send(web.Port(), http::verb::get, "/api/start", "").status, 404);
}

TEST_F(ControlledWebView, ARequestTheProgramCantTakeIsRefusedForNow) {
    Listen();
    refuse = true;
    EXPECT_EQ(Post(web.Port(), "/api/start", "Bearer " + kSecret).status, 503);
    refuse = false;
    EXPECT_EQ(Post(web.Port(), "/api/start", "Bearer " + kSecret).status, 200);
}

// Each failure of a client is answered later than the one before (up to the
// most), while another client with the secret is answered at once, and the
// right secret from the failing client is not held up either.
TEST_F(ControlledWebView, GuessingIsSlowedForTheGuesserAlone) {
    Listen();
    const uint16_t port = web.Port();
    std::vector<double> delays;
    for (int i = 0; i < 4; ++i)
        delays.push_back(Post(port, "/api/start", "Bearer guess-" + std::to_string(i)).ms);
    // 100, 200, 400, 800 ms at least; a loaded machine only adds to them.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(delays[i], BoardWebView::FAILURE_DELAY_MS * (1 << i) - 1) << "failure " << i;

    // A crowd of wrong guesses from one client, all waiting for their 401.
    std::vector<std::future<Call>> crowd;
    for (int i = 0; i < 50; ++i)
        crowd.push_back(std::async(std::launch::async, [port, i] {
            return Post(port, "/api/lap?team=1", "Bearer x" + std::to_string(i));
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Another client is not held up by them.
    Call other;
    bool otherAddress = true;
    try {
        net::io_context io;
        tcp::socket probe(io);
        probe.open(tcp::v4());
        probe.bind(tcp::endpoint(net::ip::make_address("127.0.0.2"), 0));
    } catch (const std::exception&) {
        otherAddress = false; // no second loopback address here
    }
    if (otherAddress) {
        other = Post(port, "/api/start", "Bearer " + kSecret, "127.0.0.2");
        EXPECT_EQ(other.status, 200);
        EXPECT_LT(other.ms, BoardWebView::MAX_FAILURE_DELAY_MS);
    }
    int unauthorised = 0;
    for (auto& f : crowd)
        unauthorised += f.get().status == 401;
    EXPECT_EQ(unauthorised, 50);
    // Guesses took nothing: only the right requests reached the program.
    EXPECT_EQ(Taken().size(), otherAddress ? 1u : 0u);
}

TEST(SameSecret, ComparesWholeSecrets) {
    EXPECT_TRUE(BoardWebView::SameSecret(kSecret, kSecret));
    EXPECT_FALSE(BoardWebView::SameSecret(kSecret + "x", kSecret));
    EXPECT_FALSE(BoardWebView::SameSecret(kSecret.substr(0, 10), kSecret));
    EXPECT_FALSE(BoardWebView::SameSecret("", kSecret));
    EXPECT_FALSE(BoardWebView::SameSecret("", "")); // no secret: nobody gets in
    std::string flipped = kSecret;
    flipped.back() ^= 1;
    EXPECT_FALSE(BoardWebView::SameSecret(flipped, kSecret));
}

// The gate on its own, on a clock of the test's: which headers pass, and how
// long a client's refusals wait as its failures pile up and are forgotten.
TEST(ControlGate, PassesTheSecretAloneAndSlowsEachGuesserByItsOwnFailures) {
    ControlGate gate;
    gate.SetSecret(kSecret);
    const ControlGate::Clock::time_point t0{};
    const struct {
        std::string header;
        bool passes;
    } headers[] = {
        {"Bearer " + kSecret, true},
        {"bearer \t" + kSecret + "  ", true},
        {"BEARER " + kSecret, true},
        {"", false},
        {kSecret, false},
        {"Basic " + kSecret, false},
        {"Bearer" + kSecret, false},
        {"Bearer " + kSecret + "x", false},
        {"Bearer ", false},
    };
    for (const auto& h : headers)
        EXPECT_EQ(gate.Check("10.0.0.9", h.header, t0).passes, h.passes) << h.header;

    using std::chrono::milliseconds;
    using std::chrono::seconds;
    ControlGate guessed;
    guessed.SetSecret(kSecret);
    std::vector<long long> delays;
    for (int i = 0; i < 8; ++i)
        delays.push_back(guessed.Check("10.0.0.1", "Bearer guess", t0 + seconds(i)).delay.count());
    EXPECT_EQ(delays, (std::vector<long long>{100, 200, 400, 800, 1600, 3000, 3000, 3000}));
    // Another client starts at the first delay; the desk with the secret passes.
    EXPECT_EQ(guessed.Check("10.0.0.2", "Bearer guess", t0 + seconds(8)).delay, milliseconds(100));
    EXPECT_TRUE(guessed.Check("10.0.0.3", "Bearer " + kSecret, t0 + seconds(8)).passes);
    // A success from a guessing address (a desk behind the same NAT) passes,
    // and the guesses after it wait as long as before.
    EXPECT_EQ(guessed.Check("10.0.0.2", "Bearer guess", t0 + seconds(8)).delay, milliseconds(200));
    EXPECT_TRUE(guessed.Check("10.0.0.2", "Bearer " + kSecret, t0 + seconds(8)).passes);
    EXPECT_EQ(guessed.Check("10.0.0.2", "Bearer guess", t0 + seconds(8)).delay, milliseconds(400));
    // A client quiet for longer than the memory starts again.
    const auto later = t0 + seconds(8 + ControlGate::FAILURE_MEMORY_S + 1);
    EXPECT_EQ(guessed.Check("10.0.0.1", "Bearer guess", later).delay, milliseconds(100));
    // No secret set: nothing passes.
    ControlGate closed;
    EXPECT_FALSE(closed.Check("10.0.0.1", "Bearer ", t0).passes);
    EXPECT_FALSE(closed.Check("10.0.0.1", "Bearer x", t0).passes);
}

// A station's secret passes as that station's; control='s as the operator's.
TEST(ControlGate, SaysWhoseSecretPassed) {
    ControlGate gate;
    gate.SetSecret(kSecret);
    gate.SetStationSecrets({{2, "north-marshal-0123456789"}, {5, "south-marshal-0123456789"}});
    const ControlGate::Clock::time_point t0{};
    const auto whose = [&](const std::string& token) {
        const ControlGate::Verdict v = gate.Check("10.0.0.4", "Bearer " + token, t0);
        return v.passes ? v.station : -1;
    };
    EXPECT_EQ(whose(kSecret), 0);
    EXPECT_EQ(whose("north-marshal-0123456789"), 2);
    EXPECT_EQ(whose("south-marshal-0123456789"), 5);
    EXPECT_EQ(whose("north-marshal-012345678"), -1);
    ControlGate stationsOnly; // no control= secret: nothing passes as the operator
    stationsOnly.SetStationSecrets({{1, "north-marshal-0123456789"}});
    EXPECT_FALSE(stationsOnly.Check("10.0.0.4", "Bearer ", t0).passes);
    EXPECT_EQ(stationsOnly.Check("10.0.0.4", "Bearer north-marshal-0123456789", t0).station, 1);
}

// A flood of addresses is remembered up to a bound, the oldest going first.
TEST(ControlGate, RemembersABoundedNumberOfFailingClients) {
    ControlGate gate;
    gate.SetSecret(kSecret);
    const ControlGate::Clock::time_point t0{};
    gate.Check("first", "Bearer x", t0);
    gate.Check("first", "Bearer x", t0); // its second failure: 200 ms next time
    for (size_t i = 0; i < ControlGate::MAX_FAILING_CLIENTS; ++i)
        gate.Check("flood-" + std::to_string(i), "Bearer x", t0 + std::chrono::milliseconds(1));
    // "first" was the oldest and made room: it starts again.
    EXPECT_EQ(gate.Check("first", "Bearer x", t0 + std::chrono::milliseconds(2)).delay,
              std::chrono::milliseconds(100));
}

TEST(ControlGate, TeamOfTheQuery) {
    const struct {
        const char* target;
        int team;
    } cases[] = {{"/api/lap?team=1", 1}, {"/api/lap?team=6", 6},     {"/api/lap?team=7", 0},
                 {"/api/lap?team=0", 0}, {"/api/lap?x=1&team=3", 3}, {"/api/lap?team=33", 0},
                 {"/api/lap", 0},        {"/api/lap?team=", 0},      {"/api/lap?team=a", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TeamOfQuery(c.target), c.team) << c.target;
}

// /lines: each team's input as published, and a line marked quiet once it has
// been silent for ten minutes of a run after taking laps in earlier runs.
TEST(Lines, PageAndStateOfEachInput) {
    BoardState state;
    state.running = true;
    state.teams = 2;
    state.runStartMs = 1'000'000;
    state.lines[0] = {"udp:7400/lane1", "open", 1'060'000, "gpi udp:7400/lane1", 1'060'000, true};
    state.lines[1] = {
        "serial:/dev/ttyUSB0:CTS", "can't be opened: no such \"device\"", 0, "", 0, false};
    const struct {
        const char* what;
        bool running;
        bool earlier;
        int64_t lastLine, now;
        bool quiet;
    } cases[] = {
        {"silent for 9 minutes", true, true, 1'060'000, 1'060'000 + 9 * 60'000, false},
        {"silent for 10 minutes", true, true, 1'060'000, 1'060'000 + LINE_QUIET_MS, true},
        {"never an event in this run", true, true, 0, 1'000'000 + LINE_QUIET_MS, true},
        {"no laps in earlier runs", true, false, 0, 1'000'000 + 2 * LINE_QUIET_MS, false},
        {"stopped", false, true, 0, 1'000'000 + 2 * LINE_QUIET_MS, false},
    };
    for (const auto& c : cases) {
        BoardState s = state;
        s.running = c.running;
        s.lines[0].earlierRuns = c.earlier;
        s.lines[0].lastLineMs = c.lastLine;
        EXPECT_EQ(LineQuiet(s, 0, c.now), c.quiet) << c.what;
    }
    const std::string json = BoardWebView::LinesAsJson(state, 1'060'000 + LINE_QUIET_MS);
    EXPECT_NE(json.find("{\"team\":1,\"line\":\"udp:7400/lane1\",\"state\":\"open\","
                        "\"lastEvent\":1060000,\"lastSource\":\"gpi udp:7400/lane1\","
                        "\"lastLineEvent\":1060000,\"quiet\":true}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"state\":\"can't be opened: no such \\\"device\\\"\""), std::string::npos)
        << json;

    // Served read-only beside the board.
    BoardWebView web;
    std::string error;
    ASSERT_TRUE(web.Listen(std::to_string(FreeLoopbackPort(SOCK_STREAM)), &error)) << error;
    web.Publish(
        std::vector<uint32_t>(BoardWebView::WIDTH * BoardWebView::HEIGHT, 0xFF000000u).data(),
        nullptr, state);
    const Call page = Send(web.Port(), http::verb::get, "/lines", "");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("lines.json"), std::string::npos);
    Call lines;
    for (int i = 0; i < 100 && lines.body.find("udp:7400/lane1") == std::string::npos; ++i) {
        lines = Send(web.Port(), http::verb::get, "/lines.json", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(lines.status, 200);
    EXPECT_NE(lines.body.find("\"lastSource\":\"gpi udp:7400/lane1\""), std::string::npos)
        << lines.body;
    EXPECT_EQ(Send(web.Port(), http::verb::post, "/lines.json", "").status, 405);
}

// /health: 200 while all is well; 503 with what is wrong while a notice that
// says so is open, or a line is quiet during a run. Notices that are only for
// the operator, or over, leave it at 200; /lines.json lists every notice.
TEST(Health, AnswersWhatAMonitorNeeds) {
    BoardState state;
    state.running = true;
    state.teams = 2;
    state.runStartMs = 1'000'000;
    state.lines[0] = {"udp:7400/lane1", "open", 1'060'000, "gpi udp:7400/lane1", 1'060'000, true};
    Notice journal;
    journal.cause = "journal";
    journal.level = Notice::Error;
    journal.text = "The journal can't be written: \"disk full\"";
    journal.wallMs = 1'030'000;
    journal.unhealthy = true;
    Notice keys;
    keys.cause = "keys";
    keys.text = "Another program holds these team keys";
    keys.wallMs = 1'020'000;
    const int64_t early = 1'070'000; // the line is not quiet yet
    const auto health = [&](const BoardState& s, int64_t now) {
        return BoardWebView::HealthAsJson(s, now);
    };
    EXPECT_EQ(
        health(state, early),
        std::make_pair(200, std::string("{\"status\":\"ok\",\"running\":true,\"notices\":[]}")));
    BoardState told = state;
    told.notices = {keys, journal};
    auto [status, body] = health(told, early);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(body, "{\"status\":\"trouble\",\"running\":true,\"notices\":[{\"cause\":\"journal\","
                    "\"level\":\"error\",\"text\":\"The journal can't be written: \\\"disk "
                    "full\\\"\",\"time\":1030000,\"open\":true}]}");
    told.notices[1].open = false; // the journal is back
    EXPECT_EQ(health(told, early).first, 200);
    const std::string lines = BoardWebView::LinesAsJson(told, early);
    EXPECT_NE(lines.find("\"notices\":[{\"cause\":\"keys\",\"level\":\"warning\""),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"open\":false}]}"), std::string::npos) << lines;
    // Quiet for ten minutes of the run: said at once, whether or not the
    // program has noticed.
    std::tie(status, body) = health(state, 1'060'000 + LINE_QUIET_MS);
    EXPECT_EQ(status, 503);
    EXPECT_NE(body.find("gpi1=udp:7400/lane1: no event on it for 10 minutes of this run"),
              std::string::npos)
        << body;
    state.running = false;
    EXPECT_EQ(health(state, 1'060'000 + LINE_QUIET_MS).first, 200);

    // Served to anyone who may read the board, with its status.
    BoardWebView web;
    std::string error;
    ASSERT_TRUE(web.Listen(std::to_string(FreeLoopbackPort(SOCK_STREAM)), &error)) << error;
    told.notices[1].open = true;
    web.Publish(
        std::vector<uint32_t>(BoardWebView::WIDTH * BoardWebView::HEIGHT, 0xFF000000u).data(),
        nullptr, told);
    Call call;
    for (int i = 0; i < 500 && call.status != 503; ++i) {
        call = Send(web.Port(), http::verb::get, "/health", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(call.status, 503);
    EXPECT_NE(call.body.find("\"cause\":\"journal\""), std::string::npos) << call.body;
}

} // namespace
