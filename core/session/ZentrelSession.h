#pragma once

#include "AppConfig.h"
#include "BoardOutput.h"
#include "BoardWebView.h"
#include "BrokerFeed.h"
#include "EventSource.h"
#include "Finish.h"
#include "GpiLineSet.h"
#include "GpiPoller.h"
#include "HeldLaps.h"
#include "InstanceLock.h"
#include "JournalPacer.h"
#include "JournalKeeper.h"
#include "NoticeList.h"
#include "Publisher.h"
#include "RemoteControl.h"
#include "RunControl.h"
#include "SessionView.h"
#include "StartupNotes.h"
#include "TeamInputs.h"
#include "Teller.h"
#include "TickClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One event as the operator runs it, the same on every platform: config.ini
// and its GPI lines, the run and its counters, the journal, the web view, and
// the order in which the program starts, takes laps and ends. It shows
// everything through its SessionView, the main window of a front end. It
// keeps the start-up order, the run and the order of a lap; the finish, the
// teams' inputs, the remote control and the web view are parts of their own.
class ZentrelSession : private OperatorActions {
public:
    static constexpr unsigned POLL_PERIOD_MS = 100;
    // How often the lines are looked at for quiet ones during a run.
    static constexpr unsigned WATCH_PERIOD_MS = 15000;
    // Committed journal events are synced this long after the first commit
    // since the last sync: within half a second, with room left for a timer
    // that fires late and for the sync itself (scripts/bench-journal-sync).
    static constexpr unsigned JOURNAL_SYNC_MS = JournalPacer::SYNC_MS;
    // A line's event is timed when it arrived if that was at most this long
    // before it is counted (else the stamp is not plausible, and it is now).
    static constexpr uint32_t MAX_ARRIVAL_AGE_MS = 60000;

    // `executablePath` locates config.ini.
    ZentrelSession(SessionView& view, std::string executablePath);
    ~ZentrelSession();
    ZentrelSession(const ZentrelSession&) = delete;
    ZentrelSession& operator=(const ZentrelSession&) = delete;

    void SetTickClock(TickClock clock) { m_clock = std::move(clock); }
    // The wall clock (ms since 1970) the session's times are taken from (tests
    // set their own).
    void SetWallClock(std::function<int64_t()> clock) { m_wallClock = std::move(clock); }

    // The start, before the main window is shown: one program per config file,
    // config.ini read, the board and mirrors on the screen (before anything the
    // operator does not need yet), the journal opened and an unfinished run
    // offered. False when the program can't start (a box said why and the
    // window ended).
    bool Start();
    // The main window is up (its first paint): it is placed clear of the
    // boards, the web view listens, and what the operator must know is shown.
    void WindowShown();

    // The operator's input.
    void ToggleRun() override;  // START/STOP
    void TakeLap(int team);     // a team's - button
    void GiveLapBack(int team); // a team's + button
    // The oldest doubtful lap held on a team's row: "count it" (`count`) or
    // "drop it".
    void DecideHeldLap(int team, bool count);
    // A key-down before it is dispatched; `keyCodeWanted` when a window asked
    // for the next key's code. True when the key is dealt with.
    bool KeyDown(int32_t code, bool keyCodeWanted);
    void OpenSettings();
    // A key-down meant for a box or a menu of the program: during a run a team
    // key takes its lap whatever window has the focus (true: the box does not
    // get it); between runs every key is the box's.
    bool KeyDownInBox(int32_t code);
    // The operator cleared the notice line.
    void ClearNotices();
    // The notices of this run, newest first, one a line ("" when none).
    std::string NoticesText() const { return m_teller.List().ListText(); }
    // The lap stations' links for the window that hands them out: each
    // station's title ("north: teams 1, 2"), its link and its QR code's
    // modules (rows of '#' and ' '; none where the build has no QR codes).
    // `note`: what a phone can't do with them (no QR codes in this build), or
    // why there are none.
    struct StationLinkShown {
        std::string title, link;
        std::vector<std::string> modules;
    };
    std::vector<StationLinkShown> StationLinks(std::string* note) const;
    const NoticeList& Notices() const { return m_teller.List(); }
    // What the web view would publish now.
    BoardState CurrentState() const;
    // OK, Cancel (Enter, Escape) and the close button end the program only
    // between runs.
    bool MayClose() const { return !m_run.Running() || m_broker.Following(); }
    // What the operator is told of team `team`'s input when pointing at its
    // row: its line and the line's state, the team's last event and where it
    // came from, a line gone quiet.
    std::string TeamLineText(int team) const;

    void OnTimer(SessionTimer timer);
    // A network line's events or remote control requests arrived (the view's
    // WakeForLines): they are taken now, not at the next poll.
    void LinesArrived();

    // Events recorded in a turn are written before any window is repainted (the
    // front end calls this before it paints) and at the latest in the next turn.
    void CommitJournal();
    // The program is ending from outside (a logout, a signal, a lost display):
    // what was counted is on the disk, and an open run stays open for the next
    // start to offer.
    void SaveForExit();
    // The window is going: the above, then the web view and the GPI lines end.
    void Shutdown();

    const AppConfig& Config() const { return m_config; }
    GpiLineSet& GpiLines() { return m_gpiLines; }
    const RunControl& Run() const { return m_run; }
    const GpiPoller& Poller() const { return m_poller; }
    // The last lap and the finish as config.ini asks for them, and the run's
    // lap times and places (the last run's, once it ended).
    const FinishCues& Cues() const { return m_finish.Cues(); }
    const RunResults& Results() const { return m_finish.Results(); }
    // The sounds, when config.ini names one.
    SoundPlayer* Sounds() const { return m_finish.Sounds(); }
    RunJournal& Journal() { return m_journal.Journal(); }
    // The web view, when config.ini asks for one and it could listen.
    BoardWebView* WebView() const { return m_publisher.WebView(); }
    const StartupNotes& Notes() const { return m_notes; }
    // What the board shows: the board window and the mirrors paint from it,
    // the web view publishes it.
    const BoardOutput& Board() const { return m_board; }
    // Called at each publication to the web view, once the board is read.
    void SetPublishObserver(std::function<void()> observer) {
        m_publisher.SetObserver(std::move(observer));
    }
    const std::string& ConfigPath() const { return m_configPath; }
    bool PollTimerActive() const { return m_pollTimerOn; }
    // The program could not start (its box said why): the exit code is 1.
    bool StartFailed() const { return m_startFailed; }
    bool Ended() const { return m_ended; }

    static constexpr const char* START_TEXT = "START";
    static constexpr const char* STOP_TEXT = "STOP";
    // The run button of a PC that follows the broker's owner.
    static constexpr const char* TAKE_OVER_TEXT = "Take over";
    // The broker (mqtt=), when config.ini names one.
    const BrokerFeed& Broker() const { return m_broker; }
    // A follower becomes the owner of the event (its run button, POST
    // /api/takeover): it goes on with the followed run from its own journal.
    void TakeOver() override;

private:
    // Where a box of a failed start goes: among this program's own windows,
    // or beside another program's (the copy that runs, with its boards).
    enum class Beside { OwnWindows, OtherPrograms };
    void FailStart(const std::string& text, const char* caption,
                   Beside beside = Beside::OwnWindows);
    // What the operator must know: during a run a notice (the notice line,
    // the error output, the journal and the web view; `unhealthy`: /health
    // says so while it is open), between runs a box with `caption`, once the
    // events already queued are handled.
    void Tell(const std::string& cause, Notice::Level level, const std::string& text,
              const char* caption, bool unhealthy = false);
    void Tell(const std::vector<InputNews>& news);
    void OfferToResume();
    void GoOnWith(const JournalRun& run, const std::vector<JournalEvent>& events);
    // `runStartMs`: the run's START as the web view and the broker say it
    // (-1: now).
    void EnterRunning(int64_t runStartMs = -1);
    void LeaveRunning();
    // The shared lap rule of buttons, keys, lines and the remote control;
    // `source` goes into the journal. `arrival`: the tick a line's event
    // arrived at (its time in the journal and the lap times) when it is
    // younger than `maxAgeMs`, else now.
    // A lap sooner than the team's shortest lap (minlap=) after its last one
    // is held instead, unless it is a held lap the operator counts (`decided`).
    LapOutcome CountLap(int team, const EventSource& source,
                        std::optional<uint32_t> arrival = std::nullopt,
                        uint32_t maxAgeMs = MAX_ARRIVAL_AGE_MS, bool decided = false);
    // A doubtful lap held: shown on its row and told until it is decided.
    void HoldLap(int team, const HeldLaps::Lap& lap);
    // The held laps of a run that ends are dropped, and that is told.
    void DropHeldLaps(const std::string& why);
    // A resumed run's held laps that were not decided are held again.
    void HoldAgain(int64_t run);
    // A line's lap: at the tick its event arrived.
    void CountLineLap(int team);
    void JournalEventOf(int team, int change, const EventSource& source,
                        const std::optional<Moment>& at = std::nullopt);
    void ShowChangedCount(int team);
    // What the board shows now: the counts, a bell lap's colour, places.
    BoardFace Face() const;
    void DrawBoard();
    // A flashing bell lap needs the flash timer while a team is in it.
    void UpdateFlash();
    void TellCueFailures();
    void PollGpiLines();
    void ShowLostLines();
    // globalkeys=1: the team keys of the teams in use are taken from the
    // desktop for the run; keys another program holds are said once.
    void GrabTeamKeys();
    void StartWebView();
    // The remote control's waiting requests, acted on and answered.
    void TakeRemoteRequests();
    // The broker: connected in the background; what came from it taken.
    void StartBroker();
    void TakeBrokerNews();
    // A follower's run: its board, rows and run button; the owner's events
    // taken into the journal and shown.
    void ShowFollowing();
    void FollowFromJournal();
    void FollowEvent(const RunEvent& event);
    void FollowRunFrom(const RunEvent& event, const std::array<int32_t, TEAM_COUNT_MAX>& counts);
    // An event of the run as the broker's subscribers get it, at `wallMs`
    // (-1: now), with the counts now.
    RunEvent BrokerEvent(RunEvent::Kind kind, int64_t wallMs = -1) const;
    void ShowTitle();

    // What the remote control may do (the operator's buttons' rules).
    Facts RemoteFacts() const override;
    LapOutcome TakeLapFrom(int team, const EventSource& source, int64_t tapAgeMs = -1) override;
    void GiveLapBackFrom(int team, const EventSource& source) override;
    RequestKeys::Seen LookUpKey(const std::string& key, KeptKey* first) override;
    std::string StateAfterRemote(const std::string& key, int team, int held = 0) override;

    SessionView& m_view;
    std::function<int64_t()> m_wallClock;
    std::string m_executablePath;
    std::string m_configPath;
    TickClock m_clock = SystemTickCount;
    AppConfig m_config;
    GpiLineSet m_gpiLines;
    TeamInputs m_inputs{m_gpiLines};
    RunControl m_run;
    GpiPoller m_poller;
    JournalKeeper m_journal;
    Finish m_finish;
    bool m_flashOn = false; // the flash timer runs
    StartupNotes m_notes;
    std::unique_ptr<InstanceLock> m_instanceLock;
    BoardOutput m_board;
    Publisher m_publisher;
    // The lines' threads, the remote control's and the sounds' wake the window.
    WindowWake m_wake;
    RemoteControl m_remote{m_wake};
    RequestKeys m_keys;              // the remote lap requests' idempotency keys of the run
    std::vector<Station> m_stations; // the lap stations whose secrets pass
    std::array<int64_t, TEAM_COUNT_MAX> m_minLaps{}; // each team's shortest lap (minlap=); 0: none
    HeldLaps m_held;
    BrokerFeed m_broker{m_wake};
    std::optional<BrokerSettings> m_brokerSettings; // what config.ini asks for
    int64_t m_brokerRun = 0;                        // the run's START as the broker knows it
    uint64_t m_brokerRequests = 0;                  // laps taken from the broker
    std::string m_brokerProblem;                    // why the broker's client could not be made
    int64_t m_heldNumber = 0;                       // the run's last held lap's number
    int64_t m_runEvents = 0;                        // laps and laps given back in the run so far
    const char* m_lastChange = "-1";                // the last one's change
    Teller m_teller;
    JournalPacer m_pacer;
    bool m_pollTimerOn = false;
    bool m_settingsOpen = false;
    bool m_keysGrabbed = false;
    bool m_windowsUp = false;
    bool m_startFailed = false;
    bool m_ended = false;
};
