// The session's parts on their own, without a view: the teams' inputs and the
// remote control's rules and queue.
#include "Publisher.h"
#include "RemoteControl.h"
#include "TeamInputs.h"

#include "TestSockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for an opened GPI line: a read succeeds with all three values at 0, so laps in these
// tests come from explicit Note() calls and not from the line. What a test changes is the answer
// of Lost().
class SwitchableLine : public IGpiLine {
public:
    explicit SwitchableLine(const bool& lost) : m_lost(lost) {}
    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        *first = *second = *third = 0;
        return 0;
    }
    bool Lost() const override { return m_lost; }

private:
    // A reference, so a test can flip its own variable after the line has been moved into the set
    // and the next Lost() sees it. The variable has to be alive whenever Lost() is called.
    const bool& m_lost;
};

// The input tests pass times as arguments built from these two constants, so an hour goes by
// without waiting.
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kStart = 1'800'000'000'000; // wall clock of the first run

} // namespace

// Team 1 has a line, team 2's failed to open, team 3 has none: /lines and the
// row's tip say so, and a lost line is news once when it goes and once when
// it is back.
TEST(TeamInputs, LinesTheirStateAndLostNewsOncePerChange) {
    GpiLineSet lines;
    bool lost = false;
    lines[0] = std::make_unique<SwitchableLine>(lost);
    TeamInputs inputs(lines);
    const GpiBindObserver observe = inputs.Observer();
    // The third argument is the reason a line failed to open. Empty gives the state "open"; "no
    // such device" ends up behind "can't be opened: " and in DeadLinesText().
    observe(0, "udp:7400/lane1", "", false);
    observe(1, "serial:/dev/ttyUSB9:CTS", "no such device", false);
    EXPECT_EQ(inputs.LineOf(0).line, "udp:7400/lane1");
    EXPECT_EQ(inputs.LineOf(0).state, "open");
    EXPECT_EQ(inputs.LineOf(1).line, "serial:/dev/ttyUSB9:CTS");
    EXPECT_EQ(inputs.LineOf(1).state, "can't be opened: no such device");
    EXPECT_EQ(inputs.RowText(2, kStart), "No GPI line");
    // An index past the last team gives an empty text, which differs from a team that merely has
    // no line.
    EXPECT_EQ(inputs.RowText(99, kStart), "");
    EXPECT_NE(inputs.DeadLinesText().find("gpi2=serial:/dev/ttyUSB9:CTS: no such device"),
              std::string::npos);

    inputs.Note(0, inputs.LineSource(0), kStart);
    EXPECT_EQ(inputs.LineOf(0).lastSource, "gpi udp:7400/lane1");
    // A key replaces lastSource but leaves lastLineMs alone. If it moved that time, laps taken by
    // hand would hide a line that has gone silent.
    inputs.Note(0, EventSource::FromKey(65), kStart + 1000);
    EXPECT_EQ(inputs.LineOf(0).lastSource, "key 65");
    EXPECT_EQ(inputs.LineOf(0).lastLineMs, kStart) << "a key is not the line's event";

    std::vector<InputNews> news;
    // News comes from a change since the last call, not from the state itself: nothing has changed
    // yet, so the result is false. After the flip it is true once, then false while the line stays
    // lost.
    EXPECT_FALSE(inputs.TakeLostNews(&news));
    lost = true;
    ASSERT_TRUE(inputs.TakeLostNews(&news));
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].cause, "line 1");
    EXPECT_EQ(news[0].level, Notice::Error);
    EXPECT_TRUE(news[0].unhealthy);
    EXPECT_EQ(inputs.Lost()[0], true);
    // rfind with position 0 matches only at the start, so this checks a prefix; what follows
    // "lost" is left open.
    EXPECT_EQ(inputs.LineOf(0).state.rfind("lost", 0), 0u);
    news.clear();
    EXPECT_FALSE(inputs.TakeLostNews(&news)) << "said once";
    lost = false;
    ASSERT_TRUE(inputs.TakeLostNews(&news));
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].cause, "line 1");
    EXPECT_EQ(news[0].text, "gpi1=udp:7400/lane1 is back.");
}

// Only a line that took laps in an earlier run turns quiet, after ten
// minutes of this run without an event; it is said once and its events
// coming again are said once.
TEST(TeamInputs, AQuietLineIsSaidOnceAndItsReturnOnce) {
    GpiLineSet lines;
    bool lost = false;
    lines[0] = std::make_unique<SwitchableLine>(lost);
    // Team 2's line is open too but gets no event in either run. It is the counterexample that
    // keeps the news below at one entry.
    lines[1] = std::make_unique<SwitchableLine>(lost);
    TeamInputs inputs(lines);
    const GpiBindObserver observe = inputs.Observer();
    observe(0, "udp:7400/lane1", "", false);
    observe(1, "udp:7400/lane2", "", false);
    NoticeList notices;

    // First run: team 1's line takes a lap; nothing can be quiet yet.
    inputs.BeginRun(kStart);
    inputs.Note(0, inputs.LineSource(0), kStart + kMinute);
    // A lap of the run still going does not count as an earlier one; EndRun() is what turns it
    // into "before". The argument limits how many teams are looked at, so 0 gives false even after
    // that.
    EXPECT_FALSE(inputs.AnyLineTookLapsBefore(2));
    EXPECT_TRUE(inputs.Watch(2, kStart + 60 * kMinute, notices).empty());
    inputs.EndRun();
    EXPECT_TRUE(inputs.AnyLineTookLapsBefore(2));
    EXPECT_FALSE(inputs.AnyLineTookLapsBefore(0));

    const int64_t second = kStart + 120 * kMinute;
    inputs.BeginRun(second);
    EXPECT_TRUE(inputs.Watch(2, second + 9 * kMinute, notices).empty()) << "not ten minutes yet";
    // The limit is inclusive and, without an event yet, counts from the start of this run: 9
    // minutes give nothing, exactly 10 give the warning. The lap of the first run, over 100
    // minutes back, does not make the line quiet at once.
    std::vector<InputNews> news = inputs.Watch(2, second + 10 * kMinute, notices);
    ASSERT_EQ(news.size(), 1u) << "team 2's line never took a lap";
    EXPECT_EQ(news[0].cause, "quiet 1");
    EXPECT_EQ(news[0].level, Notice::Warning);
    EXPECT_NE(news[0].text.find("gpi1=udp:7400/lane1 has had no event for 10 minutes"),
              std::string::npos);
    EXPECT_NE(inputs.RowText(0, second + 12 * kMinute).find("no event on it for 12 minutes"),
              std::string::npos);
    // Watch() only returns news; putting it in the list is the caller's work. The test does so
    // before the next Watch(), which is handed the same list.
    notices.Raise(Notice{news[0].cause, news[0].level, news[0].text, second + 10 * kMinute});
    EXPECT_TRUE(inputs.Watch(2, second + 11 * kMinute, notices).empty()) << "said once";

    inputs.Note(0, inputs.LineSource(0), second + 12 * kMinute);
    news = inputs.Watch(2, second + 13 * kMinute, notices);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].level, Notice::Info);
    EXPECT_EQ(news[0].text, "gpi1=udp:7400/lane1 has events again.");
    inputs.EndRun();
    // The last event is 48 minutes old here, well past the limit, so the empty result comes from
    // EndRun() and not from the times.
    EXPECT_TRUE(inputs.Watch(2, second + 60 * kMinute, NoticeList()).empty())
        << "between runs nothing is quiet";
}

// The remote control's rules, as the operator's buttons have them.
TEST(RemoteRules, VerdictsFollowTheOperatorsRules) {
    OperatorActions::Facts running;
    running.running = true;
    running.teams = 3;
    running.loops = 10;
    // Chosen for the edges with 10 laps and 3 teams: team 1 has all 10 to go, so no lap can be
    // given back; team 2 has 0, so none can be taken; team 3 has 5, so giving back is allowed.
    running.counts = {10, 0, 5, 10, 10, 10};
    OperatorActions::Facts stopped = running;
    stopped.running = false;
    OperatorActions::Facts ending = running;
    ending.ending = true;
    OperatorActions::Facts settings = stopped;
    settings.settingsOpen = true;
    OperatorActions::Facts stoppable = running;
    stoppable.stopAllowed = true;
    using Act = RemoteControl::Act;
    struct Case {
        const char* command;
        int team;
        // Refers to one of the Facts above without copying it, so those have to outlive the table.
        // Each of them differs from the set it was copied from in a single flag, which ties a
        // refusal to one rule.
        const OperatorActions::Facts& facts;
        Act act;
        int status;
        const char* why; // a part of the refusal's body
    };
    // Accepted commands carry status 0, since their answer is made after the action. Team 0 is
    // fine for start and stop, which name no team, but is refused for a lap because requests count
    // teams from 1.
    const std::vector<Case> cases = {
        {"start", 0, stopped, Act::Start, 0, ""},
        {"start", 0, running, Act::Refuse, 409, "A run is going already"},
        {"start", 0, settings, Act::Refuse, 409, "The settings dialog is open"},
        {"lap", 1, ending, Act::Refuse, 503, "The program is ending"},
        {"stop", 0, running, Act::Refuse, 403, "control_stop=1 in config.ini allows it"},
        {"stop", 0, stoppable, Act::Stop, 0, ""},
        {"lap", 1, stopped, Act::Refuse, 409, "No run is going"},
        {"lap", 1, running, Act::Lap, 0, ""},
        {"lap", 2, running, Act::Refuse, 409, "Team 2 has no laps to go"},
        {"lap", 4, running, Act::Refuse, 409, "There is no team 4 in this run (3 teams)"},
        {"lap", 0, running, Act::Refuse, 409, "There is no team 0"},
        {"giveback", 3, running, Act::GiveBack, 0, ""},
        {"giveback", 1, running, Act::Refuse, 409, "Team 1 has all its laps to go"},
    };
    for (const Case& c : cases) {
        BoardWebView::ControlRequest request;
        request.command = c.command;
        request.team = c.team;
        const RemoteControl::Verdict verdict = RemoteControl::Judge(request, c.facts);
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.team));
        EXPECT_EQ(verdict.act, c.act);
        EXPECT_EQ(verdict.status, c.status);
        // An empty text is found in any body, so for accepted commands this checks nothing; it
        // matters for the refusals.
        EXPECT_NE(verdict.body.find(c.why), std::string::npos) << verdict.body;
        if (c.act == Act::Refuse) {
            EXPECT_EQ(verdict.body.rfind("{\"error\":\"", 0), 0u) << verdict.body;
        }
    }
}

namespace {
// The operator's side for the remote control: a run of two teams.
class CountingActions : public OperatorActions {
public:
    Facts facts;
    std::vector<std::string> done;
    CountingActions() {
        facts.running = true;
        facts.teams = 2;
        facts.loops = 3;
        facts.counts = {3, 3, 0, 0, 0, 0};
    }
    Facts RemoteFacts() const override { return facts; }
    void ToggleRun() override { done.push_back("toggle"); }
    void TakeOver() override {
        done.push_back("takeover");
        facts.following = false;
    }
    LapOutcome TakeLapFrom(int team, const EventSource& source, int64_t tapAgeMs = -1) override {
        tapAges.push_back(tapAgeMs);
        done.push_back("lap " + std::to_string(team) + " " + source.Text());
        if (holdLaps)
            return LapOutcome::Held;
        --facts.counts[team];
        return LapOutcome::Counted;
    }
    bool holdLaps = false; // the laps it is given are doubtful
    void GiveLapBackFrom(int team, const EventSource& source) override {
        ++facts.counts[team];
        done.push_back("giveback " + std::to_string(team) + " " + source.Text());
    }
    std::vector<int64_t> tapAges;
    RequestKeys keys;
    RequestKeys::Seen LookUpKey(const std::string& key, KeptKey* first) override {
        return keys.LookUp(key, first, nullptr);
    }
    std::string StateAfterRemote(const std::string& key, int, int held) override {
        std::string state = "state " + std::to_string(facts.counts[0]) + (held ? " held" : "");
        if (!key.empty())
            keys.Keep({key, 200, state});
        return state;
    }
};

BoardWebView::ControlRequest Request(uint64_t id, const char* command, int team) {
    BoardWebView::ControlRequest r;
    r.id = id;
    r.command = command;
    r.team = team;
    r.client = "192.0.2.7";
    return r;
}
} // namespace

// Requests wait for the window's thread and are acted on in order, each
// judged on the state the one before left; one that can't be woken for is
// given back, and only that one.
TEST(RemoteQueue, QueuedRequestsAreActedOnInOrderOnce) {
    // Atomic because the wake callback runs on the web thread below as well as on the test's own.
    std::atomic<bool> canWake{true};
    std::atomic<int> wakes{0};
    // Returning false means the window could not be woken; only wakes that succeed are counted.
    WindowWake wake([&] {
        if (!canWake)
            return false;
        ++wakes;
        return true;
    });
    RemoteControl remote(wake);
    std::vector<std::string> answers;
    const auto answer = [&](uint64_t id, int status, std::string body) {
        answers.push_back(std::to_string(id) + " " + std::to_string(status) + " " + body);
    };

    std::thread web([&] {
        for (uint64_t id = 1; id <= 4; ++id)
            EXPECT_TRUE(remote.Queue(Request(id, "lap", 1)));
    });
    // Joining before anything is taken makes the outcome certain: all four requests are waiting,
    // and the first one's wake stands for the rest.
    web.join();
    EXPECT_EQ(wakes, 1) << "one wake is pending at a time";
    CountingActions actions;
    // The wake is marked as taken before the queue is emptied. The other way round, a request
    // arriving between the two steps would find a wake still pending, ask for none and be left
    // waiting.
    wake.Taken();
    remote.Take(actions, answer);
    // Team 1 starts with 3 laps: requests 1 to 3 leave 2, 1 and 0, and request 4 is judged on that
    // 0 and refused. It is still answered, but leaves no entry in the actions.
    EXPECT_EQ(answers,
              (std::vector<std::string>{"1 200 state 2", "2 200 state 1", "3 200 state 0",
                                        "4 409 {\"error\":\"Team 1 has no laps to go\"}"}));
    EXPECT_EQ(actions.done,
              (std::vector<std::string>{"lap 0 http 192.0.2.7", "lap 0 http 192.0.2.7",
                                        "lap 0 http 192.0.2.7"}));
    answers.clear();
    remote.Take(actions, answer);
    EXPECT_TRUE(answers.empty()) << "each request is acted on once";

    canWake = false;
    EXPECT_FALSE(remote.Queue(Request(5, "giveback", 1))) << "no wake: given back (503)";
    remote.Take(actions, answer);
    EXPECT_TRUE(answers.empty()) << "a request given back is not acted on later";
    canWake = true;
    EXPECT_TRUE(remote.Queue(Request(6, "giveback", 1))) << "the owed wake is tried again";
    // Request 6 was accepted and is waiting; Drop() discards it without an answer or an action.
    remote.Drop();
    remote.Take(actions, answer);
    EXPECT_TRUE(answers.empty()) << "dropped with the web view's connections";
}

// A lap or give-back sent again with its idempotency key (its answer was
// lost) gets its first answer and counts nothing; a refused one keeps no key;
// keys of an earlier run are stale; start and stop take no key.
TEST(RemoteQueue, ARequestSentAgainWithItsKeyCountsOnce) {
    WindowWake wake([] { return true; });
    RemoteControl remote(wake);
    CountingActions actions;
    actions.facts.counts = {1, 3, 0, 0, 0, 0};
    std::vector<std::string> answers;
    const auto take = [&](uint64_t id, const char* command, int team, const std::string& key) {
        BoardWebView::ControlRequest r = Request(id, command, team);
        r.key = key;
        EXPECT_TRUE(remote.Queue(r));
        wake.Taken();
        remote.Take(actions, [&](uint64_t, int status, std::string body) {
            answers.push_back(std::to_string(status) + " " + body);
        });
        return answers.back();
    };
    EXPECT_EQ(take(1, "lap", 1, "north-1-1"), "200 state 0");
    EXPECT_EQ(take(2, "lap", 1, "north-1-1"), "200 state 0") << "the first answer again";
    EXPECT_EQ(take(3, "lap", 1, "north-1-2"), "409 {\"error\":\"Team 1 has no laps to go\"}");
    EXPECT_EQ(take(4, "giveback", 1, "north-1-3"), "200 state 1");
    EXPECT_EQ(take(5, "lap", 1, "north-1-2"), "200 state 0") << "a refused key is judged anew";
    EXPECT_EQ(take(6, "giveback", 1, "north-1-3"), "200 state 1");
    EXPECT_EQ(actions.done,
              (std::vector<std::string>{"lap 0 http 192.0.2.7", "giveback 0 http 192.0.2.7",
                                        "lap 0 http 192.0.2.7"}));
    actions.keys.BeginRun(); // STOP and START
    EXPECT_EQ(take(7, "giveback", 1, "north-1-3").substr(0, 4), "409 ");
    EXPECT_NE(answers.back().find("used in another run"), std::string::npos) << answers.back();
    actions.facts.running = false;
    EXPECT_EQ(take(8, "start", 0, "north-1-3").substr(0, 4), "200 ") << "start takes no key";
    EXPECT_EQ(actions.done.back(), "toggle");
}

// A station may take laps for its teams and give back its own last lap of
// the run, nothing else; its laps carry its name; the operator's secret may
// do everything as before.
TEST(RemoteQueue, AStationCountsItsTeamsAndTakesBackOnlyItsOwnLastLap) {
    WindowWake wake([] { return true; });
    RemoteControl remote(wake);
    Station north;
    north.number = 3;
    north.name = "north";
    north.teams = {true, false, false, false, false, false};
    const std::vector<Station> stations = {north};
    struct StationActions : CountingActions {
        const std::vector<Station>* stations = nullptr;
        Facts RemoteFacts() const override {
            Facts f = facts;
            f.stations = stations;
            return f;
        }
    } actions;
    actions.stations = &stations;
    actions.facts.runStartMs = 1000;
    // A request queued and acted on: "<status> <body>".
    const auto send = [&](const BoardWebView::ControlRequest& r) {
        EXPECT_TRUE(remote.Queue(r));
        wake.Taken();
        std::string got;
        remote.Take(actions, [&](uint64_t, int status, std::string body) {
            got = std::to_string(status) + " " + body;
        });
        return got;
    };
    const auto take = [&](uint64_t id, const char* command, int team, int station) {
        BoardWebView::ControlRequest r = Request(id, command, team);
        r.station = station;
        return send(r);
    };
    const struct {
        const char* command;
        int team, station;
        std::string answer; // its start
    } steps[] = {
        {"giveback", 1, 3,
         "403 {\"error\":\"Station north gives back only its own last lap, and it "
         "has none in this run"},
        {"lap", 1, 3, "200 state 2"},
        {"lap", 2, 3, "403 {\"error\":\"Station north does not count team 2 (it counts team 1)"},
        {"start", 0, 3, "403 {\"error\":\"Station north may take laps and give back its own"},
        {"stop", 0, 3, "403 "},
        {"lap", 2, 0, "200 "}, // the operator's secret: any team
        {"giveback", 2, 3,
         "403 {\"error\":\"Station north gives back only its own last lap (team 1)"},
        {"giveback", 1, 3, "200 state 3"},
        {"giveback", 1, 3, "403 "}, // taken back already
        {"lap", 1, 7, "403 {\"error\":\"This station is not in config.ini"},
        {"lap", 1, 3, "200 state 2"},
    };
    uint64_t id = 0;
    for (const auto& step : steps) {
        const std::string got = take(++id, step.command, step.team, step.station);
        EXPECT_EQ(got.substr(0, step.answer.size()), step.answer)
            << step.command << " " << step.team << " by " << step.station << ": " << got;
    }
    EXPECT_EQ(actions.done.front(), "lap 0 http 192.0.2.7 station north");
    // Its page asks who it is; the operator's secret is no station.
    EXPECT_EQ(take(++id, "station", 0, 3).substr(0, 4), "200 ");
    EXPECT_EQ(take(++id, "station", 0, 0),
              "403 {\"error\":\"This is the secret of control=, not of a station\"}");
    // A tap's age goes to the lap; a tap of another run counts nothing.
    BoardWebView::ControlRequest tapped = Request(++id, "lap", 1);
    tapped.station = 3;
    tapped.run = 1000;
    tapped.tappedMs = 40'000;
    tapped.offsetMs = 57'500; // the page's clock is behind
    actions.facts.nowWallMs = 100'000;
    EXPECT_EQ(send(tapped).substr(0, 4), "200 ");
    EXPECT_EQ(actions.tapAges.back(), 2500);
    const size_t laps = actions.tapAges.size();
    tapped.id = ++id;
    actions.facts.runStartMs = 3000;
    EXPECT_EQ(send(tapped).substr(0, 4), "409 ");
    EXPECT_EQ(actions.tapAges.size(), laps);
    // A lap held as doubtful is answered so, and is not the station's to give back.
    actions.facts.runStartMs = 1000;
    EXPECT_EQ(take(++id, "giveback", 1, 3).substr(0, 4), "200 "); // the lap tapped above
    actions.holdLaps = true;
    EXPECT_EQ(take(++id, "lap", 1, 3), "200 state 2 held");
    EXPECT_EQ(take(++id, "giveback", 1, 3).substr(0, 4), "403 ");
    actions.holdLaps = false;
    // A new run: the last lap of the one before is not the station's to take back.
    actions.facts.runStartMs = 2000;
    EXPECT_EQ(take(++id, "giveback", 1, 3).substr(0, 4), "403 ");
}

// When a station's tap was tapped, by the program's clock: the page's clock
// corrected by the offset it measured, else the time between tap and sending.
TEST(RemoteQueue, ATapsAgeIsItsPagesClockMadeTheProgramsOrNothing) {
    const int64_t now = 1'800'000'010'000;
    const std::optional<int64_t> none;
    const struct {
        int64_t tapped, sent;
        std::optional<int64_t> offset;
        int64_t age;
    } cases[] = {
        {-1, -1, none, -1},                              // not a station's tap
        {1'800'000'004'000, 1'800'000'009'000, 0, 6000}, // same clocks
        {4'000, 9'000, 1'799'999'998'000, 8000},         // a page's clock far off, offset known
        {4'000, 9'000, none, 5000},                      // no offset yet: tap to sending
        {9'000, 4'000, none, -1},                        // sent before it was tapped
        {1'800'000'004'000, -1, 7'000, -1},              // after now by the program's clock
        {1'800'000'010'000, -1, 0, 0},
    };
    for (const auto& c : cases) {
        BoardWebView::ControlRequest r;
        r.tappedMs = c.tapped;
        r.sentMs = c.sent;
        r.offsetMs = c.offset;
        EXPECT_EQ(RemoteControl::TapAgeMs(r, now), c.age) << c.tapped << " " << c.sent;
    }
}

namespace {
// An event loop whose tasks run when the test says a turn ends.
class TurnLoop : public EventLoop {
public:
    std::vector<std::function<void()>> tasks;
    void RunLater(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    bool WakeForLines() override { return true; }
    bool StartTimer(SessionTimer, unsigned, std::string*) override { return true; }
    void StopTimer(SessionTimer) override {}
    void EndTurn() {
        // The tasks are swapped out first, so one queued by a running task waits for the next
        // turn. Running them in place would also let push_back invalidate the loop's iterators.
        std::vector<std::function<void()>> now;
        now.swap(tasks);
        for (auto& task : now)
            task();
    }
};
} // namespace

// However many changes come in a turn, the web view is given the board once,
// after what must be written first; nothing once it has ended.
TEST(Publisher, OncePerTurnAndOnlyAfterTheJournal) {
    TurnLoop loop;
    BoardOutput board;
    std::vector<std::string> order;
    int states = 0;
    // The first callback builds the board's state and counts how often that happens; the second
    // stands for the journal's commit. Together with the observer they record the order of a turn.
    Publisher publisher(
        loop, board,
        [&] {
            ++states;
            return BoardState();
        },
        [&] { order.push_back("commit"); });
    publisher.SetObserver([&] { order.push_back("publish"); });
    publisher.Changed();
    EXPECT_TRUE(loop.tasks.empty()) << "no web view: nothing to publish";

    std::string error;
    ASSERT_TRUE(publisher.Start("127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)), "",
                                "", nullptr, &error))
        << error;
    ASSERT_NE(publisher.WebView(), nullptr);
    // Starting queues a publication of its own. It is run and its traces cleared here, so the
    // figures below belong to the 50 changes alone.
    loop.EndTurn(); // the first publication
    order.clear();
    states = 0;
    for (int i = 0; i < 50; ++i)
        publisher.Changed();
    // The first change queues the task and the other 49 find it waiting.
    EXPECT_EQ(loop.tasks.size(), 1u);
    loop.EndTurn();
    EXPECT_EQ(order, (std::vector<std::string>{"commit", "publish"}));
    EXPECT_EQ(states, 1);
    publisher.Changed();
    loop.EndTurn();
    EXPECT_EQ(states, 2) << "a change in the next turn is published in it";

    publisher.Changed();
    // The task queued by the change outlives Stop() and still runs: it commits but no longer
    // publishes. The order is cleared after Stop(), so the commit checked below is that task's.
    publisher.Stop();
    order.clear();
    loop.EndTurn();
    EXPECT_EQ(order, (std::vector<std::string>{"commit"})) << "ended: nothing published";
    EXPECT_EQ(publisher.WebView(), nullptr);
}
