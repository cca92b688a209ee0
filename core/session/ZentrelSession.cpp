#include "ZentrelSession.h"

#include "BoardLayout.h"
#include "BoardRaster.h"
#include "Broker.h"
#include "ConfigLoader.h"
#include "KeyRouter.h"
#include "MinLaps.h"
#include "StationLinks.h"

#include <algorithm>
#include <limits>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
constexpr const char* CAPTION = "Zentrel";
constexpr const char* CONFIG_CAPTION = "Zentrel config file";
constexpr const char* INIT_CAPTION = "Zentrel init window";
constexpr const char* JOURNAL_CAPTION = "Zentrel journal";
constexpr const char* GPI_CAPTION = "Zentrel GPI lines";
constexpr const char* WEB_CAPTION = "Zentrel web view";
constexpr const char* KEYS_CAPTION = "Zentrel team keys";
constexpr const char* CUES_CAPTION = "Zentrel last lap and finish";
constexpr const char* HELD_CAPTION = "Zentrel doubtful laps";
constexpr const char* BROKER_CAPTION = "Zentrel broker";
// The remote control's requests made of laps sent through the broker: no
// HTTP client waits for their answers.
constexpr uint64_t BROKER_REQUEST_IDS = uint64_t(1) << 62;

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ZentrelSession::ZentrelSession(SessionView& view, std::string executablePath)
    : m_view(view), m_wallClock(&WallMs), m_executablePath(std::move(executablePath)),
      m_configPath(ConfigPathBeside(m_executablePath)),
      m_publisher(
          view, m_board, [this] { return CurrentState(); },
          [this] {
              if (m_pacer.CommitPending())
                  m_pacer.Commit();
          }),
      m_wake([this] { return m_view.WakeForLines(); }),
      m_teller(view,
               Teller::Hooks{[this] { return m_run.Running(); }, [this] { return m_wallClock(); },
                             [this](const Notice& notice) {
                                 m_journal.Notice(notice.wallMs, NoticeLevelName(notice.level),
                                                  notice.text);
                             },
                             [this] { m_publisher.Changed(); }}),
      m_pacer(m_journal, view, [this](bool failed, const std::string& text) {
          // The failure is told once the lap that ran into it is counted and
          // shown; the recovery closes it.
          if (!failed)
              m_teller.Resolve("journal");
          Tell("journal", failed ? Notice::Error : Notice::Info, text, JOURNAL_CAPTION, failed);
      }) {}

ZentrelSession::~ZentrelSession() {
    Shutdown();
}

bool ZentrelSession::Start() {
    int64_t holder = 0;
    m_instanceLock = std::make_unique<InstanceLock>(m_view.InstanceLockFolder(), m_configPath);
    if (!m_instanceLock->Acquire(&holder)) {
        m_instanceLock.reset();
        // The copy that runs may be in the middle of a run: this box stays
        // clear of its boards and leaves it the keyboard.
        FailStart("Zentrel is already running with this config file (process " +
                      std::to_string(holder) + "):\n" + m_configPath,
                  CAPTION, Beside::OtherPrograms);
        return false;
    }
    char error[ERROR_TEXT_BYTES] = "";
    m_notes = StartupNotes();
    if (!LoadConfigFile(m_configPath, m_config, m_gpiLines, error, m_notes.Observer(),
                        m_inputs.Observer())) {
        FailStart(error, CONFIG_CAPTION);
        return false;
    }
    // What the config check would point out goes to the error output at every
    // start; the box comes once the windows are up.
    m_notes.Review(m_config, m_view.Screens());
    // Doubtful laps: a line that can't be read is in the start-up notes.
    m_minLaps = MinLapsOf(m_config, nullptr);
    // The broker likewise.
    {
        std::vector<std::string> brokerProblems;
        m_brokerSettings = BrokerOf(m_config, m_configPath, MqttLink::TlsBuilt(), &brokerProblems);
        for (const std::string& problem : brokerProblems)
            m_notes.Add(problem);
    }
    // Sounds, notices and the flash: what config.ini asks for, ready to go.
    std::vector<std::string> problems;
    m_finish.Prepare(
        m_config, m_configPath, [this] { m_wake.Post(); }, &problems);
    for (const std::string& problem : problems)
        m_notes.Add(problem);
    m_notes.WriteTo(stderr, m_configPath);
    // The board first: it is what the audience sees.
    std::vector<MirrorPlan> mirrors;
    if (!PlanMirrors(m_config, &mirrors, error)) {
        FailStart(error, INIT_CAPTION);
        return false;
    }
    std::string why;
    std::unique_ptr<BoardTextPainter> text;
    if (!m_view.CreateBoardWindows(m_config, mirrors, m_board, &why) ||
        !(text = m_view.BoardText(m_config.fontFace.data(), m_config.bold, &why))) {
        FailStart(why, INIT_CAPTION);
        return false;
    }
    if (!m_board.Init(std::move(text), m_config.fontSizes, m_config.teamColours, error)) {
        FailStart(error, INIT_CAPTION);
        return false;
    }
    // config.ini names the journal ("default": the user's own state folder; a
    // relative path is beside config.ini). One that cannot be used is reported
    // once the windows are up, and the program counts without it.
    m_journal.Open(m_config.journal.data(), m_configPath);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        m_view.EnableRow(i, false);
    // The broker is connected in the background: nothing waits for it. A
    // follower goes on with what its journal has of the followed run; the
    // broker keeps the rest for it. An owner connects once the question of
    // an unfinished run is answered: what the broker says is taken then.
    if (m_brokerSettings && m_brokerSettings->follow) {
        StartBroker();
        FollowFromJournal();
    } else {
        OfferToResume();
        StartBroker();
    }
    return true;
}

void ZentrelSession::FailStart(const std::string& text, const char* caption, Beside beside) {
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    std::fflush(stderr);
    m_startFailed = true;
    if (beside == Beside::OtherPrograms)
        m_view.ShowBoxBesideOthers(text, caption, MessageIcon::Error);
    else
        m_view.ShowBox(text, caption, MessageIcon::Error);
    m_ended = true;
    m_view.EndWindow();
}

// A run the program did not end (it was killed, the power went, the journal
// failed in it) is offered before anything else happens.
void ZentrelSession::OfferToResume() {
    const std::optional<JournalKeeper::Offer> offer = m_journal.TakeOffer(m_config.teamCount);
    if (!offer)
        return;
    if (offer->kind == JournalKeeper::Offer::Shown) {
        Tell("journal", Notice::Warning, offer->text, JOURNAL_CAPTION);
        return;
    }
    if (offer->kind == JournalKeeper::Offer::FailedRun) {
        std::fprintf(stderr, "zentrel: %s\n", offer->text.c_str());
        std::fflush(stderr);
    }
    if (!m_view.Ask(offer->text, JOURNAL_CAPTION)) {
        m_journal.Decline(*offer);
        return;
    }
    const std::vector<JournalEvent> events = m_journal.Accept(*offer);
    // The run goes on with its requests' keys; a run begun anew has none.
    m_runEvents = 0;
    if (offer->run && !offer->NewRun()) {
        m_keys.Resume(Journal().Keys(offer->run->id));
        m_runEvents = static_cast<int64_t>(events.size());
    } else {
        m_keys.BeginRun();
    }
    if (offer->run) {
        GoOnWith(*offer->run, events);
    } else {
        m_run.Resume(offer->counts);
        m_finish.Begin(m_config.teamCount, Moment{m_clock(), m_wallClock()});
    }
    m_heldNumber = 0;
    const int64_t start = m_wallClock();
    if (offer->NewRun())
        m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters(), start);
    const bool goesOn = offer->run && !offer->NewRun();
    m_brokerRun = goesOn ? offer->run->startWallMs : start;
    EnterRunning();
    if (!goesOn)
        m_broker.Publish(BrokerEvent(RunEvent::Kind::Start, start));
    if (offer->NewRun())
        m_pacer.Report(); // whether the journal took the new run
    else if (offer->run)
        HoldAgain(offer->run->id);
}

// A run goes on at its teams, laps and counts. Lap times and places go on from
// its events; nothing is rung again for laps counted before.
void ZentrelSession::GoOnWith(const JournalRun& run, const std::vector<JournalEvent>& events) {
    m_config.teamCount = std::clamp(run.teams, 0, TEAM_COUNT_MAX);
    m_config.loopCount = run.loops;
    m_run.Resume(run.counts);
    m_finish.Replay(run, events);
}

void ZentrelSession::WindowShown() {
    if (m_windowsUp || m_ended)
        return;
    m_windowsUp = true;
    m_view.PlaceClearOfBoards();
    StartWebView();
    ShowTitle();
    if (!m_brokerProblem.empty())
        Tell("broker", Notice::Warning, m_brokerProblem, BROKER_CAPTION);
    // A resumed run is going already: what the operator must know comes as
    // notices then, not as boxes.
    if (!m_journal.OpenProblem().empty())
        Tell("journal", Notice::Error, m_journal.OpenProblem(), JOURNAL_CAPTION, true);
    // A team whose every line failed to open takes laps from keys and buttons
    // only; the operator is told once the windows are up.
    const std::string dead = m_inputs.DeadLinesText();
    if (!dead.empty())
        Tell("gpi", Notice::Warning, dead, GPI_CAPTION);
    // The findings are on the error output already.
    const std::string notes = m_notes.TextToShowOnce(m_configPath);
    if (notes.empty())
        return;
    if (m_run.Running())
        Tell("config", Notice::Warning, notes, CONFIG_CAPTION);
    else
        m_view.ShowBox(notes, CONFIG_CAPTION, MessageIcon::Warning);
}

void ZentrelSession::Tell(const std::string& cause, Notice::Level level, const std::string& text,
                          const char* caption, bool unhealthy) {
    m_teller.Tell(cause, level, text, caption, unhealthy);
}

void ZentrelSession::Tell(const std::vector<InputNews>& news) {
    for (const InputNews& item : news)
        Tell(item.cause, item.level, item.text, GPI_CAPTION, item.unhealthy);
}

void ZentrelSession::ClearNotices() {
    m_teller.Clear();
}

bool ZentrelSession::KeyDownInBox(int32_t code) {
    return m_run.Running() && KeyDown(code, false);
}

// The controls, the board and the polling of a run, however it began.
void ZentrelSession::EnterRunning(int64_t runStartMs) {
    m_inputs.BeginRun(runStartMs < 0 ? m_wallClock() : runStartMs);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        const bool inUse = i < m_config.teamCount;
        if (inUse)
            m_view.ShowCount(i, m_run.Counter(i));
        m_view.EnableRow(i, inUse);
    }
    m_view.ShowRunState(true, STOP_TEXT);
    m_finish.LightFlash();
    DrawBoard();
    UpdateFlash();
    // Only lines read by value are polled. A network line's event wakes the
    // window at once (from the line's thread), so a run with network lines
    // alone, or none, has no timer at all: nothing runs while nothing happens.
    // One wake is pending at a time.
    if (GpiPoller::NeedsPolling(m_gpiLines)) {
        std::string why;
        m_pollTimerOn = m_view.StartTimer(SessionTimer::Poll, POLL_PERIOD_MS, &why);
        if (!m_pollTimerOn)
            Tell("gpi poll", Notice::Error,
                 "The GPI lines can't be read during this run: " + why +
                     ". Keys and buttons take laps; STOP and START again to retry.",
                 GPI_CAPTION, true);
    }
    GrabTeamKeys();
    // Only a line that took laps in an earlier run can turn quiet: a first run
    // runs no watch either. A watch that can't be had leaves it to /health.
    if (m_inputs.AnyLineTookLapsBefore(m_config.teamCount)) {
        std::string why;
        m_view.StartTimer(SessionTimer::Watch, WATCH_PERIOD_MS, &why);
    }
    // A wake that can't be posted is owed: the next event tries again.
    m_poller.Start(m_clock(), m_gpiLines, m_config.onclose, [this] { m_wake.Post(); });
    // A line lost between runs is named at START, not at its next event.
    ShowLostLines();
}

void ZentrelSession::LeaveRunning() {
    DropHeldLaps("dropped: not decided before STOP");
    m_broker.Publish(BrokerEvent(RunEvent::Kind::Stop));
    m_inputs.EndRun();
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        m_view.EnableRow(i, false);
    m_view.ShowRunState(false, START_TEXT);
    m_run.Stop();
    UpdateFlash();
    m_board.Clear();
    m_publisher.Changed();
    m_view.StopTimer(SessionTimer::Poll);
    m_pollTimerOn = false;
    if (m_keysGrabbed) {
        m_view.ReleaseTeamKeys();
        m_keysGrabbed = false;
    }
    m_poller.Stop(m_gpiLines);
    // What was only true during the run is over; its notices stay listed.
    m_view.StopTimer(SessionTimer::Watch);
    m_teller.Resolve("keys");
    m_teller.Resolve("gpi poll");
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        m_teller.Resolve(TeamInputs::QuietCause(i));
    m_pacer.EndRun();
}

void ZentrelSession::ToggleRun() {
    if (m_broker.Following()) {
        TakeOver();
        return;
    }
    if (m_run.Running()) {
        LeaveRunning();
        return;
    }
    m_teller.BeginRun();
    m_keys.BeginRun();
    m_runEvents = 0;
    m_heldNumber = 0;
    m_run.Start(m_config.loopCount);
    const Moment start{m_clock(), m_wallClock()};
    m_finish.Begin(m_config.teamCount, start);
    m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters(), start.wallMs);
    m_brokerRun = start.wallMs;
    m_pacer.Report();
    EnterRunning(start.wallMs);
    m_broker.Publish(BrokerEvent(RunEvent::Kind::Start, start.wallMs));
}

LapOutcome ZentrelSession::CountLap(int team, const EventSource& source,
                                    std::optional<uint32_t> arrival, uint32_t maxAgeMs,
                                    bool decided) {
    // A follower takes no laps: the owner counts them.
    if (m_broker.Following())
        return LapOutcome::NotTaken;
    if (!m_run.Running() || team < 0 || team >= TEAM_COUNT_MAX || m_run.Counter(team) <= 0)
        return LapOutcome::NotTaken;
    const uint32_t now = m_clock();
    Moment at{now, m_wallClock()};
    // An event that waited (a busy window, a held-up program) is timed when
    // it arrived, on both clocks.
    const uint32_t waited = arrival ? now - *arrival : 0;
    if (waited > 0 && waited < maxAgeMs)
        at = Moment{*arrival, at.wallMs - waited};
    // Sooner than the team's shortest lap after its last one: doubtful.
    if (!decided && m_finish.Results().Team(team).laps > 0) {
        const int64_t since = ElapsedMs(m_finish.Results().LastMoment(team), at);
        if (HeldLaps::Doubtful(since, m_minLaps[team])) {
            HoldLap(team, HeldLaps::Lap{at, source, since});
            return LapOutcome::Held;
        }
    }
    if (!m_run.TakeLap(team))
        return LapOutcome::NotTaken;
    m_inputs.Note(team, source, at.wallMs);
    m_finish.Lap(team, at, m_run.Counter(team));
    JournalEventOf(team, -1, source, at);
    ShowChangedCount(team);
    m_finish.Cue(team, m_run.Counter(team));
    TellCueFailures();
    return LapOutcome::Counted;
}

void ZentrelSession::HoldLap(int team, const HeldLaps::Lap& given) {
    const std::string cause = "held " + std::to_string(team + 1);
    HeldLaps::Lap lap = given;
    if (lap.number == 0)
        lap.number = ++m_heldNumber;
    if (!m_held.Hold(team, lap)) {
        Tell("held dropped", Notice::Warning,
             HeldLaps::DecisionText(team, lap,
                                    "dropped: " + std::to_string(HeldLaps::MOST_PER_TEAM) +
                                        " of its laps are held already"),
             HELD_CAPTION);
        return;
    }
    if (given.number == 0) {
        // Written with the run's events: a crash leaves it held after the resume.
        HeldLapRow row;
        row.number = lap.number;
        row.team = team;
        row.wallMs = lap.at.wallMs;
        row.sinceMs = lap.sinceLastMs;
        row.source = lap.source.Text();
        Journal().RecordHeld(row);
        m_pacer.Recorded();
        RunEvent e = BrokerEvent(RunEvent::Kind::Held, lap.at.wallMs);
        e.team = team + 1;
        e.held = lap.number;
        e.sinceMs = lap.sinceLastMs;
        e.source = row.source;
        m_broker.Publish(e);
    }
    Tell(cause, Notice::Warning, m_held.Text(team), HELD_CAPTION);
    m_view.ShowHeldLap(team, true);
    m_publisher.Changed();
}

void ZentrelSession::HoldAgain(int64_t run) {
    for (const HeldLapRow& row : Journal().Undecided(run, &m_heldNumber)) {
        if (row.team < 0 || row.team >= m_config.teamCount)
            continue;
        // Its source as the journal has it, its moment by the wall clock (the
        // tick was the program's before).
        HeldLaps::Lap lap{Moment{std::nullopt, row.wallMs}, EventSource::FromText(row.source),
                          row.sinceMs, row.number};
        HoldLap(row.team, lap);
    }
}

void ZentrelSession::DecideHeldLap(int team, bool count) {
    std::optional<HeldLaps::Lap> lap = m_held.Take(team);
    if (!lap)
        return;
    const std::string how = count ? "counted by the operator" : "dropped by the operator";
    bool counted = false;
    if (count) {
        // At its own time where that keeps the team's laps in order.
        const bool inOrder =
            lap->at.tick && ElapsedMs(m_finish.Results().LastMoment(team), lap->at) > 0;
        counted = CountLap(team,
                           lap->source.Noted("held " + HeldLaps::Seconds(lap->sinceLastMs) +
                                             " after its last lap, " + how),
                           inOrder ? lap->at.tick : std::nullopt,
                           std::numeric_limits<uint32_t>::max(), true) == LapOutcome::Counted;
    }
    const char* decision = count && counted ? "counted" : "dropped";
    Journal().RecordDecision(lap->number, decision, "the operator", m_wallClock());
    m_pacer.Recorded();
    RunEvent e = BrokerEvent(RunEvent::Kind::Decided);
    e.team = team + 1;
    e.held = lap->number;
    e.decision = decision;
    m_broker.Publish(e);
    const std::string cause = "held " + std::to_string(team + 1);
    if (m_held.Count(team) > 0)
        Tell(cause, Notice::Warning, m_held.Text(team), HELD_CAPTION);
    else
        m_teller.Resolve(cause);
    // Journaled and listed; the notice line goes back to what is still open.
    Tell("held decided", Notice::Info,
         HeldLaps::DecisionText(
             team, *lap, count && !counted ? "not counted: the team has no laps to go" : how),
         HELD_CAPTION);
    m_teller.Resolve("held decided");
    m_view.ShowHeldLap(team, m_held.Count(team) > 0);
    m_publisher.Changed();
}

void ZentrelSession::DropHeldLaps(const std::string& why) {
    const auto all = m_held.TakeAll();
    for (int team = 0; team < TEAM_COUNT_MAX; ++team) {
        for (const HeldLaps::Lap& lap : all[team]) {
            Journal().RecordDecision(lap.number, "dropped", "STOP", m_wallClock());
            m_pacer.Recorded();
            RunEvent e = BrokerEvent(RunEvent::Kind::Decided);
            e.team = team + 1;
            e.held = lap.number;
            e.decision = "dropped";
            m_broker.Publish(e);
            Tell("held decided", Notice::Info, HeldLaps::DecisionText(team, lap, why),
                 HELD_CAPTION);
        }
        if (!all[team].empty()) {
            m_teller.Resolve("held " + std::to_string(team + 1));
            m_view.ShowHeldLap(team, false);
        }
    }
    m_teller.Resolve("held decided");
}

void ZentrelSession::CountLineLap(int team) {
    CountLap(team, m_inputs.LineSource(team), m_poller.LastChangeTick(team));
}

void ZentrelSession::TakeLap(int team) {
    CountLap(team, EventSource::FromButton());
}

// A station's tap is timed when it was tapped, by the station's clock, where
// that is plausible: after the team's last lap (or the start), so that its
// laps stay in order. Else, like any lap, when it arrived.
LapOutcome ZentrelSession::TakeLapFrom(int team, const EventSource& source, int64_t tapAgeMs) {
    if (tapAgeMs < 0 || team < 0 || team >= TEAM_COUNT_MAX || !m_finish.Results().Begun())
        return CountLap(team, source);
    const Moment now{m_clock(), m_wallClock()};
    if (tapAgeMs >= ElapsedMs(m_finish.Results().LastMoment(team), now))
        return CountLap(team, source);
    return CountLap(team, source.Noted("timed by its clock"),
                    *now.tick - static_cast<uint32_t>(tapAgeMs),
                    std::numeric_limits<uint32_t>::max());
}

void ZentrelSession::GiveLapBack(int team) {
    GiveLapBackFrom(team, EventSource::FromButton());
}

void ZentrelSession::GiveLapBackFrom(int team, const EventSource& source) {
    if (m_broker.Following() || !m_run.GiveLapBack(team, m_config.loopCount))
        return;
    m_inputs.Note(team, source, m_wallClock());
    m_finish.GiveBack(team, m_run.Counter(team));
    JournalEventOf(team, +1, source);
    ShowChangedCount(team);
}

// A counter changed: its text and the whole board follow.
void ZentrelSession::ShowChangedCount(int team) {
    m_view.ShowCount(team, m_run.Counter(team));
    DrawBoard();
    UpdateFlash();
}

BoardFace ZentrelSession::Face() const {
    return m_finish.Face(m_config.teamColours, m_config.teamCount, m_run.Counters());
}

void ZentrelSession::DrawBoard() {
    m_board.Show(Face());
    m_publisher.Changed();
}

void ZentrelSession::TellCueFailures() {
    const std::string failure = m_finish.TakeFailures();
    if (failure.empty())
        return;
    // After the lap that ran into it is fully counted and shown.
    m_view.RunLater([this, failure] { Tell("cues", Notice::Warning, failure, CUES_CAPTION); });
}

void ZentrelSession::UpdateFlash() {
    const bool wanted =
        m_run.Running() && m_finish.FlashWanted(m_config.teamCount, m_run.Counters());
    if (wanted == m_flashOn)
        return;
    if (wanted) {
        std::string why;
        m_flashOn = m_view.StartTimer(SessionTimer::Flash, FinishCues::FLASH_MS, &why);
        return;
    }
    m_view.StopTimer(SessionTimer::Flash);
    m_flashOn = false;
    if (m_finish.LightFlash() && m_run.Running())
        DrawBoard();
}

bool ZentrelSession::KeyDown(int32_t code, bool keyCodeWanted) {
    const KeyDecision decision =
        RouteKeyDown(code, m_run.Running(), keyCodeWanted, m_config.teamCount, m_config.teamKeys);
    switch (decision.action) {
    case KeyDecision::CountTeam:
        CountLap(decision.team, EventSource::FromKey(code));
        break;
    case KeyDecision::ShowCode:
        m_view.ShowKeyCode(KeyCodeText(code), KEY_CODE_CAPTION);
        break;
    case KeyDecision::Swallow:
    case KeyDecision::Dispatch:
        break;
    }
    return decision.Consumed();
}

void ZentrelSession::OpenSettings() {
    if (m_run.Running() || m_broker.Following())
        return;
    int32_t teams = m_config.teamCount;
    int32_t loops = m_config.loopCount;
    m_settingsOpen = true;
    const bool taken = m_view.EditSettings(&teams, &loops);
    m_settingsOpen = false;
    if (!taken)
        return;
    m_config.teamCount = teams;
    m_config.loopCount = loops;
    m_publisher.Changed(); // the state's teams and laps
}

void ZentrelSession::OnTimer(SessionTimer timer) {
    switch (timer) {
    case SessionTimer::Poll:
        if (m_run.Running())
            PollGpiLines();
        break;
    case SessionTimer::JournalSync:
        m_pacer.SyncNow();
        break;
    case SessionTimer::Flash:
        if (!m_run.Running())
            break;
        m_finish.Flash();
        DrawBoard(); // only the cells of teams in their bell lap change
        break;
    case SessionTimer::Watch:
        if (m_run.Running())
            Tell(m_inputs.Watch(m_config.teamCount, m_wallClock(), m_teller.List()));
        break;
    case SessionTimer::Count:
        break;
    }
}

void ZentrelSession::LinesArrived() {
    m_wake.Taken();
    TellCueFailures();
    TakeBrokerNews();
    TakeRemoteRequests();
    if (m_run.Running())
        m_poller.TakeArrived(m_gpiLines, [this](int team) { CountLineLap(team); });
    // A line read by a thread of its own wakes the window when its device
    // went away or is back, too.
    ShowLostLines();
}

void ZentrelSession::PollGpiLines() {
    m_wake.Taken(); // a wake that got lost is made up for here
    TakeBrokerNews();
    TakeRemoteRequests();
    m_poller.Poll(m_clock(), m_gpiLines, m_config.onclose,
                  [this](int team) { CountLineLap(team); });
    ShowLostLines();
}

void ZentrelSession::GrabTeamKeys() {
    const std::vector<int32_t> codes = TeamKeyCodes(m_config.teamCount, m_config.teamKeys);
    if (!m_config.globalKeys || codes.empty())
        return;
    const std::vector<std::string> taken = m_view.GrabTeamKeys(codes);
    m_keysGrabbed = true;
    if (!taken.empty())
        m_view.RunLater(
            [this, taken] { Tell("keys", Notice::Warning, HeldKeysText(taken), KEYS_CAPTION); });
}

// A line whose device went away is named in the window's title and in the web
// view's state until it is back.
void ZentrelSession::ShowLostLines() {
    std::vector<InputNews> news;
    if (!m_inputs.TakeLostNews(&news))
        return;
    Tell(news);
    ShowTitle();
    m_publisher.Changed();
}

void ZentrelSession::ShowTitle() {
    std::string title = MainWindowTitle(m_inputs.Lost());
    const std::string broker = m_broker.TitleText();
    if (!broker.empty())
        title += " - " + broker;
    m_view.ShowTitle(title);
}

void ZentrelSession::JournalEventOf(int team, int change, const EventSource& source,
                                    const std::optional<Moment>& at) {
    const std::string text = source.Text();
    ++m_runEvents;
    m_lastChange = change < 0 ? "-1" : "1"; // JSON has no "+1"
    const bool recorded =
        at ? m_journal.Record(*at->tick, team, change, m_run.Counter(team), text, at->wallMs,
                              source.key)
           : m_journal.Record(m_clock(), team, change, m_run.Counter(team), text, -1, source.key);
    if (recorded)
        m_pacer.Recorded();
    RunEvent e =
        BrokerEvent(change < 0 ? RunEvent::Kind::Lap : RunEvent::Kind::Back, at ? at->wallMs : -1);
    e.team = team + 1;
    e.source = text;
    e.key = source.key;
    m_broker.Publish(e);
}

void ZentrelSession::CommitJournal() {
    m_pacer.Commit();
}

void ZentrelSession::SaveForExit() {
    m_pacer.Commit();
    m_journal.Sync();
}

void ZentrelSession::Shutdown() {
    m_finish.EndSounds(); // its thread may wake this window: it ends first
    if (m_keysGrabbed) {
        m_view.ReleaseTeamKeys();
        m_keysGrabbed = false;
    }
    m_pacer.Close();
    // The owner says goodbye on the broker (a short wait, at most).
    m_broker.Stop();
    // The web view's thread reads the journal's lap log: it ends first.
    m_publisher.Stop();
    m_remote.Drop(); // their connections went with the web view
    for (auto& line : m_gpiLines)
        line.reset();
}

void ZentrelSession::StartWebView() {
    const std::string where = m_config.httpListen.data();
    if (where.empty())
        return;
    // The remote control is on with control='s secret, a station's, or both;
    // a secret that was refused passes nothing.
    std::vector<std::string> told; // at start, by the start-up notes
    m_stations = StationsOf(m_config, &told);
    const bool operatorOn = m_config.controlSecret[0] && ControlProblem(m_config).empty();
    std::vector<std::pair<int, std::string>> stationSecrets;
    for (const Station& station : m_stations)
        stationSecrets.emplace_back(station.number, station.secret);
    BoardWebView::ControlSink control;
    if (operatorOn || !m_stations.empty())
        control = [this](const BoardWebView::ControlRequest& r) { return m_remote.Queue(r); };
    std::string error;
    if (!m_publisher.Start(where, m_journal.IsOpen() ? m_journal.Path() : std::string(),
                           operatorOn ? m_config.controlSecret.data() : "", std::move(control),
                           &error, std::move(stationSecrets)))
        // The web view is an extra: the board and the counting go on without it.
        Tell("web", Notice::Error, "Can't start the web view on " + where + ": " + error,
             WEB_CAPTION);
}

BoardState ZentrelSession::CurrentState() const {
    BoardState state;
    state.running = m_run.Running();
    state.teams = m_config.teamCount;
    state.loops = m_config.loopCount;
    state.counts = m_run.Counters();
    state.lost = m_inputs.Lost();
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        state.lines[i] = m_inputs.LineOf(i);
    state.runStartMs = m_inputs.RunStartMs();
    state.colours = Face().colours;
    if (m_finish.Results().Begun())
        state.results = m_finish.Results().AsJson();
    state.notices = m_teller.List().All();
    state.broker = m_broker.StatusText();
    return state;
}

std::vector<ZentrelSession::StationLinkShown>
ZentrelSession::StationLinks(std::string* note) const {
    std::vector<StationLinkShown> links;
    note->clear();
    if (m_stations.empty()) {
        *note = "No lap station in config.ini (station1=<name>:<secret>:<teams>, with http=)";
        return links;
    }
    const std::string base = StationLinksBase(m_config.httpListen.data(), std::string(), note);
    if (base.empty())
        return links;
    for (const Station& station : m_stations) {
        StationLinkShown shown;
        shown.title = station.name + ": " + station.TeamsText();
        shown.link = StationLink(base, station.secret);
        shown.modules = QrModules(shown.link);
        links.push_back(std::move(shown));
    }
    if (links.front().modules.empty())
        *note += std::string(note->empty() ? "" : "; ") +
                 "this build has no QR codes: type the link into the phone's browser";
    return links;
}

std::string ZentrelSession::TeamLineText(int team) const {
    return m_inputs.RowText(team, m_wallClock());
}

void ZentrelSession::TakeRemoteRequests() {
    m_remote.Take(*this, [this](uint64_t id, int status, std::string body) {
        if (id >= BROKER_REQUEST_IDS)
            return; // a lap from the broker: its event on the broker says it
        m_publisher.Answer(id, status, std::move(body));
    });
}

OperatorActions::Facts ZentrelSession::RemoteFacts() const {
    Facts facts;
    facts.ending = m_ended;
    facts.settingsOpen = m_settingsOpen;
    facts.running = m_run.Running();
    facts.stopAllowed = m_config.controlStop;
    facts.teams = m_config.teamCount;
    facts.loops = m_config.loopCount;
    facts.counts = m_run.Counters();
    facts.runStartMs = m_inputs.RunStartMs();
    facts.nowWallMs = m_wallClock();
    facts.stations = &m_stations;
    facts.onBroker = m_broker.On();
    facts.following = m_broker.Following();
    facts.owner = m_broker.OwnerName();
    return facts;
}

// Answered once the journal has it, like anything shown.
RequestKeys::Seen ZentrelSession::LookUpKey(const std::string& key, KeptKey* first) {
    RunJournal& journal = Journal();
    return m_keys.LookUp(key, first, [&journal](const std::string& asked) {
        const std::optional<int64_t> run = journal.RunOfKey(asked);
        return run && *run != journal.CurrentRun();
    });
}

std::string ZentrelSession::StateAfterRemote(const std::string& key, int team, int held) {
    std::string state = BoardWebView::StateAsJson(CurrentState());
    if (held > 0 && held <= TEAM_COUNT_MAX && !state.empty() && state.back() == '}') {
        state.pop_back();
        state += ",\"held\":{\"team\":" + std::to_string(held) + "}}";
    }
    if (team > 0 && team <= TEAM_COUNT_MAX && !state.empty() && state.back() == '}') {
        // The event the request made: the last one of the run.
        state.pop_back();
        state += ",\"event\":{\"number\":" + std::to_string(m_runEvents) +
                 ",\"team\":" + std::to_string(team) + ",\"change\":" + m_lastChange +
                 ",\"count\":" + std::to_string(m_run.Counter(team - 1)) + "}}";
    }
    if (!key.empty()) {
        // The key goes to the disk in the same commit as the lap it counted:
        // a crash leaves both or neither, so a retry after the resume counts
        // the lap exactly once.
        const KeptKey kept{key, 200, state};
        m_keys.Keep(kept);
        Journal().RecordKey(kept);
        m_pacer.Commit();
    } else if (m_pacer.CommitPending()) {
        m_pacer.Commit();
    }
    return state;
}

RunEvent ZentrelSession::BrokerEvent(RunEvent::Kind kind, int64_t wallMs) const {
    RunEvent e;
    e.kind = kind;
    e.run = m_brokerRun;
    e.seq = kind == RunEvent::Kind::Start ? 0 : m_runEvents;
    e.timeMs = wallMs < 0 ? m_wallClock() : wallMs;
    e.teams = m_config.teamCount;
    e.loops = m_config.loopCount;
    e.counts = m_run.Counters();
    return e;
}

void ZentrelSession::StartBroker() {
    if (!m_brokerSettings)
        return;
    std::string why;
    if (!m_broker.Start(*m_brokerSettings, m_brokerSettings->name, m_wallClock(), &why)) {
        m_brokerProblem = "mqtt=" + m_config.mqtt + ": " + why + ": the event is not on a broker";
        std::fprintf(stderr, "zentrel: %s\n", m_brokerProblem.c_str());
        return;
    }
    std::fprintf(stderr, "zentrel: the event goes on the broker %s as %s (%s)\n",
                 m_brokerSettings->Url().c_str(), m_brokerSettings->name.c_str(),
                 m_broker.Following() ? "a follower" : "its owner");
    m_publisher.SetStateSink([this](const BoardState& state) {
        m_broker.PublishState(BoardWebView::StateAsJson(state));
    });
    m_finish.SetCueObserver([this](const std::string& cue) { m_broker.PublishCue(cue); });
    m_publisher.Changed();
}

void ZentrelSession::TakeBrokerNews() {
    if (!m_broker.On())
        return;
    // Whatever waits goes now, state or not.
    m_broker.Flush();
    BrokerFeed::News news = m_broker.Take();
    const std::string owner = m_broker.OwnerName();
    if (news.nowFollowing) {
        // Never two owners: another PC took over. This PC's own run ends
        // here, as its journal has it; the board shows the owner's run.
        // Said first: during a run that is a notice, never a box.
        const bool wasRunning = m_run.Running();
        Tell("broker owner", Notice::Warning,
             owner + " owns the event now (term " + std::to_string(m_broker.OwnerTerm()) +
                 "): this PC follows it and takes no laps" +
                 (wasRunning ? "; its own run ended here, the board shows the owner's" : "") +
                 (news.discarded
                      ? "; " + std::to_string(news.discarded) + " of its events were not published"
                      : ""),
             BROKER_CAPTION);
        if (wasRunning)
            LeaveRunning();
        m_broker.SetRun(0, 0);
        ShowFollowing();
    }
    if (news.statusChanged) {
        ShowTitle();
        const MqttLink::Status status = m_broker.Status();
        std::fprintf(stderr, "zentrel: broker %s\n", m_broker.StatusText().c_str());
        if (status.state == MqttLink::State::Away && m_run.Running())
            Tell("broker", Notice::Warning,
                 "The broker " + m_broker.Settings().Url() + " is away (" + status.why +
                     "): counting goes on, and the events are published when it is back",
                 BROKER_CAPTION);
        else if (status.state == MqttLink::State::Connected)
            m_teller.Resolve("broker");
        m_publisher.Changed();
    }
    if (!news.refused.empty())
        Tell("broker refused", Notice::Warning,
             news.refused.front() +
                 (news.refused.size() > 1
                      ? " (and " + std::to_string(news.refused.size() - 1) + " more)"
                      : ""),
             BROKER_CAPTION);
    if (news.ownerGone && m_broker.Following())
        Tell("broker owner", Notice::Warning,
             (owner.empty() ? std::string("The owner") : owner) +
                 " is gone: its connection to the broker ended without a goodbye. "
                 "Take over to go on with the run on this PC",
             BROKER_CAPTION);
    else if (news.ownerEnded && m_broker.Following())
        Tell("broker owner", Notice::Info, owner + " closed Zentrel", BROKER_CAPTION);
    else if (news.ownerSeen)
        m_teller.Resolve("broker owner");
    if (news.ownerGone || news.ownerEnded || news.ownerSeen)
        ShowTitle();
    for (const RunEvent& e : news.events)
        FollowEvent(e);
    for (const BrokerLap& lap : news.laps) {
        // Counted once by its key, like a station's tap.
        BoardWebView::ControlRequest r;
        r.id = BROKER_REQUEST_IDS + ++m_brokerRequests;
        r.command = "lap";
        r.team = lap.team;
        r.client = "mqtt";
        r.key = "mqtt:" + lap.key;
        r.broker = true;
        m_remote.Queue(r);
    }
}

void ZentrelSession::ShowFollowing() {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        if (i < m_config.teamCount)
            m_view.ShowCount(i, m_run.Counter(i));
        m_view.EnableRow(i, false);
    }
    // As during a run: the button takes no keyboard focus, the settings wait.
    m_view.ShowRunState(true, TAKE_OVER_TEXT);
    if (m_run.Running())
        DrawBoard();
    else
        m_board.Clear();
    UpdateFlash();
    ShowTitle();
    m_publisher.Changed();
}

void ZentrelSession::FollowFromJournal() {
    if (std::optional<JournalRun> run = m_journal.UnfinishedRun()) {
        const std::vector<JournalEvent> events = Journal().Events(run->id);
        m_journal.Continue(*run);
        GoOnWith(*run, events);
        m_keys.Resume(Journal().Keys(run->id));
        m_runEvents = static_cast<int64_t>(events.size());
        m_brokerRun = run->startWallMs;
        m_inputs.BeginRun(run->startWallMs);
        m_broker.SetRun(run->startWallMs, m_runEvents);
        Journal().Undecided(run->id, &m_heldNumber);
    }
    ShowFollowing();
}

void ZentrelSession::FollowRunFrom(const RunEvent& e,
                                   const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
    if (m_run.Running()) {
        // The run before: its STOP never came here.
        m_run.Stop();
        m_pacer.EndRun();
    }
    m_teller.BeginRun();
    m_config.teamCount = std::clamp(e.teams, 0, TEAM_COUNT_MAX);
    m_config.loopCount = e.loops;
    m_run.Resume(counts);
    m_finish.Begin(m_config.teamCount, Moment{std::nullopt, e.run});
    m_journal.BeginRun(m_config.teamCount, m_config.loopCount, counts, e.run);
    m_pacer.Report();
    m_keys.BeginRun();
    m_runEvents = 0;
    m_heldNumber = 0;
    m_brokerRun = e.run;
    m_inputs.BeginRun(e.run);
    ShowFollowing();
}

void ZentrelSession::FollowEvent(const RunEvent& e) {
    const int team = e.team - 1;
    const bool teamValid = team >= 0 && team < TEAM_COUNT_MAX;
    switch (e.kind) {
    case RunEvent::Kind::Start:
        FollowRunFrom(e, e.counts);
        return;
    case RunEvent::Kind::Lap:
    case RunEvent::Kind::Back: {
        if (!teamValid)
            return;
        const bool lap = e.kind == RunEvent::Kind::Lap;
        if (!m_run.Running() || e.run != m_brokerRun) {
            // A run whose START this PC did not see: it begins here, before
            // this event, with the owner's counts.
            std::array<int32_t, TEAM_COUNT_MAX> before = e.counts;
            before[team] += lap ? 1 : -1;
            FollowRunFrom(e, before);
            m_runEvents = e.seq - 1;
            if (e.seq > 1)
                Tell("broker follow", Notice::Warning,
                     "This PC follows the run from its event " + std::to_string(e.seq) + ": the " +
                         std::to_string(e.seq - 1) +
                         " before it are not in this PC's journal (the counts are the owner's)",
                     BROKER_CAPTION);
        } else if (e.seq > m_runEvents + 1) {
            Tell("broker follow", Notice::Warning,
                 "Events " + std::to_string(m_runEvents + 1) + " to " + std::to_string(e.seq - 1) +
                     " of the run did not come from the broker: the counts are the owner's",
                 BROKER_CAPTION);
        }
        m_run.Resume(e.counts);
        const Moment at{std::nullopt, e.timeMs};
        if (lap)
            m_finish.Lap(team, at, e.counts[team]);
        else
            m_finish.GiveBack(team, e.counts[team]);
        m_runEvents = e.seq;
        m_lastChange = lap ? "-1" : "1";
        if (m_journal.Record(m_clock(), team, lap ? -1 : 1, e.counts[team], e.source, e.timeMs,
                             e.key))
            m_pacer.Recorded();
        if (!e.key.empty()) {
            // A request sent again after a takeover is answered, not counted.
            const KeptKey kept{e.key, 200, BoardWebView::StateAsJson(CurrentState())};
            m_keys.Keep(kept);
            Journal().RecordKey(kept);
        }
        m_inputs.Note(team, EventSource::FromText(e.source), e.timeMs);
        ShowChangedCount(team);
        return;
    }
    case RunEvent::Kind::Held: {
        if (!teamValid || !m_run.Running())
            return;
        HeldLapRow row;
        row.number = e.held;
        row.team = team;
        row.wallMs = e.timeMs;
        row.sinceMs = e.sinceMs;
        row.source = e.source;
        Journal().RecordHeld(row);
        m_heldNumber = std::max(m_heldNumber, e.held);
        m_pacer.Recorded();
        return;
    }
    case RunEvent::Kind::Decided:
        if (!m_run.Running())
            return;
        Journal().RecordDecision(e.held, e.decision, "the owner", e.timeMs);
        m_pacer.Recorded();
        return;
    case RunEvent::Kind::Stop:
        if (!m_run.Running() || e.run != m_brokerRun)
            return;
        m_run.Stop();
        m_pacer.EndRun();
        ShowFollowing();
        return;
    }
}

void ZentrelSession::TakeOver() {
    if (!m_broker.Following())
        return;
    m_broker.TakeOver(m_wallClock());
    std::string text = "This PC owns the event now (term " + std::to_string(m_broker.Term()) + ")";
    if (m_run.Running()) {
        // The followed run goes on here from this PC's journal.
        const int64_t run = Journal().CurrentRun();
        m_keys.Resume(Journal().Keys(run));
        EnterRunning(m_brokerRun);
        HoldAgain(run);
        text += ": the run goes on from its journal (" + std::to_string(m_runEvents) +
                " laps and laps given back)";
    } else {
        m_view.ShowRunState(false, START_TEXT);
    }
    m_teller.Resolve("broker owner");
    Tell("broker owner", Notice::Info, text, BROKER_CAPTION);
    ShowTitle();
    m_publisher.Changed();
}
