#pragma once

#include "BoardWebView.h"
#include "EventSource.h"
#include "HeldLaps.h"
#include "RequestKeys.h"
#include "Stations.h"
#include "Teams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One wake of the window's thread for every thread that has something for it
// (network lines, the remote control, the sounds): one wake is pending at a
// time, and one that could not be posted is owed to the next caller.
class WindowWake {
public:
    // `post` queues the wake on the window's thread; false when it could not.
    explicit WindowWake(std::function<bool()> post) : m_post(std::move(post)) {}
    // Any thread: true when a wake is pending (posted now or before).
    bool Post() {
        if (m_pending.exchange(true) || m_post())
            return true;
        m_pending = false;
        return false;
    }
    // The window's thread: the wake came (or a poll makes up for a lost one).
    void Taken() { m_pending = false; }

private:
    std::function<bool()> m_post;
    std::atomic<bool> m_pending{false};
};

// What the remote control may do, as the operator's buttons would: the facts
// its rules are judged on and the actions it may take.
class OperatorActions {
public:
    struct Facts {
        bool ending = false;       // the program is ending
        bool settingsOpen = false; // the settings dialog is open
        bool running = false;
        bool stopAllowed = false; // control_stop=1
        int teams = 0;
        int32_t loops = 0;
        std::array<int32_t, TEAM_COUNT_MAX> counts{}; // laps to go
        int64_t runStartMs = 0;                       // which run (0: none yet)
        int64_t nowWallMs = 0;                        // the program's wall clock now
        const std::vector<Station>* stations = nullptr;
        // On a broker (mqtt=): this PC follows the owner named (it takes no
        // laps until it takes over), or owns the event.
        bool onBroker = false;
        bool following = false;
        std::string owner;
        // For a station's request: the team of its last lap in this run not
        // given back yet (1..), else 0. RemoteControl fills it in.
        int stationLastLap = 0;
    };
    virtual ~OperatorActions() = default;
    virtual Facts RemoteFacts() const = 0;
    virtual void ToggleRun() = 0;
    // A follower becomes the owner of the event.
    virtual void TakeOver() = 0;
    // `tapAgeMs`: a station's tap, made this long before it arrived (-1: now);
    // its time is used where it is plausible.
    virtual LapOutcome TakeLapFrom(int team, const EventSource& source, int64_t tapAgeMs = -1) = 0;
    virtual void GiveLapBackFrom(int team, const EventSource& source) = 0;
    // Where a lap request's idempotency key was used before (RequestKeys).
    virtual RequestKeys::Seen LookUpKey(const std::string& key, KeptKey* first) = 0;
    // The state once the journal has what was done, as JSON; after a lap or
    // a lap given back (`team` 1..), with that event: its team, change, the
    // team's new count and its number in the run's lap log; after a lap held
    // as doubtful (`held` 1..), with "held":{"team":T}. With a key, the key
    // is kept with that answer and written with what it counted.
    virtual std::string StateAfterRemote(const std::string& key, int team, int held = 0) = 0;
};

// The remote control's requests: the web view's thread queues them, the
// window's thread acts on each as the operator's button would and answers
// with the state or why the rules do not allow it.
class RemoteControl {
public:
    explicit RemoteControl(WindowWake& wake) : m_wake(wake) {}

    // The web view's thread: the request waits for the window's thread, which
    // is woken. One that can't be woken for is given back (false: the web
    // view answers 503) unless it was taken meanwhile.
    bool Queue(const BoardWebView::ControlRequest& request);
    // The window's thread: each waiting request acted on through `actions`
    // and answered through `answer` (status, JSON body). A lap or give-back
    // sent again with its idempotency key is answered as it was the first
    // time and acts on nothing; one with a key of another run is refused.
    void Take(OperatorActions& actions,
              const std::function<void(uint64_t id, int status, std::string body)>& answer);
    // Their connections are gone.
    void Drop();

    // The rules: what a request does given `facts`: the action when it is
    // allowed (status 0), else Refuse with the status and JSON body to answer.
    // A station may take laps for its teams and give back its own last lap of
    // the run, nothing else (403).
    // A station asking who it is (its page's first request) is told its
    // name, its teams and its last lap with the state.
    enum class Act { Refuse, Start, Stop, Lap, GiveBack, Describe, TakeOver };
    struct Verdict {
        Act act = Act::Refuse;
        int status = 0;
        std::string body;
    };
    static Verdict Judge(const BoardWebView::ControlRequest& request,
                         const OperatorActions::Facts& facts);
    // How long ago a station's tap was tapped by the program's clock at
    // `nowWallMs`: its page's clock corrected by the offset the page
    // measured, or else the time between its tap and its sending; -1 when it
    // says nothing of it or that is not plausible (after now).
    static int64_t TapAgeMs(const BoardWebView::ControlRequest& request, int64_t nowWallMs);
    // The station of number `number` in `facts` (0, or none: null).
    static const Station* StationOf(const OperatorActions::Facts& facts, int number);
    // `state` (a JSON object) with the station's part:
    // "station":{"name":..,"teams":[..],"lastLap":T}.
    static std::string WithStation(std::string state, const Station& station, int lastLap);

private:
    WindowWake& m_wake;
    // Each station's last lap not given back: its run and its team (1..).
    std::map<int, std::pair<int64_t, int>> m_lastLaps; // the window's thread's
    std::mutex m_mutex;
    std::vector<BoardWebView::ControlRequest> m_waiting; // guarded by m_mutex
};
