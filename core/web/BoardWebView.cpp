#include "BoardWebView.h"

#include "ControlGate.h"
#include "WebPages.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

std::string EncodePng(const unsigned char* bytes, int width, int height, int channels);

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

using Bytes = std::shared_ptr<const std::string>;

struct Frame {
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> overlay; // empty: the picture, opaque
    BoardState state;
};

// A frame as clients get it; the overlay only once somebody asked for it.
struct Encoded {
    Bytes png, overlay, json;
};

bool WantsOverlay(std::string_view target) {
    const auto query = target.find('?');
    if (query == std::string_view::npos)
        return false;
    const std::string_view q = target.substr(query);
    return q.find("?transparent=1") != std::string_view::npos ||
           q.find("&transparent=1") != std::string_view::npos;
}

// Shared by the server and its sessions, so a session going away late (when
// the io context is torn down) still has something to count down.
struct Counters {
    std::atomic<int> connections{0};
    std::atomic<int> live{0};
};

// Held by whoever owns a connection's socket: an HTTP session, then the live
// session it became.
struct ConnectionToken {
    std::shared_ptr<Counters> counters;
    explicit ConnectionToken(std::shared_ptr<Counters> c) : counters(std::move(c)) {
        ++counters->connections;
    }
    ~ConnectionToken() { --counters->connections; }
};

bool ParseListen(const std::string& where, net::ip::address* address, uint16_t* port) {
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
    error_code ec;
    *address = net::ip::make_address(host, ec);
    if (number < 1 || number > 65535 || ec)
        return false;
    *port = static_cast<uint16_t>(number);
    return true;
}

std::string_view PathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// An Idempotency-Key header's value: 1 to 200 visible ASCII characters.
bool IdempotencyKeyValid(const std::string& key) {
    return !key.empty() && key.size() <= 200 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// A header's whole number (at most 15 digits, as a browser's clock in
// milliseconds is; a '-' before it where `sign`): nullopt when it is missing,
// false in `valid` when it is not such a number.
std::optional<int64_t> HeaderNumber(const http::request<http::string_body>& request,
                                    std::string_view name, bool* valid, bool sign = false) {
    const auto given = request.find(name);
    if (given == request.end())
        return std::nullopt;
    std::string_view text = given->value();
    const bool negative = sign && !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 15 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        *valid = false;
        return std::nullopt;
    }
    int64_t number = 0;
    for (const char c : text)
        number = number * 10 + (c - '0');
    return negative ? -number : number;
}

// The program's clock for X-Zentrel-Now.
std::string NowMs() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

std::string ErrorJson(const std::string& text) {
    std::string json = "{\"error\":\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    return json + "\"}";
}

void CloseSocket(beast::tcp_stream& stream) {
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
}

} // namespace

struct LiveSession;
struct HttpSession;
struct LapDownload;

// Sessions live in the handlers of the io context and refer to the server by a
// plain pointer: the io context is the server's first member, so it goes last
// and takes the sessions with it.
struct BoardWebView::Impl {
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    uint16_t port = 0;

    // Handed over by Publish (any thread).
    std::mutex latestMutex;
    std::shared_ptr<const Frame> latest;
    std::atomic<bool> takePosted{false};

    BoardWebView::LapsSource laps;           // set before the thread starts
    BoardWebView::OverlayMaker overlayMaker; // the same
    std::atomic<int> lapDownloads{0};
    // The lap log's downloads are read here, never on the thread that serves
    // the board; made by Listen when there is a lap log. Declared after what
    // its waiting work refers to, so it goes first.
    std::unique_ptr<net::thread_pool> downloads;

    BoardWebView::ControlSink control; // the same; empty: no remote control

    // The server thread's own.
    uint64_t nextControlId = 0;
    // Remote control requests handed to the program, waiting for its answer;
    // their connections are held here meanwhile.
    struct WaitingControl {
        std::shared_ptr<HttpSession> session;
        unsigned version;
        bool keepAlive;
    };
    std::unordered_map<uint64_t, WaitingControl> waitingControl;
    ControlGate gate; // its secret set before the thread starts
    std::shared_ptr<const Frame> encodedFrom;
    Encoded encoded;
    std::list<std::weak_ptr<HttpSession>> http;
    std::vector<std::weak_ptr<LiveSession>> live;

    ~Impl() = default;

    void Accept();
    void MakeRoom();
    void TakeLatest();
    // /lines.json and /health of the newest state, now.
    std::string LinesNow();
    std::pair<int, std::string> HealthNow();
    // The newest picture and state, encoded now if they are not yet (the
    // overlay too when `overlay`).
    Encoded Current(bool overlay);
};

namespace {
std::shared_ptr<const Frame> BlackFrame() {
    auto frame = std::make_shared<Frame>();
    frame->pixels.assign(BoardWebView::WIDTH * BoardWebView::HEIGHT, 0xFF000000u);
    frame->overlay.assign(BoardWebView::WIDTH * BoardWebView::HEIGHT, 0u);
    return frame;
}
} // namespace

// A WebSocket on /live: gets the newest picture and state, never more than one
// of each on their way; reads only to answer pings and to see it close.
struct LiveSession : std::enable_shared_from_this<LiveSession> {
    websocket::stream<beast::tcp_stream> ws;
    std::unique_ptr<ConnectionToken> token;
    BoardWebView::Impl* server;
    net::steady_timer stall;
    beast::flat_buffer input;
    Bytes png, json;      // what it is to get next
    bool overlay = false; // the overlay instead of the picture
    bool writing = false, owed = false, closed = false;

    // Takes over a connection whose place among the live clients is counted.
    LiveSession(beast::tcp_stream&& stream, std::unique_ptr<ConnectionToken> t,
                BoardWebView::Impl* s)
        : ws(std::move(stream)), token(std::move(t)), server(s), stall(ws.get_executor()),
          input(1024) {}

    ~LiveSession() { --token->counters->live; }

    void Start(http::request<http::string_body> request) {
        beast::get_lowest_layer(ws).expires_never(); // the stream's own timeouts from here
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(BoardWebView::HANDSHAKE_TIMEOUT_S);
        timeouts.idle_timeout = std::chrono::seconds(BoardWebView::LIVE_IDLE_TIMEOUT_S);
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.read_message_max(1024); // clients only listen
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& r) { r.set(http::field::server, "Zentrel"); }));
        ws.async_accept(request,
                        [self = shared_from_this()](error_code ec) { self->Accepted(ec); });
    }

    void Accepted(error_code ec) {
        if (ec)
            return;
        server->live.push_back(weak_from_this());
        Offer(server->Current(overlay));
        Read();
    }

    void Read() {
        ws.async_read(input, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) {
                self->Close();
                return;
            }
            self->input.consume(self->input.size());
            self->Read();
        });
    }

    void Offer(const Encoded& e) {
        png = overlay ? e.overlay : e.png;
        json = e.json;
        if (writing) {
            owed = true;
            return;
        }
        Send();
    }

    void Send() {
        writing = true;
        owed = false;
        // Whatever was sent must be taken within MAX_STALL_MS.
        stall.expires_after(std::chrono::milliseconds(BoardWebView::MAX_STALL_MS));
        stall.async_wait([weak = weak_from_this()](error_code ec) {
            if (auto self = weak.lock(); self && !ec)
                self->Close();
        });
        ws.binary(true);
        ws.async_write(
            net::buffer(*png), [self = shared_from_this(), keep = png](error_code ec, std::size_t) {
                if (ec)
                    return self->Close();
                self->ws.text(true);
                self->ws.async_write(net::buffer(*self->json),
                                     [self, keep = self->json](error_code ec, std::size_t) {
                                         if (ec)
                                             return self->Close();
                                         self->stall.cancel();
                                         self->writing = false;
                                         if (self->owed)
                                             self->Send();
                                     });
            });
    }

    void Close() {
        if (closed)
            return;
        closed = true;
        stall.cancel();
        CloseSocket(beast::get_lowest_layer(ws));
    }
};

// One connection's requests, answered one after the other in the order they
// came (pipelined or not).
namespace {

// What the web view serves, by path: a new page is its file in core/web (see
// WebPages.h) and a row here.
struct Route {
    enum Kind {
        Page, // HTML, revalidated by the browser
        Data, // the newest picture or state, never kept
        Live, // the WebSocket (GET with an upgrade)
        Laps, // the lap log, read in pieces off the server's thread (with a journal)
    };
    std::string_view path;
    Kind kind;
    const char* type;
    // Page and Data: the answer's status and body.
    std::pair<int, std::string> (*produce)(BoardWebView::Impl& server, std::string_view target);
};

const Route ROUTES[] = {
    {"/", Route::Page, "text/html; charset=utf-8",
     [](BoardWebView::Impl&, std::string_view) {
         return std::pair<int, std::string>(200, BoardWebView::PageHtml());
     }},
    {"/lines", Route::Page, "text/html; charset=utf-8",
     [](BoardWebView::Impl&, std::string_view) {
         return std::pair<int, std::string>(200, BoardWebView::LinesPageHtml());
     }},
    {"/results", Route::Page, "text/html; charset=utf-8",
     [](BoardWebView::Impl&, std::string_view) {
         return std::pair<int, std::string>(200, BoardWebView::ResultsPageHtml());
     }},
    {"/station", Route::Page, "text/html; charset=utf-8",
     [](BoardWebView::Impl&, std::string_view) {
         return std::pair<int, std::string>(200, BoardWebView::StationPageHtml());
     }},
    {"/board.png", Route::Data, "image/png",
     [](BoardWebView::Impl& server, std::string_view target) {
         const bool overlay = WantsOverlay(target);
         const Encoded now = server.Current(overlay);
         return std::pair<int, std::string>(200, *(overlay ? now.overlay : now.png));
     }},
    {"/state.json", Route::Data, "application/json",
     [](BoardWebView::Impl& server, std::string_view) {
         return std::pair<int, std::string>(200, *server.Current(false).json);
     }},
    {"/lines.json", Route::Data, "application/json",
     [](BoardWebView::Impl& server, std::string_view) {
         return std::pair<int, std::string>(200, server.LinesNow());
     }},
    {"/health", Route::Data, "application/json",
     [](BoardWebView::Impl& server, std::string_view) { return server.HealthNow(); }},
    {"/live", Route::Live, "", nullptr},
    {"/laps.csv", Route::Laps, "text/csv; charset=utf-8", nullptr},
};

const Route* RouteOf(std::string_view path) {
    for (const Route& route : ROUTES)
        if (route.path == path)
            return &route;
    return nullptr;
}

} // namespace

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    beast::tcp_stream stream;
    std::unique_ptr<ConnectionToken> token;
    BoardWebView::Impl* server;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    bool first = true;
    // Since when it has been waiting for a request; zero while it answers one.
    std::chrono::steady_clock::time_point waitingSince{};

    net::steady_timer failureDelay;

    HttpSession(tcp::socket&& socket, std::unique_ptr<ConnectionToken> t, BoardWebView::Impl* s)
        : stream(std::move(socket)), token(std::move(t)), server(s),
          buffer(BoardWebView::MAX_HEADER_BYTES + BoardWebView::MAX_BODY_BYTES + 4096),
          failureDelay(stream.get_executor()) {}

    void Start() { Next(); }

    // Waits for the next request: a new connection must send its request
    // within the header timeout, a kept one may first be idle for longer.
    void Next() {
        waitingSince = std::chrono::steady_clock::now();
        if (buffer.size() > 0)
            return ReadRequest();
        stream.expires_after(std::chrono::seconds(first ? BoardWebView::HEADER_TIMEOUT_S
                                                        : BoardWebView::IDLE_TIMEOUT_S));
        stream.async_read_some(buffer.prepare(4096),
                               [self = shared_from_this()](error_code ec, std::size_t n) {
                                   if (ec)
                                       return self->Close();
                                   self->buffer.commit(n);
                                   self->ReadRequest();
                               });
    }

    void ReadRequest() {
        parser.emplace();
        parser->header_limit(BoardWebView::MAX_HEADER_BYTES);
        parser->body_limit(BoardWebView::MAX_BODY_BYTES);
        stream.expires_after(std::chrono::seconds(BoardWebView::HEADER_TIMEOUT_S));
        http::async_read(
            stream, buffer, *parser,
            [self = shared_from_this()](error_code ec, std::size_t) { self->Received(ec); });
    }

    void Received(error_code ec) {
        first = false;
        waitingSince = {};
        if (ec == http::error::header_limit || ec == http::error::body_limit ||
            ec == http::error::buffer_overflow)
            return Refuse(http::status::request_header_fields_too_large);
        // A connection that ends or times out goes quietly; a malformed
        // request is told so.
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == beast::error::timeout || ec == net::error::eof)
            return Close();
        if (ec)
            return Refuse(http::status::bad_request);
        http::request<http::string_body> request = parser->release();
        const std::string_view path = PathOf(request.target());
        if (websocket::is_upgrade(request) && path == "/live" &&
            request.method() == http::verb::get) {
            // The place is taken now, before the handshake, so that clients
            // arriving together cannot take more than there are.
            if (++token->counters->live > BoardWebView::MAX_CLIENTS) {
                --token->counters->live;
                return Refuse(http::status::service_unavailable);
            }
            stream.expires_never();
            auto live = std::make_shared<LiveSession>(std::move(stream), std::move(token), server);
            live->overlay = WantsOverlay(request.target());
            live->Start(std::move(request));
            return;
        }
        Answer(request, path);
    }

    void Answer(const http::request<http::string_body>& request, std::string_view path) {
        if (server->control && path.substr(0, 5) == "/api/")
            return Control(request, path.substr(5));
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        // A refused WebSocket is not kept: its client waits for an upgrade.
        response->keep_alive(request.keep_alive() && !websocket::is_upgrade(request));
        response->set(http::field::server, "Zentrel");
        response->set("X-Content-Type-Options", "nosniff");
        const Route* route = RouteOf(path);
        if (route && route->kind == Route::Laps && !server->laps)
            route = nullptr; // no journal: no lap log
        const bool head = request.method() == http::verb::head;
        const auto plain = [&](http::status status, const char* text) {
            response->result(status);
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->body() = text;
        };
        if (!route || websocket::is_upgrade(request)) {
            plain(http::status::not_found, "Not found\n");
        } else if (request.method() != http::verb::get && !head) {
            plain(http::status::method_not_allowed, "Method not allowed\n");
            response->set(http::field::allow, "GET, HEAD");
        } else if (route->kind == Route::Live) {
            plain(http::status::bad_request, "This is a WebSocket\n");
        } else if (route->kind == Route::Laps) {
            return StartLaps(request, head); // answered piece by piece, then Next()
        } else {
            auto [status, body] = route->produce(*server, request.target());
            response->result(static_cast<http::status>(status));
            response->set(http::field::content_type, route->type);
            response->set(http::field::cache_control,
                          route->kind == Route::Page ? "no-cache" : "no-store");
            if (route->kind == Route::Data)
                response->set("X-Zentrel-Now", NowMs());
            response->body() = std::move(body);
        }
        response->prepare_payload();
        if (head) {
            // The same header, with the length the body would have, and no body.
            auto bare = std::make_shared<http::response<http::empty_body>>();
            bare->base() = response->base();
            Write(bare);
        } else {
            Write(response);
        }
    }

    void StartLaps(const http::request<http::string_body>& request, bool head);

    // A remote control request: POST, with the secret, then handed to the
    // program, whose answer is written when it comes (AnswerControl).
    void Control(const http::request<http::string_body>& request, std::string_view command) {
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        if (command != "start" && command != "stop" && command != "lap" && command != "giveback" &&
            command != "station" && command != "takeover")
            return WriteJson(
                version, keepAlive, http::status::not_found,
                ErrorJson("No such command: start, stop, lap, giveback, station and takeover are"));
        if (request.method() != http::verb::post)
            return WriteJson(version, keepAlive, http::status::method_not_allowed,
                             ErrorJson("Commands are sent with POST"));
        const std::string client = ClientAddress();
        const auto header = request.find(http::field::authorization);
        const ControlGate::Verdict verdict = server->gate.Check(
            client, header == request.end() ? std::string_view() : header->value());
        if (!verdict.passes) {
            // Told late, and later the more often this client failed lately.
            failureDelay.expires_after(verdict.delay);
            failureDelay.async_wait([self = shared_from_this(), version, keepAlive](error_code ec) {
                if (ec)
                    return self->Close();
                self->WriteJson(
                    version, keepAlive, http::status::unauthorized,
                    ErrorJson("The header Authorization: Bearer <secret> with the "
                              "secret of config.ini's control= (or of a station) is needed"));
            });
            return;
        }
        int team = 0;
        if (command == "lap" || command == "giveback") {
            team = TeamOfQuery(request.target());
            if (team == 0)
                return WriteJson(version, keepAlive, http::status::bad_request,
                                 ErrorJson("team=N is needed, N from 1 to 6"));
        }
        std::string key;
        if (const auto given = request.find("Idempotency-Key"); given != request.end()) {
            key = std::string(given->value());
            if (!IdempotencyKeyValid(key))
                return WriteJson(version, keepAlive, http::status::bad_request,
                                 ErrorJson("Idempotency-Key is 1 to 200 visible ASCII characters"));
        }
        // A station page's tap: the run it was tapped in, and when by its clock.
        bool numbersValid = true;
        const std::optional<int64_t> run = HeaderNumber(request, "X-Zentrel-Run", &numbersValid);
        const std::optional<int64_t> tapped =
            HeaderNumber(request, "X-Zentrel-Tapped", &numbersValid);
        const std::optional<int64_t> sent = HeaderNumber(request, "X-Zentrel-Sent", &numbersValid);
        const std::optional<int64_t> offset =
            HeaderNumber(request, "X-Zentrel-Offset", &numbersValid, true);
        if (!numbersValid)
            return WriteJson(version, keepAlive, http::status::bad_request,
                             ErrorJson("X-Zentrel-Run, X-Zentrel-Tapped, X-Zentrel-Sent and "
                                       "X-Zentrel-Offset are whole numbers (milliseconds)"));
        const uint64_t id = ++server->nextControlId;
        server->waitingControl[id] = {shared_from_this(), version, keepAlive};
        BoardWebView::ControlRequest r;
        r.id = id;
        r.command = std::string(command);
        r.team = team;
        r.client = client;
        r.key = std::move(key);
        r.station = verdict.station;
        r.run = run.value_or(-1);
        r.tappedMs = tapped.value_or(-1);
        r.sentMs = sent.value_or(-1);
        r.offsetMs = offset;
        if (!server->control(r)) {
            server->waitingControl.erase(id);
            WriteJson(version, keepAlive, http::status::service_unavailable,
                      ErrorJson("The program can't take the command just now; try again"));
        }
    }

    void WriteJson(unsigned version, bool keepAlive, http::status status, std::string json) {
        auto response = std::make_shared<http::response<http::string_body>>(status, version);
        response->set(http::field::server, "Zentrel");
        response->set("X-Content-Type-Options", "nosniff");
        response->set(http::field::content_type, "application/json");
        response->set(http::field::cache_control, "no-store");
        response->set("X-Zentrel-Now", NowMs());
        if (status == http::status::method_not_allowed)
            response->set(http::field::allow, "POST");
        if (status == http::status::unauthorized)
            response->set(http::field::www_authenticate, "Bearer");
        response->body() = std::move(json);
        response->keep_alive(keepAlive);
        response->prepare_payload();
        Write(response);
    }

    std::string ClientAddress() {
        error_code ec;
        const tcp::endpoint peer = stream.socket().remote_endpoint(ec);
        if (ec)
            return "unknown";
        net::ip::address address = peer.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
        return address.to_string();
    }

    // A short text answer that keeps the connection as the request asked.
    void WriteText(unsigned version, bool keepAlive, http::status status, const char* text,
                   int retryAfter = 0) {
        auto response = std::make_shared<http::response<http::string_body>>(status, version);
        response->set(http::field::server, "Zentrel");
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        if (retryAfter > 0)
            response->set(http::field::retry_after, std::to_string(retryAfter));
        response->body() = text;
        response->keep_alive(keepAlive);
        response->prepare_payload();
        Write(response);
    }

    void Refuse(http::status status) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::server, "Zentrel");
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->body() = std::string(http::obsolete_reason(status)) + "\n";
        response->keep_alive(false);
        response->prepare_payload();
        Write(response);
    }

    // Header and body go out in one write; a reader that takes nothing for the
    // header timeout is dropped.
    template <typename Message> void Write(std::shared_ptr<Message> message) {
        stream.expires_after(std::chrono::seconds(BoardWebView::HEADER_TIMEOUT_S));
        http::async_write(stream, *message,
                          [self = shared_from_this(), message](error_code ec, std::size_t) {
                              if (ec || !message->keep_alive())
                                  return self->Close();
                              self->Next();
                          });
    }

    void Close() {
        error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.socket().close(ignored);
    }
};

// One download of the lap log: its reader is made and read on the downloads'
// thread, one piece at a time, and each piece is written (chunked) once the
// client has taken the last: a slow reader holds one piece, never the log. A
// reader that takes nothing for the header timeout is dropped.
struct LapDownload : std::enable_shared_from_this<LapDownload> {
    std::shared_ptr<HttpSession> session;
    BoardWebView::Impl* server;
    unsigned version;
    bool keepAlive;
    bool head;
    std::unique_ptr<BoardWebView::LapPieces> pieces; // the downloads' thread's
    std::string piece;
    bool more = false;
    http::response<http::empty_body> header;
    std::optional<http::response_serializer<http::empty_body>> serializer;

    LapDownload(std::shared_ptr<HttpSession> s, unsigned v, bool keep, bool h)
        : session(std::move(s)), server(session->server), version(v), keepAlive(keep), head(h) {
        ++server->lapDownloads;
    }
    ~LapDownload() { --server->lapDownloads; }

    void Start() {
        net::post(*server->downloads, [self = shared_from_this()] {
            self->pieces = self->server->laps();
            net::post(self->session->stream.get_executor(), [self] { self->Opened(); });
        });
    }

    void Opened() {
        if (!pieces)
            return session->WriteText(version, keepAlive, http::status::service_unavailable,
                                      "The journal can't be read just now\n");
        header.version(version);
        header.result(http::status::ok);
        header.set(http::field::server, "Zentrel");
        header.set("X-Content-Type-Options", "nosniff");
        header.set(http::field::content_type, "text/csv; charset=utf-8");
        header.set(http::field::cache_control, "no-store");
        const std::string note = pieces->Note();
        if (!note.empty())
            header.set("X-Zentrel-Run-Note", note);
        header.keep_alive(keepAlive);
        header.chunked(true);
        serializer.emplace(header);
        session->stream.expires_after(std::chrono::seconds(BoardWebView::HEADER_TIMEOUT_S));
        http::async_write_header(session->stream, *serializer,
                                 [self = shared_from_this()](error_code ec, std::size_t) {
                                     if (ec)
                                         return self->session->Close();
                                     if (self->head)
                                         return self->Finish();
                                     self->Fetch();
                                 });
    }

    void Fetch() {
        net::post(*server->downloads, [self = shared_from_this()] {
            self->more = self->pieces->Next(&self->piece);
            net::post(self->session->stream.get_executor(), [self] { self->Send(); });
        });
    }

    void Send() {
        session->stream.expires_after(std::chrono::seconds(BoardWebView::HEADER_TIMEOUT_S));
        const auto then = [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->session->Close();
            if (self->more)
                return self->Fetch();
            self->Finish();
        };
        if (more)
            net::async_write(session->stream, http::make_chunk(net::buffer(piece)), then);
        else
            net::async_write(session->stream, http::make_chunk_last(), then);
    }

    void Finish() {
        if (keepAlive)
            session->Next();
        else
            session->Close();
    }
};

void HttpSession::StartLaps(const http::request<http::string_body>& request, bool head) {
    if (!server->downloads) // a lap log set after Listen has no thread to be read on
        return WriteText(request.version(), request.keep_alive(), http::status::service_unavailable,
                         "The journal can't be read just now\n");
    if (server->lapDownloads >= BoardWebView::MAX_LAP_DOWNLOADS)
        return WriteText(request.version(), request.keep_alive(), http::status::service_unavailable,
                         "Too many downloads of the lap log at once; try again shortly\n",
                         BoardWebView::LAP_RETRY_AFTER_S);
    std::make_shared<LapDownload>(shared_from_this(), request.version(), request.keep_alive(), head)
        ->Start();
}

void BoardWebView::Impl::Accept() {
    acceptor.async_accept([self = this](error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors or the like: try again shortly.
            auto wait =
                std::make_shared<net::steady_timer>(self->io, std::chrono::milliseconds(100));
            wait->async_wait([self, wait](error_code) { self->Accept(); });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (self->counters->connections.load() >= MAX_CONNECTIONS)
            self->MakeRoom();
        auto session = std::make_shared<HttpSession>(
            std::move(socket), std::make_unique<ConnectionToken>(self->counters), self);
        self->http.push_back(session);
        session->Start();
        self->Accept();
    });
}

// The connection that has waited longest for its request gives way: a crowd of
// slow or idle connections cannot keep an honest viewer out.
void BoardWebView::Impl::MakeRoom() {
    std::shared_ptr<HttpSession> oldest;
    for (auto it = http.begin(); it != http.end();) {
        auto session = it->lock();
        if (!session || !session->token) {
            it = http.erase(it);
            continue;
        }
        if (session->waitingSince != std::chrono::steady_clock::time_point{} &&
            (!oldest || session->waitingSince < oldest->waitingSince))
            oldest = session;
        ++it;
    }
    if (oldest)
        oldest->Close();
}

void BoardWebView::Impl::TakeLatest() {
    takePosted = false;
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& w) { return w.expired(); }),
               live.end());
    if (live.empty())
        return; // encoded when somebody asks
    bool overlay = false;
    for (const auto& weak : live)
        if (auto session = weak.lock())
            overlay = overlay || session->overlay;
    const Encoded now = Current(overlay);
    for (const auto& weak : live)
        if (auto session = weak.lock())
            session->Offer(now);
}

namespace {
int64_t WallNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

std::string BoardWebView::Impl::LinesNow() {
    std::shared_ptr<const Frame> frame;
    {
        std::lock_guard<std::mutex> lock(latestMutex);
        frame = latest;
    }
    return LinesAsJson(frame ? frame->state : BoardState(), WallNowMs());
}

std::pair<int, std::string> BoardWebView::Impl::HealthNow() {
    std::shared_ptr<const Frame> frame;
    {
        std::lock_guard<std::mutex> lock(latestMutex);
        frame = latest;
    }
    return HealthAsJson(frame ? frame->state : BoardState(), WallNowMs());
}

Encoded BoardWebView::Impl::Current(bool overlay) {
    std::shared_ptr<const Frame> frame;
    {
        std::lock_guard<std::mutex> lock(latestMutex);
        frame = latest;
    }
    if (!frame)
        frame = BlackFrame();
    if (frame != encodedFrom || !encoded.png) {
        encodedFrom = frame;
        encoded.png = std::make_shared<const std::string>(PictureAsPng(frame->pixels.data()));
        encoded.json = std::make_shared<const std::string>(StateAsJson(frame->state));
        encoded.overlay.reset();
    }
    if (overlay && !encoded.overlay) {
        if (frame->overlay.empty() && overlayMaker) {
            std::vector<uint32_t> made(frame->pixels.size());
            overlayMaker(frame->pixels.data(), frame->state, made.data());
            encoded.overlay = std::make_shared<const std::string>(OverlayAsPng(made.data()));
        } else {
            const auto& pixels = frame->overlay.empty() ? frame->pixels : frame->overlay;
            encoded.overlay = std::make_shared<const std::string>(OverlayAsPng(pixels.data()));
        }
    }
    return encoded;
}

BoardWebView::BoardWebView() : m(std::make_unique<Impl>()) {}

BoardWebView::~BoardWebView() {
    if (m->thread.joinable()) {
        m->io.stop();
        m->thread.join();
    }
    // A piece being read is finished; what waits is dropped.
    if (m->downloads) {
        m->downloads->stop();
        m->downloads->join();
    }
}

bool BoardWebView::Listen(const std::string& where, std::string* error) {
    net::ip::address address;
    uint16_t port = 0;
    if (!ParseListen(where, &address, &port)) {
        *error = "\"" + where + "\" is not <port> or <address>:<port>";
        return false;
    }
    error_code ec;
    const tcp::endpoint endpoint(address, port);
    m->acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // On Windows SO_REUSEADDR would let another program bind the same port and
    // take connections away: the port is held alone, as the udp lines hold
    // theirs. A port held so by another program then answers "access denied".
    if (!ec)
        m->acceptor.set_option(
            net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
#else
    // A port left in TIME_WAIT by the last run can be listened on again at once.
    if (!ec)
        m->acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec)
        m->acceptor.bind(endpoint, ec);
    if (!ec)
        m->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
#ifdef _WIN32
        const bool held = ec == net::error::address_in_use || ec == net::error::access_denied;
#else
        const bool held = ec == net::error::address_in_use;
#endif
        *error = held ? "port " + std::to_string(port) + " is in use" : ec.message();
        error_code ignored;
        m->acceptor.close(ignored);
        return false;
    }
    m->port = m->acceptor.local_endpoint().port();
    m->Accept();
    if (m->laps)
        m->downloads = std::make_unique<net::thread_pool>(1);
    m->thread = std::thread([impl = m.get()] { impl->io.run(); });
    return true;
}

void BoardWebView::SetLapsSource(LapsSource source) {
    m->laps = std::move(source);
}

void BoardWebView::SetControl(std::string secret, ControlSink sink,
                              std::vector<std::pair<int, std::string>> stations) {
    m->gate.SetSecret(std::move(secret)); // before the thread starts
    m->gate.SetStationSecrets(std::move(stations));
    m->control = std::move(sink);
}

void BoardWebView::AnswerControl(uint64_t id, int status, std::string json) {
    net::post(m->io, [impl = m.get(), id, status, json = std::move(json)]() mutable {
        const auto it = impl->waitingControl.find(id);
        if (it == impl->waitingControl.end())
            return;
        const Impl::WaitingControl waiting = it->second;
        impl->waitingControl.erase(it);
        waiting.session->WriteJson(waiting.version, waiting.keepAlive,
                                   static_cast<http::status>(status), std::move(json));
    });
}

bool BoardWebView::SameSecret(std::string_view given, std::string_view secret) {
    return ControlGate::SameSecret(given, secret);
}

void BoardWebView::SetOverlayMaker(OverlayMaker maker) {
    m->overlayMaker = std::move(maker);
}

uint16_t BoardWebView::Port() const {
    return m->port;
}

void BoardWebView::Publish(const uint32_t* pixels, const uint32_t* overlay,
                           const BoardState& state) {
    auto frame = std::make_shared<Frame>();
    frame->pixels.assign(pixels, pixels + WIDTH * HEIGHT);
    if (overlay)
        frame->overlay.assign(overlay, overlay + WIDTH * HEIGHT);
    frame->state = state;
    {
        std::lock_guard<std::mutex> lock(m->latestMutex);
        m->latest = std::move(frame);
    }
    // Changes that come faster than the server takes them are taken once.
    if (!m->takePosted.exchange(true))
        net::post(m->io, [impl = m.get()] { impl->TakeLatest(); });
}

int BoardWebView::Clients() const {
    return m->counters->live.load();
}

int BoardWebView::Connections() const {
    return m->counters->connections.load();
}

std::string BoardWebView::PageHtml() {
    return BOARD_PAGE_HTML;
}

namespace {
// 0xAARRGGBB pixels as PNG, with their alpha or opaque.
std::string PixelsAsPng(const uint32_t* pixels, bool alpha) {
    const int channels = alpha ? 4 : 3;
    const int count = BoardWebView::WIDTH * BoardWebView::HEIGHT;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count * channels));
    for (int i = 0; i < count; ++i) {
        unsigned char* out = &bytes[static_cast<std::size_t>(i * channels)];
        out[0] = static_cast<unsigned char>(pixels[i] >> 16);
        out[1] = static_cast<unsigned char>(pixels[i] >> 8);
        out[2] = static_cast<unsigned char>(pixels[i]);
        if (alpha)
            out[3] = static_cast<unsigned char>(pixels[i] >> 24);
    }
    return EncodePng(bytes.data(), BoardWebView::WIDTH, BoardWebView::HEIGHT, channels);
}
} // namespace

std::string BoardWebView::PictureAsPng(const uint32_t* pixels) {
    return PixelsAsPng(pixels, false);
}

std::string BoardWebView::OverlayAsPng(const uint32_t* pixels) {
    return PixelsAsPng(pixels, true);
}

std::string BoardWebView::LinesPageHtml() {
    return LINES_PAGE_HTML;
}

std::string BoardWebView::ResultsPageHtml() {
    return RESULTS_PAGE_HTML;
}

std::string BoardWebView::StationPageHtml() {
    return STATION_PAGE_HTML;
}
