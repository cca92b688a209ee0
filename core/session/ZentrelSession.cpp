#include "ZentrelSession.h"

#include "BoardLayout.h"
#include "BoardRaster.h"
#include "ConfigLoader.h"
#include "KeyRouter.h"

#include <algorithm>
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

// The last run's lap log for the web view, or just the header while there is
// no run.
class LastRunPieces : public BoardWebView::LapPieces {
public:
    bool Open(const std::string& path) {
        std::string why;
        const LapLogReader::Outcome outcome = m_log.Open(path, 0, &why);
        m_headerOnly = outcome == LapLogReader::NoRun;
        return outcome != LapLogReader::CantRead;
    }
    bool Next(std::string* piece) override {
        if (!m_headerOnly)
            return m_log.Next(piece);
        *piece = m_headerSent ? "" : RunJournal::CSV_HEADER;
        m_headerSent = true;
        return !piece->empty();
    }
    std::string Note() const override {
        return m_headerOnly ? std::string() : RunJournal::FailedRunNote(m_log.RunInfo());
    }

private:
    LapLogReader m_log;
    bool m_headerOnly = false;
    bool m_headerSent = false;
};

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

MessageIcon IconOf(Notice::Level level) {
    switch (level) {
    case Notice::Info:
        return MessageIcon::Information;
    case Notice::Warning:
        break;
    case Notice::Error:
        return MessageIcon::Error;
    }
    return MessageIcon::Warning;
}

} // namespace

BoardWebView::LapsSource LapLogOfLastRun(const std::string& journalPath) {
    return [journalPath]() -> std::unique_ptr<BoardWebView::LapPieces> {
        auto pieces = std::make_unique<LastRunPieces>();
        if (!pieces->Open(journalPath))
            return nullptr;
        return pieces;
    };
}

ZentrelSession::ZentrelSession(SessionView& view, std::string executablePath)
    : m_view(view), m_wallClock(&WallMs), m_executablePath(std::move(executablePath)),
      m_configPath(ConfigPathBeside(m_executablePath)) {}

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
    m_gpiReport = GpiBindReport();
    m_notes = StartupNotes();
    if (!LoadConfigFile(m_configPath, m_config, m_gpiLines, error, m_notes.Observer(),
                        m_gpiReport.Observer())) {
        FailStart(error, CONFIG_CAPTION);
        return false;
    }
    // What the config check would point out goes to the error output at every
    // start; the box comes once the windows are up.
    m_notes.Review(m_config, m_view.Screens());
    PrepareCues();
    m_notes.WriteTo(stderr, m_configPath);
    // The board first: it is what the audience sees.
    std::vector<MirrorPlan> mirrors;
    if (!PlanMirrors(m_config, &mirrors, error) ||
        !m_view.CreateBoardWindows(m_config, mirrors, m_board, error)) {
        FailStart(error, INIT_CAPTION);
        return false;
    }
    std::unique_ptr<BoardTextPainter> text =
        m_view.BoardText(m_config.fontFace.data(), m_config.bold, error);
    if (!text || !m_board.Init(std::move(text), m_config.fontSizes, m_config.teamColours, error)) {
        FailStart(error, INIT_CAPTION);
        return false;
    }
    // config.ini names the journal ("default": the user's own state folder; a
    // relative path is beside config.ini). One that cannot be used is reported
    // once the windows are up, and the program counts without it.
    m_journal.Open(m_config.journal.data(), m_configPath);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        m_view.EnableRow(i, false);
    OfferToResume();
    return true;
}

// A run the journal failed in is shown for what it is; one that was not ended
// may go on from what the board showed, as a new run of the journal.
void ZentrelSession::OfferFailedRun(const FailedRunMark& failed) {
    std::optional<JournalRun> run = m_journal.Run(failed.run);
    const std::string text = JournalKeeper::FailedRunText(failed, run, m_config.teamCount);
    if (failed.stopped) {
        Tell("journal", Notice::Warning, text, JOURNAL_CAPTION);
        return;
    }
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    std::fflush(stderr);
    if (!m_view.Ask(text, JOURNAL_CAPTION))
        return;
    if (run) {
        run->counts = failed.shown;
        GoOnWith(*run, m_journal.Journal().Events(run->id));
    } else {
        m_run.Resume(failed.shown);
        m_results.Begin(m_config.teamCount, Moment{m_clock(), m_wallClock()});
    }
    m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters());
    EnterRunning();
    ReportJournalFailure();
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

// A run the program did not end (it was killed, the power went) is offered
// before anything else happens.
void ZentrelSession::OfferToResume() {
    if (const std::optional<FailedRunMark> failed = m_journal.TakeFailedRun()) {
        OfferFailedRun(*failed);
        return;
    }
    if (const std::optional<JournalKeeper::ReadOnlyRun> readOnly = m_journal.TakeReadOnlyRun()) {
        const JournalRun& run = readOnly->run;
        if (!m_view.Ask(JournalKeeper::ResumeQuestion(
                            run, "The journal can't be written (read-only): the run would go "
                                 "on without it, and nothing more is written."),
                        JOURNAL_CAPTION))
            return;
        GoOnWith(run, readOnly->events);
        EnterRunning();
        return;
    }
    const std::optional<JournalRun> run = m_journal.UnfinishedRun();
    if (!run)
        return;
    if (!m_view.Ask(JournalKeeper::ResumeQuestion(*run), JOURNAL_CAPTION)) {
        m_journal.Abandon(*run);
        return;
    }
    m_journal.Continue(*run);
    GoOnWith(*run, m_journal.Journal().Events(run->id));
    EnterRunning();
}

// A run goes on at its teams, laps and counts. Lap times and places go on from
// its events; nothing is rung again for laps counted before.
void ZentrelSession::GoOnWith(const JournalRun& run, const std::vector<JournalEvent>& events) {
    m_config.teamCount = std::clamp(run.teams, 0, TEAM_COUNT_MAX);
    m_config.loopCount = run.loops;
    m_run.Resume(run.counts);
    m_results.Replay(run, events);
}

void ZentrelSession::WindowShown() {
    if (m_windowsUp || m_ended)
        return;
    m_windowsUp = true;
    m_view.PlaceClearOfBoards();
    StartWebView();
    // A resumed run is going already: what the operator must know comes as
    // notices then, not as boxes.
    if (!m_journal.OpenProblem().empty())
        Tell("journal", Notice::Error, m_journal.OpenProblem(), JOURNAL_CAPTION, true);
    // A team whose every line failed to open takes laps from keys and buttons
    // only; the operator is told once the windows are up.
    const std::string dead = m_gpiReport.DeadLinesText(m_gpiLines);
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
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    std::fflush(stderr);
    if (!m_run.Running()) {
        m_view.ShowBox(text, caption, IconOf(level));
        return;
    }
    Notice notice;
    notice.cause = cause;
    notice.level = level;
    notice.text = text;
    notice.wallMs = m_wallClock();
    notice.unhealthy = unhealthy;
    m_journal.Notice(notice.wallMs, NoticeLevelName(level), text);
    m_notices.Raise(std::move(notice));
    ShowNotices();
    PublishBoard();
}

void ZentrelSession::Resolve(const std::string& cause) {
    if (!m_notices.Resolve(cause))
        return;
    ShowNotices();
    PublishBoard();
}

void ZentrelSession::ClearNotices() {
    m_notices.ClearShown();
    ShowNotices();
    PublishBoard();
}

void ZentrelSession::ShowNotices() {
    const Notice* shown = m_notices.Shown();
    if (!shown) {
        m_view.ShowNotice(NoticeLine());
        return;
    }
    // One line: a text of several lines is joined.
    NoticeLine line;
    line.newest = ClockTime(shown->wallMs) + "  ";
    for (const char c : shown->text)
        line.newest += c == '\n' ? std::string("; ") : std::string(1, c);
    line.level = shown->level;
    line.more = m_notices.MoreShown();
    m_view.ShowNotice(line);
}

bool ZentrelSession::KeyDownInBox(int32_t code) {
    return m_run.Running() && KeyDown(code, false);
}

// The controls, the board and the polling of a run, however it began.
void ZentrelSession::EnterRunning() {
    m_runStartMs = m_wallClock();
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        const bool inUse = i < m_config.teamCount;
        if (inUse)
            m_view.ShowCount(i, m_run.Counter(i));
        m_view.EnableRow(i, inUse);
    }
    m_view.ShowRunState(true, STOP_TEXT);
    m_flashLit = true;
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
    if (std::any_of(m_events.begin(),
                    m_events.begin() + std::min(m_config.teamCount, TEAM_COUNT_MAX),
                    [](const TeamEvents& events) { return events.lineEarlier; })) {
        std::string why;
        m_view.StartTimer(SessionTimer::Watch, WATCH_PERIOD_MS, &why);
    }
    m_poller.Start(m_clock(), m_gpiLines, m_config.onclose, [this] {
        // A wake that can't be posted is owed: the next event tries again.
        if (!m_wakePending.exchange(true) && !m_view.WakeForLines())
            m_wakePending = false;
    });
}

void ZentrelSession::LeaveRunning() {
    m_runStartMs = 0;
    for (TeamEvents& events : m_events) {
        events.lineEarlier = events.lineEarlier || events.lineThisRun;
        events.lineThisRun = false;
    }
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        m_view.EnableRow(i, false);
    m_view.ShowRunState(false, START_TEXT);
    m_run.Stop();
    UpdateFlash();
    m_board.Clear();
    PublishBoard();
    m_view.StopTimer(SessionTimer::Poll);
    m_pollTimerOn = false;
    if (m_keysGrabbed) {
        m_view.ReleaseTeamKeys();
        m_keysGrabbed = false;
    }
    m_poller.Stop(m_gpiLines);
    // What was only true during the run is over; its notices stay listed.
    m_view.StopTimer(SessionTimer::Watch);
    Resolve("keys");
    Resolve("gpi poll");
    for (int i = 1; i <= TEAM_COUNT_MAX; ++i)
        Resolve("quiet " + std::to_string(i));
    m_journal.EndRun(); // commits and syncs
    ReportJournalFailure();
    m_view.StopTimer(SessionTimer::JournalSync);
    m_syncPending = false;
}

void ZentrelSession::ToggleRun() {
    if (m_run.Running()) {
        LeaveRunning();
        return;
    }
    m_notices.BeginRun();
    ShowNotices();
    m_run.Start(m_config.loopCount);
    m_results.Begin(m_config.teamCount, Moment{m_clock(), m_wallClock()});
    m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters());
    ReportJournalFailure();
    EnterRunning();
}

void ZentrelSession::CountLap(int team, const std::string& source,
                              std::optional<uint32_t> arrival) {
    if (!m_run.TakeLap(team))
        return;
    const uint32_t now = m_clock();
    NoteEvent(team, source);
    Moment at{now, m_events[team].lastMs};
    // An event that waited (a busy window, a held-up program) is timed when
    // it arrived, on both clocks.
    const uint32_t waited = arrival ? now - *arrival : 0;
    if (waited > 0 && waited < MAX_ARRIVAL_AGE_MS)
        at = Moment{*arrival, at.wallMs - waited};
    m_results.Lap(team, at, m_run.Counter(team));
    JournalEventOf(team, -1, source, at);
    ShowChangedCount(team);
    CueLap(team);
}

void ZentrelSession::CountLineLap(int team) {
    CountLap(team, "gpi " + m_gpiReport.Name(team), m_poller.LastChangeTick(team));
}

void ZentrelSession::TakeLap(int team) {
    CountLap(team, "button");
}

void ZentrelSession::GiveLapBack(int team) {
    GiveLapBackFrom(team, "button");
}

void ZentrelSession::GiveLapBackFrom(int team, const std::string& source) {
    if (!m_run.GiveLapBack(team, m_config.loopCount))
        return;
    NoteEvent(team, source);
    m_results.GiveBack(team, m_run.Counter(team));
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
    return FaceOf(m_cues, m_config.teamColours, m_config.teamCount, m_run.Counters(),
                  m_results.Places(), m_flashLit);
}

void ZentrelSession::DrawBoard() {
    m_board.Show(Face());
    PublishBoard();
}

void ZentrelSession::PrepareCues() {
    std::vector<std::string> problems;
    m_cues = CuesOf(m_config, m_configPath, &problems);
    if (!m_cues.lastLapSound.empty() || !m_cues.finishSound.empty())
        // A failure found while playing is told on this thread.
        m_sounds = std::make_unique<SoundPlayer>([this] {
            if (!m_wakePending.exchange(true) && !m_view.WakeForLines())
                m_wakePending = false;
        });
    ReadyCues(m_config, &m_cues, m_sounds.get(), &m_notifier, &problems, &problems);
    for (const std::string& problem : problems)
        m_notes.Add(problem);
}

void ZentrelSession::CueLap(int team) {
    const int32_t count = m_run.Counter(team);
    if (count == m_cues.CueLap()) {
        if (m_sounds)
            m_sounds->Play(SoundPlayer::LastLap);
        m_notifier.LastLap(team + 1);
    } else if (count == 0) {
        if (m_sounds)
            m_sounds->Play(SoundPlayer::Finish);
        m_notifier.Finish(team + 1, m_results.Place(team));
    }
    TellCueFailures();
}

void ZentrelSession::TellCueFailures() {
    std::string failure = m_sounds ? m_sounds->TakeFailure() : std::string();
    const std::string notify = m_notifier.TakeFailure();
    if (!notify.empty())
        failure += (failure.empty() ? "" : "\n") + notify;
    if (failure.empty())
        return;
    // After the lap that ran into it is fully counted and shown.
    m_view.RunLater([this, failure] { Tell("cues", Notice::Warning, failure, CUES_CAPTION); });
}

void ZentrelSession::UpdateFlash() {
    bool wanted = false;
    if (m_run.Running() && m_cues.Flashes())
        for (int i = 0; i < std::min(m_config.teamCount, TEAM_COUNT_MAX); ++i)
            wanted = wanted || InBellLap(m_cues, m_run.Counter(i));
    if (wanted == m_flashOn)
        return;
    if (wanted) {
        std::string why;
        m_flashOn = m_view.StartTimer(SessionTimer::Flash, FinishCues::FLASH_MS, &why);
    } else {
        m_view.StopTimer(SessionTimer::Flash);
        m_flashOn = false;
        if (!m_flashLit) {
            m_flashLit = true;
            if (m_run.Running())
                DrawBoard();
        }
    }
}

bool ZentrelSession::KeyDown(int32_t code, bool keyCodeWanted) {
    const KeyDecision decision =
        RouteKeyDown(code, m_run.Running(), keyCodeWanted, m_config.teamCount, m_config.teamKeys);
    switch (decision.action) {
    case KeyDecision::CountTeam:
        CountLap(decision.team, "key " + std::to_string(code));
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
    if (m_run.Running())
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
    PublishBoard(); // the state's teams and laps
}

void ZentrelSession::OnTimer(SessionTimer timer) {
    switch (timer) {
    case SessionTimer::Poll:
        if (m_run.Running())
            PollGpiLines();
        break;
    case SessionTimer::JournalSync:
        m_view.StopTimer(SessionTimer::JournalSync);
        m_syncPending = false;
        m_journal.Sync();
        ReportJournalFailure();
        break;
    case SessionTimer::Flash:
        if (!m_run.Running())
            break;
        m_flashLit = !m_flashLit;
        DrawBoard(); // only the cells of teams in their bell lap change
        break;
    case SessionTimer::Watch:
        if (m_run.Running())
            WatchLines();
        break;
    case SessionTimer::Count:
        break;
    }
}

// A line that took laps in earlier runs and has been silent for a while of this
// one may have lost its cable: said once, and again when it has events again.
void ZentrelSession::WatchLines() {
    const BoardState state = CurrentState();
    const int64_t now = m_wallClock();
    for (int i = 0; i < std::min(m_config.teamCount, TEAM_COUNT_MAX); ++i) {
        const std::string cause = "quiet " + std::to_string(i + 1);
        const std::string line = "gpi" + std::to_string(i + 1) + "=" + state.lines[i].line;
        const bool quiet = LineQuiet(state, i, now);
        if (quiet && !m_notices.IsOpen(cause))
            Tell(cause, Notice::Warning,
                 line + " has had no event for " + std::to_string(LINE_QUIET_MS / 60000) +
                     " minutes of this run, though it took laps before: is its cable off? Team " +
                     std::to_string(i + 1) + " takes laps from its key and buttons meanwhile.",
                 GPI_CAPTION, true);
        else if (!quiet && m_notices.IsOpen(cause) && m_notices.OpenLevel(cause) == Notice::Warning)
            Tell(cause, Notice::Info, line + " has events again.", GPI_CAPTION);
    }
}

void ZentrelSession::LinesArrived() {
    m_wakePending = false;
    TellCueFailures();
    TakeRemoteRequests();
    if (m_run.Running())
        m_poller.TakeArrived(m_gpiLines, [this](int team) { CountLineLap(team); });
}

void ZentrelSession::PollGpiLines() {
    m_wakePending = false; // a wake that got lost is made up for here
    TakeRemoteRequests();
    m_poller.Poll(m_clock(), m_gpiLines, m_config.onclose,
                  [this](int team) { CountLineLap(team); });
    ShowLostLines();
}

void ZentrelSession::GrabTeamKeys() {
    if (!m_config.globalKeys)
        return;
    std::vector<int32_t> codes;
    for (int i = 0; i < std::min(m_config.teamCount, TEAM_COUNT_MAX); ++i) {
        const int32_t code = m_config.teamKeys[i];
        if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    if (codes.empty())
        return;
    const std::vector<std::string> taken = m_view.GrabTeamKeys(codes);
    m_keysGrabbed = true;
    if (taken.empty())
        return;
    std::string names;
    for (const std::string& name : taken)
        names += (names.empty() ? "" : ", ") + name;
    // Taken by the other program first, they never reach this one, whichever
    // window has the focus.
    m_view.RunLater([this, names] {
        Tell("keys", Notice::Warning,
             "Another program holds these team keys, so they take no laps in Zentrel: " + names +
                 ". Take those teams' laps with their \"-\" buttons, or end the other program "
                 "before the next run.",
             KEYS_CAPTION);
    });
}

std::array<bool, TEAM_COUNT_MAX> ZentrelSession::LostLines() const {
    std::array<bool, TEAM_COUNT_MAX> lost{};
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        lost[i] = m_gpiLines[i] && m_gpiLines[i]->Lost();
    return lost;
}

// A line whose device went away is named in the window's title and in the web
// view's state until it is back.
void ZentrelSession::ShowLostLines() {
    const std::array<bool, TEAM_COUNT_MAX> lost = LostLines();
    if (lost == m_shownLost)
        return;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        if (lost[i] == m_shownLost[i])
            continue;
        const std::string line = "gpi" + std::to_string(i + 1) + "=" + m_gpiReport.Name(i);
        const std::string cause = "line " + std::to_string(i + 1);
        if (lost[i]) {
            Tell(cause, Notice::Error,
                 line + " is lost: its device went away. Team " + std::to_string(i + 1) +
                     " takes laps from its key and buttons until it is back.",
                 GPI_CAPTION, true);
        } else {
            // Said under the same cause: the loss is over.
            Tell(cause, Notice::Info, line + " is back.", GPI_CAPTION);
        }
    }
    m_shownLost = lost;
    m_view.ShowTitle(MainWindowTitle(lost));
    PublishBoard();
}

void ZentrelSession::JournalEventOf(int team, int change, const std::string& source,
                                    const std::optional<Moment>& at) {
    const bool recorded =
        at ? m_journal.Record(*at->tick, team, change, m_run.Counter(team), source, at->wallMs)
           : m_journal.Record(m_clock(), team, change, m_run.Counter(team), source);
    if (!recorded)
        return;
    if (!m_commitPending) {
        m_commitPending = true;
        m_view.RunLater([this] { CommitJournal(); });
    }
}

void ZentrelSession::CommitJournal() {
    m_commitPending = false;
    if (m_journal.Commit() && !m_syncPending) {
        std::string why;
        m_syncPending = m_view.StartTimer(SessionTimer::JournalSync, JOURNAL_SYNC_MS, &why);
        if (!m_syncPending)
            m_journal.Sync(); // no timer to wait for: on the disk now
    }
    ReportJournalFailure();
}

void ZentrelSession::ReportJournalFailure() {
    const std::string back = m_journal.TakeRecovery();
    if (!back.empty())
        m_view.RunLater([this, back] {
            Resolve("journal");
            Tell("journal", Notice::Info, back, JOURNAL_CAPTION);
        });
    const std::string text = m_journal.TakeFailure();
    if (text.empty())
        return;
    // Told once the lap that ran into it is fully counted and shown.
    m_view.RunLater([this, text] { Tell("journal", Notice::Error, text, JOURNAL_CAPTION, true); });
}

void ZentrelSession::SaveForExit() {
    CommitJournal();
    m_journal.Sync();
}

void ZentrelSession::Shutdown() {
    m_sounds.reset(); // its thread may wake this window: it ends first
    if (m_keysGrabbed) {
        m_view.ReleaseTeamKeys();
        m_keysGrabbed = false;
    }
    m_commitPending = false;
    if (m_journal.Commit())
        m_journal.Sync();
    m_syncPending = false;
    // The web view's thread reads the journal's lap log: it ends first.
    m_web.reset();
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        m_remote.clear(); // their connections went with the web view
    }
    for (auto& line : m_gpiLines)
        line.reset();
}

void ZentrelSession::StartWebView() {
    const std::string where = m_config.httpListen.data();
    if (where.empty())
        return;
    auto web = std::make_unique<BoardWebView>();
    if (m_journal.IsOpen())
        web->SetLapsSource(LapLogOfLastRun(m_journal.Path())); // read on its download thread
    // Made on the web view's thread, and only for a client that wants it.
    web->SetOverlayMaker([](const uint32_t* pixels, const BoardState& state, uint32_t* overlay) {
        BoardOverlay(pixels, state.teams, state.colours, overlay);
    });
    if (m_config.controlSecret[0] && ControlProblem(m_config).empty())
        web->SetControl(m_config.controlSecret.data(),
                        [this](const BoardWebView::ControlRequest& r) { return QueueRemote(r); });
    std::string error;
    if (!web->Listen(where, &error)) {
        // The web view is an extra: the board and the counting go on without it.
        Tell("web", Notice::Error, "Can't start the web view on " + where + ": " + error,
             WEB_CAPTION);
        return;
    }
    m_web = std::move(web);
    m_publishPending = false;
    PublishBoard();
}

void ZentrelSession::PublishBoard() {
    if (!m_web || m_publishPending)
        return;
    m_publishPending = true;
    m_view.RunLater([this] { PublishNow(); });
}

void ZentrelSession::PublishNow() {
    m_publishPending = false;
    if (m_commitPending)
        CommitJournal(); // nothing is shown before it is written
    if (!m_web)
        return;
    // Black unless the board has a picture; the buffer is kept between turns.
    m_publishPixels.resize(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT);
    m_board.CopyPixels(m_publishPixels.data());
    if (m_publishObserver)
        m_publishObserver();
    m_web->Publish(m_publishPixels.data(), nullptr, CurrentState());
}

BoardState ZentrelSession::CurrentState() const {
    BoardState state;
    state.running = m_run.Running();
    state.teams = m_config.teamCount;
    state.loops = m_config.loopCount;
    state.counts = m_run.Counters();
    state.lost = LostLines();
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        state.lines[i] = LineOf(i);
    state.runStartMs = m_runStartMs;
    state.colours = Face().colours;
    if (m_results.Begun())
        state.results = m_results.AsJson();
    state.notices = m_notices.All();
    return state;
}

void ZentrelSession::NoteEvent(int team, const std::string& source) {
    TeamEvents& events = m_events[team];
    events.lastMs = m_wallClock();
    events.lastSource = source;
    if (source.rfind("gpi ", 0) == 0) {
        events.lineMs = events.lastMs;
        events.lineThisRun = true;
    }
}

TeamLine ZentrelSession::LineOf(int team) const {
    TeamLine line;
    const TeamEvents& events = m_events[team];
    line.lastEventMs = events.lastMs;
    line.lastSource = events.lastSource;
    line.lastLineMs = events.lineMs;
    line.earlierRuns = events.lineEarlier;
    if (m_gpiLines[team]) {
        line.line = m_gpiReport.Name(team);
        line.state = m_gpiLines[team]->Lost() ? "lost (the device went away; it is opened again "
                                                "when it is back)"
                                              : "open";
    } else if (!m_gpiReport.Tried(team).empty()) {
        const std::string& tried = m_gpiReport.Tried(team);
        line.line = tried.substr(tried.find('=') + 1);
        line.state = "can't be opened: " + m_gpiReport.Why(team);
    }
    return line;
}

std::string ZentrelSession::TeamLineText(int team) const {
    if (team < 0 || team >= TEAM_COUNT_MAX)
        return std::string();
    const TeamLine line = LineOf(team);
    std::string text = line.line.empty()
                           ? "No GPI line"
                           : "gpi" + std::to_string(team + 1) + "=" + line.line + ": " + line.state;
    const BoardState state = CurrentState();
    if (LineQuiet(state, team, m_wallClock()))
        text += "; no event on it for " +
                std::to_string((m_wallClock() - std::max(line.lastLineMs, m_runStartMs)) / 60000) +
                " minutes of this run";
    if (line.lastEventMs != 0)
        text += "\nLast event " + ClockTime(line.lastEventMs) + " from " + line.lastSource;
    return text;
}

// The web view's thread: the request waits for the window's thread, which is
// woken like for a network line's event. One that can't be woken for is given
// back (the web view answers 503) unless it was taken meanwhile.
bool ZentrelSession::QueueRemote(const BoardWebView::ControlRequest& request) {
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        m_remote.push_back(request);
    }
    if (m_wakePending.exchange(true) || m_view.WakeForLines())
        return true;
    m_wakePending = false;
    std::lock_guard<std::mutex> lock(m_remoteMutex);
    const auto it = std::find_if(m_remote.begin(), m_remote.end(),
                                 [&](const auto& r) { return r.id == request.id; });
    if (it == m_remote.end())
        return true; // already being acted on
    m_remote.erase(it);
    return false;
}

void ZentrelSession::TakeRemoteRequests() {
    std::vector<BoardWebView::ControlRequest> requests;
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        requests.swap(m_remote);
    }
    for (const BoardWebView::ControlRequest& request : requests) {
        std::pair<int, std::string> answer = ActOnRemote(request);
        if (m_web)
            m_web->AnswerControl(request.id, answer.first, std::move(answer.second));
    }
}

std::pair<int, std::string> ZentrelSession::ActOnRemote(const BoardWebView::ControlRequest& r) {
    const auto refuse = [](int status, const std::string& why) {
        return std::make_pair(status, "{\"error\":\"" + why + "\"}");
    };
    const std::string source = "http " + r.client;
    const int team = r.team - 1;
    if (m_ended)
        return refuse(503, "The program is ending");
    if (m_settingsOpen)
        return refuse(409, "The settings dialog is open");
    if (r.command == "start") {
        if (m_run.Running())
            return refuse(409, "A run is going already");
        ToggleRun();
    } else if (r.command == "stop") {
        if (!m_config.controlStop)
            return refuse(403, "STOP by remote control is not allowed (control_stop=1 in "
                               "config.ini allows it)");
        if (!m_run.Running())
            return refuse(409, "No run is going");
        ToggleRun();
    } else {
        if (!m_run.Running())
            return refuse(409, "No run is going");
        if (team < 0 || team >= std::min(m_config.teamCount, TEAM_COUNT_MAX))
            return refuse(409, "There is no team " + std::to_string(r.team) + " in this run (" +
                                   std::to_string(std::max(m_config.teamCount, 0)) + " teams)");
        if (r.command == "lap") {
            if (m_run.Counter(team) <= 0)
                return refuse(409, "Team " + std::to_string(r.team) + " has no laps to go");
            CountLap(team, source);
        } else {
            if (m_run.Counter(team) >= m_config.loopCount)
                return refuse(409, "Team " + std::to_string(r.team) + " has all its laps to go");
            GiveLapBackFrom(team, source);
        }
    }
    // Answered once the journal has it, like anything shown.
    if (m_commitPending)
        CommitJournal();
    return {200, BoardWebView::StateAsJson(CurrentState())};
}
