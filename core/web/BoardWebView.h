#pragma once

#include "ControlGate.h"
#include "RunState.h"
#include "Teams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A read-only web view of the board, for a stream mixer's browser source or a
// browser elsewhere:
//   /            a page showing the picture pixel-exact at the largest integer
//                scale that fits (?scale=N fixes it, ?transparent=1 makes black
//                transparent), following every change through /live;
//   /board.png   the current picture, 208 x 104, the board window's pixels;
//                ?transparent=1 gives the overlay: the numbers with real alpha
//                (their coverage) on nothing, for a stream mixer;
//   /state.json  running or stopped, team and loop counts, each team's count,
//                the run (its START's wall clock; 0: none), the cells'
//                colours, and the run's results (lap times, places) once it
//                has them;
//   /station     a lap station's page (with a station's secret, see below);
//   /results     the results as a table that follows every change (/live);
//   /laps.csv    the lap log of the current (or last) run, where there is a
//                journal;
//   /lines       each team's input: its line, the line's state, the team's
//                last event and its source, a quiet line marked (a page that
//                follows /lines.json);
//   /health      for a monitoring tool: 200 while all is well, 503 with the
//                open notices that say why not (a journal that stopped, a
//                line lost or, during a run, quiet), as JSON;
//   /live        a WebSocket that gets the picture (PNG, binary) and the state
//                (JSON, text) at once and after each change; /live?transparent=1
//                gets the overlay instead of the picture.
// GET and HEAD; HTTP/1.0 and 1.1 with keep-alive and pipelining.
//
// With SetControl, also the remote control, POST only and only with the header
// "Authorization: Bearer <secret>":
//   /api/start, /api/stop, /api/lap?team=N, /api/giveback?team=N, and
//   /api/station (a station's name and teams, for its page at /station)
// Each answer of the web view has the program's clock in X-Zentrel-Now (ms
// since 1970), for a station's page to measure its clock's offset by.
// A request without the right secret gets 401, later the more often its client
// (address) failed lately, and changes nothing; a GET of these gets 405.
//
// The server runs on a thread of its own; the user interface only hands over
// the newest picture and state (Publish), and the picture is encoded there, once
// per change that anybody asks for. Nobody can hold anything up or make the
// program hold much: request headers must come within HEADER_TIMEOUT_S, a kept
// connection idle for IDLE_TIMEOUT_S is closed, requests are limited in size,
// each live client has at most one picture and one state on their way (a slow
// one skips to the newest) and one that takes nothing for MAX_STALL_MS is
// dropped, an idle live client is pinged and dropped when it does not answer,
// and when MAX_CONNECTIONS are open the one that has waited longest for its
// request makes room for the newcomer.
class BoardWebView {
public:
    static constexpr int WIDTH = 208;
    static constexpr int HEIGHT = 104;
    static constexpr int MAX_CLIENTS = 32;
    static constexpr int MAX_CONNECTIONS = 512;
    static constexpr int MAX_STALL_MS = 3000;
    static constexpr int HEADER_TIMEOUT_S = 10;
    static constexpr int IDLE_TIMEOUT_S = 30;
    static constexpr int HANDSHAKE_TIMEOUT_S = 10;
    // A live client that sends nothing for half of this is pinged; one that
    // still sends nothing (not even the answer) is dropped.
    static constexpr int LIVE_IDLE_TIMEOUT_S = 20;
    static constexpr int MAX_HEADER_BYTES = 8 * 1024;
    static constexpr int MAX_BODY_BYTES = 8 * 1024;

    BoardWebView();
    ~BoardWebView();
    BoardWebView(const BoardWebView&) = delete;
    BoardWebView& operator=(const BoardWebView&) = delete;

    // Listens on "<port>" (127.0.0.1) or "<address>:<port>" and starts serving.
    // False, with the reason in `error`, when the text is malformed or the port
    // cannot be bound.
    bool Listen(const std::string& where, std::string* error);
    uint16_t Port() const;

    // The board as it is now: WIDTH x HEIGHT pixels 0xFFRRGGBB, row by row, and
    // the same numbers as an overlay with their coverage as alpha (0xAARRGGBB,
    // not premultiplied; null: made by the overlay maker, or the picture
    // itself, opaque, without one). Any thread; copies are taken and the
    // caller's pixels are not kept.
    void Publish(const uint32_t* pixels, const uint32_t* overlay, const BoardState& state);

    // Makes the overlay of a published picture showing `state` (its teams
    // and their cells' colours), on the server's thread and only when a client
    // asks for the overlay: publishing costs a copy of the pixels, nothing
    // more. Set before Listen.
    using OverlayMaker =
        std::function<void(const uint32_t* pixels, const BoardState& state, uint32_t* overlay)>;
    void SetOverlayMaker(OverlayMaker maker);

    // The lap log (CSV) for /laps.csv, in pieces: each download gets a reader
    // of its own, made and read on a thread for downloads (never the one that
    // serves the board), one piece as the client has taken the last. At most
    // MAX_LAP_DOWNLOADS go at once; others are told to come back (503).
    class LapPieces {
    public:
        virtual ~LapPieces() = default;
        // The next piece; false once all was given.
        virtual bool Next(std::string* piece) = 0;
        // Why the log is not the whole run (the journal failed in it), for
        // the answer's X-Zentrel-Run-Note header; empty when it is whole.
        virtual std::string Note() const { return std::string(); }
    };
    // Null when the log can't be read just now. Set before Listen.
    using LapsSource = std::function<std::unique_ptr<LapPieces>()>;
    void SetLapsSource(LapsSource source);
    static constexpr int MAX_LAP_DOWNLOADS = 4;
    static constexpr int LAP_RETRY_AFTER_S = 5;

    // A remote control request with the right secret, for the program to act on.
    struct ControlRequest {
        uint64_t id = 0;     // to answer it by
        std::string command; // "start", "stop", "lap", "giveback", "station" or "takeover"
        int team = 0;        // 1..6 for "lap" and "giveback", else 0
        std::string client;  // the client's address
        std::string key;     // its Idempotency-Key header, or ""
        int station = 0;     // whose secret it carried: 0 control='s, else the station's
        // A station page's tap: the run it was tapped in (X-Zentrel-Run, the
        // run's start as /state.json's "run" says; -1: not said), when it was
        // tapped and sent by the page's own clock (X-Zentrel-Tapped and
        // X-Zentrel-Sent, its milliseconds since 1970; -1: not said) and the
        // page's clock's offset to the program's as the page measured it from
        // the answers' X-Zentrel-Now (X-Zentrel-Offset, the program's clock
        // minus the page's).
        int64_t run = -1;
        int64_t tappedMs = -1;
        int64_t sentMs = -1;
        std::optional<int64_t> offsetMs;
        // A lap sent through the MQTT broker (mqtt_laps=1), not over HTTP.
        bool broker = false;
    };
    // Called on the server's thread; false when the request can't be taken now
    // (it is answered 503 then). A request taken is answered with AnswerControl.
    using ControlSink = std::function<bool(const ControlRequest&)>;
    // Turns the remote control on. Set before Listen.
    // `stations`: the lap stations' secrets by number, whose commands pass as
    // theirs; `secret` may then be empty (no operator's secret).
    void SetControl(std::string secret, ControlSink sink,
                    std::vector<std::pair<int, std::string>> stations = {});
    // The answer to a request the sink took: its status and JSON body. Any
    // thread.
    void AnswerControl(uint64_t id, int status, std::string json);
    // A wrong secret's answer waits, the longer the more often its client
    // failed lately (see ControlGate).
    static constexpr int FAILURE_DELAY_MS = ControlGate::FAILURE_DELAY_MS;
    static constexpr int MAX_FAILURE_DELAY_MS = ControlGate::MAX_FAILURE_DELAY_MS;
    // Whether `given` is `secret`, in a time that does not depend on where they
    // differ.
    static bool SameSecret(std::string_view given, std::string_view secret);

    // Live clients, and open connections of any kind.
    int Clients() const;
    int Connections() const;

    static std::string PageHtml();
    static std::string PictureAsPng(const uint32_t* pixels);
    static std::string OverlayAsPng(const uint32_t* pixels);
    static std::string StateAsJson(const BoardState& state);
    // /lines.json at `nowMs` (wall clock).
    static std::string LinesAsJson(const BoardState& state, int64_t nowMs);
    static std::string LinesPageHtml();
    // /health at `nowMs`: its status (200 or 503) and its JSON.
    static std::pair<int, std::string> HealthAsJson(const BoardState& state, int64_t nowMs);
    static std::string ResultsPageHtml();
    // A lap station's page for a phone: its secret comes in the link's
    // fragment (/station#k=<secret>), never to the server but in the
    // Authorization header of its requests.
    static std::string StationPageHtml();

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};
