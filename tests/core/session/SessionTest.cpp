// The session through a fake main window: the operator scenarios, and the
// rules only the session can be watched keeping (journal before publication,
// once per turn; timers that can't be made; start-up failures).
#include "BuiltinGpiManager.h"
#include "ConfigLoader.h"
#include "FakeGpi.h"
#include "GpiManagerFactory.h"
#include "InstanceLock.h"
#include "OperatorScenarios.h"
#include "SessionView.h"
#include "TestFiles.h"
#include "TestSockets.h"
#include "TestVfs.h"
#include "ZentrelSession.h"
#ifndef _WIN32
#include "TestBroker.h"
#endif

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

std::string OwnProcessId() {
    return std::to_string(static_cast<long long>(getpid()));
}

struct Box {
    std::string text, caption;
    MessageIcon icon;
};

// A main window that records what it is told to show and runs its event loop
// only when the test turns it.
class FakeView : public SessionView, public BoardScreens {
public:
    std::array<std::string, 6> counts;
    std::array<bool, 6> rows{};
    std::array<bool, 6> held{}; // a doubtful lap held on the row
    bool running = false;
    std::string startText = "START";
    std::string title;
    bool boardWindows = false;
    int published = 0;
    std::vector<Box> boxes;
    std::vector<std::string> questions;
    bool answer = true;
    std::string notice; // the notice line
    Notice::Level noticeLevel = Notice::Info;
    int noticeMore = 0;
    bool besideOthers = false; // the last box was one beside another copy's windows
    int32_t settingsTeams = -1, settingsLoops = -1;
    std::deque<std::function<void()>> later;
    std::set<SessionTimer> timers;
    bool timersFail = false;
    bool ended = false;
    std::function<void()> onPublish;      // when the session has read the board to publish it
    BoardFace shown;                      // the board's last face
    std::atomic<int> woken{0};            // WakeForLines, from a line's thread
    std::atomic<bool> wakeRefused{false}; // the next wake can't be queued

    void ShowCount(int team, int32_t count) override { counts[team] = std::to_string(count); }
    void EnableRow(int team, bool enabled) override { rows[team] = enabled; }
    void ShowHeldLap(int team, bool isHeld) override { held[team] = isHeld; }
    void ShowRunState(bool isRunning, const std::string& text) override {
        running = isRunning;
        startText = text;
    }
    void ShowTitle(const std::string& text) override { title = text; }
    // The board window: it learns of every change of what the board shows.
    const BoardOutput* board = nullptr;
    bool CreateBoardWindows(const AppConfig&, const std::vector<MirrorPlan>&, BoardOutput& output,
                            std::string*) override {
        boardWindows = true;
        board = &output;
        output.SetScreens(this);
        return true;
    }
    void Repaint(const PixelRect&) override {
        if (board->Face())
            shown = *board->Face();
    }
    // Numbers are not drawn: the faces are what the tests look at.
    class NoText : public BoardTextPainter {
        void DrawCentred(uint32_t*, const BoardCell&, const std::string&, Colour,
                         int32_t) override {}
    };
    std::unique_ptr<BoardTextPainter> BoardText(const std::string&, bool, std::string*) override {
        return std::make_unique<NoText>();
    }
    void PlaceClearOfBoards() override {}
    void ShowNotice(const NoticeLine& line) override {
        notice = line.newest;
        noticeLevel = line.level;
        noticeMore = line.more;
    }
    void ShowBox(const std::string& text, const std::string& caption, MessageIcon icon) override {
        boxes.push_back({text, caption, icon});
    }
    void ShowBoxBesideOthers(const std::string& text, const std::string& caption,
                             MessageIcon icon) override {
        besideOthers = true;
        ShowBox(text, caption, icon);
    }
    bool Ask(const std::string& question, const std::string&) override {
        questions.push_back(question);
        return answer;
    }
    bool EditSettings(int32_t* teams, int32_t* loops) override {
        if (settingsTeams < 0)
            return false;
        *teams = settingsTeams;
        *loops = settingsLoops;
        return true;
    }
    void ShowKeyCode(const std::string& text, const std::string& caption) override {
        boxes.push_back({text, caption, MessageIcon::None});
    }
    void RunLater(std::function<void()> task) override { later.push_back(std::move(task)); }
    bool WakeForLines() override {
        ++woken;
        return !wakeRefused.exchange(false);
    }
    bool StartTimer(SessionTimer timer, unsigned, std::string* why) override {
        if (timersFail) {
            *why = "no timer today";
            return false;
        }
        timers.insert(timer);
        return true;
    }
    void StopTimer(SessionTimer timer) override { timers.erase(timer); }
    void EndWindow() override { ended = true; }
    std::vector<int32_t> grabbed;           // team keys taken from the desktop
    std::vector<std::string> heldElsewhere; // what GrabTeamKeys says another program holds
    std::vector<std::string> GrabTeamKeys(const std::vector<int32_t>& codes) override {
        grabbed = codes;
        return heldElsewhere;
    }
    void ReleaseTeamKeys() override { grabbed.clear(); }
    // The folder of the lock that keeps one program per config file: the
    // test's own.
    TempDir lockDir;
    std::string lockFolder = lockDir.Path();
    std::string InstanceLockFolder() override { return lockFolder; }
    std::vector<PixelRect> screens{{0, 0, 1920, 1080}};
    std::vector<PixelRect> Screens() override { return screens; }

    // One turn of the event loop: what was queued runs.
    void Turn() {
        for (size_t n = later.size(); n > 0 && !later.empty(); --n) {
            std::function<void()> task = std::move(later.front());
            later.pop_front();
            task();
        }
    }
};

class SessionFixture {
protected:
    TempDir dir;
    FakeGpi gpi;
    std::unique_ptr<FakeView> view;
    std::unique_ptr<ZentrelSession> session;
    std::vector<std::string> allCaptions;
    uint32_t now = 5000;
    // The wall clock as the tick says it (PCs that compare times): 0, the
    // system's.
    int64_t wallAtTickZero = 0;

    SessionFixture() {
        UseStateFolder(dir.Path());
        for (int i = 1; i <= 6; ++i)
            gpi.AddLine("line" + std::to_string(i));
    }

    void Launch(bool answer = true) {
        view = std::make_unique<FakeView>();
        view->answer = answer;
        session = std::make_unique<ZentrelSession>(*view, dir.ExecutablePath());
        session->SetTickClock([this] { return now; });
        if (wallAtTickZero)
            session->SetWallClock([this] { return wallAtTickZero + now; });
        session->SetPublishObserver([this] {
            ++view->published;
            if (view->onPublish)
                view->onPublish();
        });
        if (session->Start())
            session->WindowShown();
        view->Turn();
    }
    void Open(const std::string& config) {
        dir.Write("config.ini", config);
        Launch();
    }
};

// The fake window passes the operator's input on as a front end does.
class FakeDriver : public ScenarioDriver, public SessionFixture {
public:
    void Open(const std::string& config) override { SessionFixture::Open(config); }
    void Click(ButtonKind button, int team) override {
        if (button == StartButton) {
            session->ToggleRun();
            // After the run the window's keyboard goes back to START.
            startFocused = startFocused || !view->running;
        } else if (!view->rows[team]) // a disabled button can't be pressed
            return;
        else if (button != PlusButton && (button == MinusButton) == view->held[team])
            return; // nor one that is not shown
        else if (button == MinusButton)
            session->TakeLap(team);
        else if (button == PlusButton)
            session->GiveLapBack(team);
        else
            session->DecideHeldLap(team, button == CountHeldButton);
    }
    void Later(int ms) override { now += static_cast<uint32_t>(ms); }
    void Key(int code) override {
        // START/STOP gives the focus away when a run starts; while it has
        // it, Enter or Space press it.
        if (view->running)
            startFocused = false;
        if (startFocused && !view->running && (code == 13 || code == 32)) {
            session->ToggleRun();
            return;
        }
        // A key the session leaves goes to the window: Escape is Cancel.
        if (!session->KeyDown(code, false) && code == 27)
            CloseWindow();
    }
    void Pulse(int team) override {
        now += 300;
        ++gpi.lines["line" + std::to_string(team + 1)]->second;
        session->OnTimer(SessionTimer::Poll);
    }
    void EnterOnStart() override {
        startFocused = true;
        Key(13);
    }
    void SecondCopy() override {
        FakeView other;
        other.lockFolder = view->lockFolder;
        ZentrelSession copy(other, dir.ExecutablePath());
        EXPECT_FALSE(copy.Start());
        for (const Box& box : other.boxes)
            allCaptions.push_back(box.caption);
        polite = polite && other.besideOthers;
    }
    void CloseWindow() override {
        if (session->MayClose())
            view->EndWindow();
    }
    void Settings(int teams, int laps) override {
        view->settingsTeams = teams;
        view->settingsLoops = laps;
        session->OpenSettings();
    }
    void Restart(bool resume) override {
        Keep();
        session.reset();
        Launch(resume);
    }
    void Settle() override { view->Turn(); }
    ScenarioOutcome Observe() override {
        Keep();
        ScenarioOutcome seen;
        seen.ended = view->ended;
        seen.running = view->running;
        seen.counts = view->counts;
        seen.rowsEnabled = view->rows;
        seen.held = view->held;
        seen.startText = view->startText;
        seen.boxCaptions = allCaptions;
        seen.notice = !view->notice.empty();
        seen.secondCopyPolite = polite;
        return seen;
    }

private:
    bool startFocused = false; // the operator put the focus on START/STOP
    bool polite = true;
    // The boxes of every start so far.
    void Keep() {
        for (const Box& box : view->boxes)
            allCaptions.push_back(box.caption);
        view->boxes.clear();
    }
};

class OperatorScenarioTest : public ::testing::TestWithParam<OperatorScenario> {};

TEST_P(OperatorScenarioTest, OnTheSession) {
    FakeDriver driver;
    PlayScenario(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Session, OperatorScenarioTest, ::testing::ValuesIn(OperatorScenarios()),
                         [](const ::testing::TestParamInfo<OperatorScenario>& info) {
                             return std::string(info.param.name);
                         });

class Session : public ::testing::Test, public SessionFixture {};

uint16_t FreePort(int type) {
    const uint16_t port = FreeLoopbackPort(type);
    EXPECT_NE(port, 0);
    return port;
}

// However many laps come in one turn, the web view gets the board once, and
// only after the journal has every one of them.
TEST_F(Session, PublishesOncePerTurnAndOnlyWhatTheJournalHas) {
    Open(ConfigText("journal=journal.db\nhttp=" + std::to_string(FreePort(SOCK_STREAM)) + "\n"));
    ASSERT_NE(session->WebView(), nullptr);
    bool pendingAtPublish = false;
    view->onPublish = [&] { pendingAtPublish |= session->Journal().HasPending(); };
    view->Turn();
    view->published = 0;
    // START asks for a publication of its own, queued before the laps' commit.
    session->ToggleRun();
    for (int i = 0; i < 5; ++i)
        session->TakeLap(i % 4);
    EXPECT_TRUE(session->Journal().HasPending());
    EXPECT_EQ(view->published, 0) << "nothing is shown in the turn that counted it";
    view->Turn();
    EXPECT_EQ(view->published, 1);
    EXPECT_FALSE(pendingAtPublish);
    EXPECT_FALSE(session->Journal().HasPending());
}

// The journal on a disk that fills: the test VFS is every journal's here.
class JournalTrouble : public Session {
protected:
    JournalTrouble() : m_system(sqlite3_vfs_find(nullptr)) {
        auto& vfs = testvfs::State();
        vfs.full = false;
        vfs.frozen = false;
        sqlite3_vfs_register(sqlite3_vfs_find(testvfs::Name()), 1);
    }
    ~JournalTrouble() override {
        sqlite3_vfs_register(m_system, 1);
        testvfs::State().full = false;
        testvfs::State().frozen = false;
        testvfs::State().readOnly = false;
    }
    // The disk fills during the run; laps go on.
    void FillTheDisk() {
        testvfs::State().full = true;
        testvfs::State().frozen = true;
        for (int i = 0; i < 3; ++i) {
            session->TakeLap(0);
            view->Turn();
        }
        view->Turn();
        ASSERT_NE(view->notice.find("can't be written"), std::string::npos) << view->notice;
    }
    void Room() {
        testvfs::State().full = false;
        testvfs::State().frozen = false;
    }
    void StartStop() {
        session->ToggleRun();
        view->Turn();
        view->Turn();
    }

private:
    sqlite3_vfs* m_system;
};

// The program goes away after the failure: the next start shows the run for
// what it is, and Yes goes on from what the board showed.
TEST_F(JournalTrouble, TheRunItFailedInIsShownAndGoesOnFromTheBoard) {
    Open(ConfigText("journal=journal.db\n"));
    session->ToggleRun();
    session->TakeLap(0);
    view->Turn();
    FillTheDisk();
    EXPECT_EQ(view->counts[0], "6"); // loop=10 in the config: 10 - 4
    session.reset();
    Room();
    Launch(true);
    ASSERT_EQ(view->questions.size(), 1u);
    const std::string& question = view->questions[0];
    EXPECT_EQ(question.find("A run was not ended"), std::string::npos) << question;
    EXPECT_NE(question.find("Laps counted after that may be missing"), std::string::npos);
    EXPECT_NE(question.find("The board showed last:\nTeam 1: 6\n"), std::string::npos) << question;
    EXPECT_TRUE(view->running);
    EXPECT_EQ(view->counts[0], "6");
    session->TakeLap(0);
    view->Turn();
    EXPECT_EQ(view->counts[0], "5");
    EXPECT_TRUE(view->notice.empty()) << "the journal works again: " << view->notice;
}

// The journal can only be read at the start after a crash: its unfinished run
// is offered all the same, and goes on without a journal.
TEST_F(JournalTrouble, AReadOnlyJournalsRunGoesOnWithoutIt) {
    Open(ConfigText("journal=journal.db\n"));
    session->ToggleRun();
    session->TakeLap(1);
    session->TakeLap(1);
    view->Turn();
    session.reset();
    testvfs::State().readOnly = true;
    Launch(true);
    testvfs::State().readOnly = false;
    ASSERT_EQ(view->questions.size(), 1u);
    const std::string& question = view->questions[0];
    EXPECT_NE(question.find("Team 2: 8\n"), std::string::npos) << question;
    EXPECT_NE(question.find("can't be written (read-only): the run would go on without it"),
              std::string::npos)
        << question;
    EXPECT_TRUE(view->running);
    EXPECT_EQ(view->counts[1], "8");
    session->TakeLap(1);
    view->Turn();
    EXPECT_EQ(view->counts[1], "7");
    EXPECT_NE(view->notice.find("read-only"), std::string::npos) << view->notice;
}

// A journal that failed is tried again at the next START: the notice line says
// whether it is written again.
TEST_F(JournalTrouble, AFailedJournalIsTriedAgainAtStart) {
    Open(ConfigText("journal=journal.db\n"));
    session->ToggleRun();
    view->Turn();
    FillTheDisk();
    StartStop(); // STOP
    StartStop(); // START, the disk still full
    EXPECT_NE(view->notice.find("still can't be written"), std::string::npos) << view->notice;
    Room();
    StartStop(); // STOP
    StartStop(); // START
    EXPECT_NE(view->notice.find("is written again"), std::string::npos) << view->notice;
    EXPECT_EQ(view->noticeLevel, Notice::Info);
    EXPECT_TRUE(session->Journal().Error().empty()) << session->Journal().Error();
}

// What goes wrong during a run is a notice on the main window's line, never a
// box that would take the team keys: it shows the newest with its time and
// colour, counts the others, and leaves when its cause is gone or is cleared.
// Keys and buttons go on counting meanwhile.
TEST_F(Session, DuringARunProblemsAreNoticesNotBoxes) {
    Open(ConfigText("gpi1=line1\nglobalkeys=1\n"));
    view->timersFail = true;
    view->heldElsewhere = {"B"};
    session->ToggleRun();
    view->Turn();
    EXPECT_FALSE(session->PollTimerActive());
    EXPECT_TRUE(view->boxes.empty()) << view->boxes[0].text;
    // Both told; the newest (the keys) shows, and one more.
    ASSERT_EQ(session->Notices().All().size(), 2u);
    const std::string pollText = "The GPI lines can't be read during this run: no timer today. "
                                 "Keys and buttons take laps; STOP and START again to retry.";
    EXPECT_EQ(session->Notices().All()[0].text, pollText);
    EXPECT_EQ(session->Notices().All()[0].level, Notice::Error);
    EXPECT_TRUE(session->Notices().All()[0].unhealthy);
    EXPECT_EQ(view->noticeLevel, Notice::Warning);
    EXPECT_EQ(view->noticeMore, 1);
    EXPECT_NE(view->notice.find("Another program holds these team keys, so they take no laps in "
                                "Zentrel: B."),
              std::string::npos)
        << view->notice;
    EXPECT_EQ(view->notice.find(':'), 2u) << "begins with its time: " << view->notice;
    const std::string list = session->NoticesText();
    EXPECT_LT(list.find("warning: Another program"), list.find("error: The GPI lines"))
        << "newest first:\n"
        << list;
    EXPECT_TRUE(session->KeyDown('A', false));
    session->TakeLap(1);
    EXPECT_EQ(view->counts[0], "9");
    EXPECT_EQ(view->counts[1], "9");
    // Cleared by the operator: off the line, still listed.
    session->ClearNotices();
    EXPECT_EQ(view->notice, "");
    EXPECT_EQ(session->Notices().All().size(), 2u);
    // STOP: what was only true during the run is over; a new run starts with
    // its own notices.
    session->ToggleRun();
    EXPECT_FALSE(session->Notices().IsOpen("gpi poll"));
    EXPECT_FALSE(session->Notices().IsOpen("keys"));
    view->timersFail = false;
    view->heldElsewhere.clear();
    session->ToggleRun();
    view->Turn();
    EXPECT_TRUE(session->Notices().All().empty());
    EXPECT_EQ(view->notice, "");
    EXPECT_TRUE(view->boxes.empty());
}

// A line that took laps in an earlier run and has been silent for ten minutes
// of this one is told once, as a problem /health reports; its next event says
// it is back. A first run has nothing to watch and runs no watch timer.
TEST_F(Session, AQuietLineIsToldOnceAndItsReturnToo) {
    int64_t wall = 1'700'000'000'000;
    Open(ConfigText("gpi1=line1\n"));
    session->SetWallClock([&] { return wall; });
    const auto pulse = [&] {
        now += 300;
        ++gpi.lines["line1"]->second;
        session->OnTimer(SessionTimer::Poll);
    };
    session->ToggleRun();
    EXPECT_EQ(view->timers.count(SessionTimer::Watch), 0u);
    pulse();
    session->ToggleRun(); // STOP
    session->ToggleRun();
    ASSERT_EQ(view->timers.count(SessionTimer::Watch), 1u);
    const auto watch = [&](int64_t minutes) {
        wall += minutes * 60'000;
        session->OnTimer(SessionTimer::Watch);
    };
    watch(9);
    EXPECT_FALSE(session->Notices().IsOpen("quiet 1"));
    watch(1);
    ASSERT_TRUE(session->Notices().IsOpen("quiet 1"));
    EXPECT_EQ(view->noticeLevel, Notice::Warning);
    EXPECT_NE(view->notice.find("gpi1=line1 has had no event for 10 minutes of this run"),
              std::string::npos)
        << view->notice;
    EXPECT_EQ(BoardWebView::HealthAsJson(session->CurrentState(), wall).first, 503);
    watch(5);
    EXPECT_EQ(session->Notices().All().size(), 1u) << "told once";
    EXPECT_TRUE(view->boxes.empty());
    pulse();
    watch(0);
    EXPECT_EQ(view->noticeLevel, Notice::Info);
    EXPECT_NE(view->notice.find("gpi1=line1 has events again."), std::string::npos) << view->notice;
    EXPECT_EQ(BoardWebView::HealthAsJson(session->CurrentState(), wall).first, 200);
    session->ToggleRun();
    EXPECT_EQ(view->timers.count(SessionTimer::Watch), 0u);
}

// Between runs the operator is at the controls: the same kind of problem is a
// box, and nothing is left on the notice line.
TEST_F(Session, BetweenRunsProblemsAreBoxes) {
    Open(ConfigText("gpi2=nosuch\n")); // a team whose only line can't be opened
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].caption, "Zentrel GPI lines");
    EXPECT_EQ(view->boxes[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(session->Notices().All().empty());
    EXPECT_EQ(view->notice, "");
}

// Without a sync timer the journal syncs at once: what was counted is never
// left waiting for a timer that will not come.
TEST_F(Session, NoSyncTimerSyncsAtOnce) {
    Open(ConfigText("journal=journal.db\n"));
    session->ToggleRun();
    view->timersFail = true;
    session->TakeLap(0);
    view->Turn();
    EXPECT_FALSE(session->Journal().HasPending());
    EXPECT_EQ(view->timers.count(SessionTimer::JournalSync), 0u);
    EXPECT_TRUE(view->boxes.empty());
}

TEST_F(Session, StartFailuresEndTheWindowWithTheirBox) {
    struct Case {
        const char* what;
        std::string config; // "" writes no config.ini
        bool lockHeld;
        std::string caption;
        std::string textStart;
    };
    const Case cases[] = {
        {"no config.ini", "", false, "Zentrel config file", "Can't open config file '"},
        {"too few lines", "x0=1\n", false, "Zentrel config file", "Wrang data into config file"},
        {"held by another", ConfigText(), true, "Zentrel",
         "Zentrel is already running with this config file (process " + OwnProcessId() + "):\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        if (!c.config.empty())
            own.Write("config.ini", c.config);
        FakeView fake;
        InstanceLock other(fake.lockFolder, ConfigPathBeside(own.ExecutablePath()));
        int64_t holder = 0;
        if (c.lockHeld) {
            ASSERT_TRUE(other.Acquire(&holder));
        }
        ZentrelSession s(fake, own.ExecutablePath());
        EXPECT_FALSE(s.Start());
        EXPECT_TRUE(s.StartFailed());
        EXPECT_TRUE(fake.ended);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].caption, c.caption);
        EXPECT_EQ(fake.boxes[0].icon, MessageIcon::Error);
        EXPECT_EQ(fake.boxes[0].text.rfind(c.textStart, 0), 0u) << fake.boxes[0].text;
        // Another copy runs, maybe in the middle of a run: its boards and its
        // keyboard are left alone.
        EXPECT_EQ(fake.besideOthers, c.lockHeld);
        s.WindowShown(); // an ended window makes no board
        EXPECT_FALSE(fake.boardWindows);
    }
}

// A network line's lap wakes the window as it arrives and is counted then,
// without waiting for a poll; one wake stands for any number of events.
TEST_F(Session, NetworkLapsCountAsTheyArrive) {
    // The program's own network lines (udp:), on every platform.
    SetGpiManagerFactory([] { return std::make_unique<BuiltinGpiManager>(); });
    const uint16_t port = FreePort(SOCK_DGRAM);
    dir.Write("config.ini", ConfigText("gpi2=udp:" + std::to_string(port) + "/lane\n"));
    view = std::make_unique<FakeView>();
    session = std::make_unique<ZentrelSession>(*view, dir.ExecutablePath()); // the real clock
    ASSERT_TRUE(session->Start());
    session->WindowShown();
    session->ToggleRun();
    EXPECT_EQ(view->timers.count(SessionTimer::Poll), 0u) << "a network line alone is not polled";
    const auto sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const auto lapWakes = [&](int wakes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250)); // past the guard
        EXPECT_EQ(sendto(sender, "lane", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view->woken < wakes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return view->woken == wakes;
    };
    // A wake the window can't queue is asked for again by the next event, and
    // that wake takes both laps.
    view->wakeRefused = true;
    ASSERT_TRUE(lapWakes(1)) << "the lap did not wake the window";
    ASSERT_TRUE(lapWakes(2)) << "a refused wake was not asked for again";
    session->LinesArrived();
    EXPECT_EQ(view->counts[1], "8");
    ASSERT_TRUE(lapWakes(3));
    session->LinesArrived();
    EXPECT_EQ(view->counts[1], "7");
    CloseSocket(sender);
}

// A line read by a thread of its own is never polled: one whose device went
// away between runs is named at START, and its return is told at the wake
// that its thread makes for it.
TEST_F(Session, ALineNotPolledIsToldLostAtStartAndBackAtItsWake) {
    gpi.lines["line3"]->timed = true;
    gpi.lines["line3"]->lost = true;
    Open(ConfigText("gpi3=line3\n"));
    session->ToggleRun();
    ASSERT_FALSE(session->PollTimerActive());
    EXPECT_EQ(view->title, "Zentrel - GPI line lost: team 3");
    EXPECT_NE(view->notice.find("gpi3=line3 is lost"), std::string::npos) << view->notice;
    gpi.lines["line3"]->lost = false;
    session->LinesArrived();
    EXPECT_EQ(view->title, "Zentrel");
    EXPECT_NE(view->notice.find("gpi3=line3 is back."), std::string::npos) << view->notice;
    EXPECT_TRUE(view->boxes.empty()) << view->boxes.front().text;
}

// Only lines read by value need the poll timer: a run with keys and buttons
// alone runs no timer at all.
TEST_F(Session, OnlyLinesReadByValueArePolled) {
    Open(ConfigText());
    session->ToggleRun();
    EXPECT_FALSE(session->PollTimerActive());
    EXPECT_EQ(view->timers.count(SessionTimer::Poll), 0u);
    session->ToggleRun();
    Open(ConfigText("gpi3=line3\n"));
    session->ToggleRun();
    EXPECT_TRUE(session->PollTimerActive());
    EXPECT_EQ(view->timers.count(SessionTimer::Poll), 1u);
    session->ToggleRun();
    EXPECT_EQ(view->timers.count(SessionTimer::Poll), 0u);
}

// Between runs a requested key code is shown instead of acted on; during a run
// team keys count and other keys go on to the window.
TEST_F(Session, KeyDecisions) {
    Open(ConfigText());
    EXPECT_TRUE(session->KeyDown(112, true));
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].text, "Key code = 112 (0x70)");
    EXPECT_EQ(view->boxes[0].caption, "Print Key Code");
    EXPECT_FALSE(session->KeyDown('Q', false));
    session->ToggleRun();
    EXPECT_TRUE(session->KeyDown('D', true));
    EXPECT_EQ(view->counts[3], "9");
    EXPECT_FALSE(session->KeyDown('Q', false));
    EXPECT_EQ(view->boxes.size(), 1u);
}

// A key typed into a box or menu of the program: during a run a team key takes
// its lap there (the box never sees it); anything else, and every key between
// runs, is the box's.
TEST_F(Session, KeysInABox) {
    Open(ConfigText());
    const int32_t before = session->Run().Counter(0);
    EXPECT_FALSE(session->KeyDownInBox('A'));
    EXPECT_EQ(session->Run().Counter(0), before);
    session->ToggleRun();
    EXPECT_TRUE(session->KeyDownInBox('A'));
    EXPECT_TRUE(session->KeyDownInBox('A'));
    EXPECT_EQ(view->counts[0], "8");
    EXPECT_FALSE(session->KeyDownInBox(13)) << "Enter closes the box";
    EXPECT_FALSE(session->KeyDownInBox('Q'));
    EXPECT_TRUE(view->running);
    EXPECT_TRUE(view->boxes.empty());
}

// One HTTP request on a connection of its own, answered and closed: the
// status and the body (0 and "" when nothing came).
std::pair<int, std::string> HttpPost(uint16_t port, const std::string& target,
                                     const std::string& authorization,
                                     const std::string& method = "POST",
                                     const std::string& headers = "") {
    const auto s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        std::string request =
            method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
            (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") + headers +
            "Content-Length: 0\r\nConnection: close\r\n\r\n";
        send(s, request.data(), static_cast<int>(request.size()), MSG_NOSIGNAL);
        char buffer[4096];
        int n;
        while ((n = static_cast<int>(recv(s, buffer, sizeof buffer, 0))) > 0)
            reply.append(buffer, static_cast<size_t>(n));
    }
    CloseSocket(s);
    const size_t space = reply.find(' '), body = reply.find("\r\n\r\n");
    if (space == std::string::npos || body == std::string::npos)
        return {0, ""};
    return {std::atoi(reply.c_str() + space + 1), reply.substr(body + 4)};
}

class RemoteControl : public Session {
protected:
    const std::string secret = "a-secret-of-the-event-2026";
    uint16_t port = 0;

    void OpenWith(const std::string& extra) {
        port = FreePort(SOCK_STREAM);
        Open(ConfigText("journal=journal.db\nhttp=" + std::to_string(port) + "\ncontrol=" + secret +
                        "\n" + extra));
        ASSERT_NE(session->WebView(), nullptr);
    }
    // A request as a control surface sends it, while this thread is the
    // window's: it acts on what the web view hands over when woken.
    std::pair<int, std::string> Remote(const std::string& target, bool withSecret = true,
                                       const std::string& key = "") {
        return PostAs(withSecret ? secret : "", target,
                      key.empty() ? "" : "Idempotency-Key: " + key + "\r\n");
    }
    // The same with `who`'s secret ("": none) and more headers.
    std::pair<int, std::string> PostAs(const std::string& who, const std::string& target,
                                       const std::string& headers = "") {
        auto reply = std::async(std::launch::async, [this, who, target, headers] {
            return HttpPost(port, target, who.empty() ? "" : "Bearer " + who, "POST", headers);
        });
        while (reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            session->LinesArrived();
            view->Turn();
        }
        return reply.get();
    }
};

// Each command follows the buttons' rules, says why when they don't allow it,
// and answers with the state; the journal has each lap with its source.
TEST_F(RemoteControl, CommandsFollowTheButtonsRules) {
    OpenWith("");
    const struct {
        const char* target;
        int status;
        std::string body; // what the answer holds
    } steps[] = {
        {"/api/lap?team=1", 409, "No run is going"},
        {"/api/stop", 403, "control_stop=1"},
        {"/api/start", 200, "\"running\":true,\"teams\":4,\"loops\":10,\"counts\":[10,10,10,10"},
        {"/api/start", 409, "A run is going already"},
        {"/api/lap?team=2", 200, "\"counts\":[10,9,10,10"},
        {"/api/lap?team=2", 200, "\"counts\":[10,8,10,10"},
        {"/api/lap?team=5", 409, "There is no team 5 in this run (4 teams)"},
        {"/api/giveback?team=1", 409, "Team 1 has all its laps to go"},
        {"/api/giveback?team=2", 200, "\"counts\":[10,9,10,10,10,10],\"run\":"},
        {"/api/lap?team=1", 200, "\"event\":{\"number\":4,\"team\":1,\"change\":-1,\"count\":9}"},
        {"/api/giveback?team=1", 200,
         "\"event\":{\"number\":5,\"team\":1,\"change\":1,\"count\":10}"},
        {"/api/stop", 403, "not allowed"},
    };
    for (const auto& step : steps) {
        const auto [status, body] = Remote(step.target);
        EXPECT_EQ(status, step.status) << step.target;
        EXPECT_NE(body.find(step.body), std::string::npos) << step.target << ": " << body;
    }
    EXPECT_TRUE(view->running);
    EXPECT_EQ(view->counts[1], "9"); // shown in the main window too
    // Without the secret nothing changes.
    EXPECT_EQ(Remote("/api/lap?team=2", false).first, 401);
    EXPECT_EQ(view->counts[1], "9");
    // The laps are in the journal with where they came from, already on
    // their way to the disk when the answer came.
    EXPECT_FALSE(session->Journal().HasPending());
    LapLogReader log;
    std::string why, csv, piece;
    ASSERT_EQ(log.Open(dir.Path() + "/journal.db", 0, &why), LapLogReader::Opened) << why;
    while (log.Next(&piece))
        csv += piece;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv; // header and five events
    EXPECT_NE(csv.find("2,-1,9,http 127.0.0.1"), std::string::npos) << csv;
    EXPECT_NE(csv.find("2,+1,9,http 127.0.0.1"), std::string::npos) << csv;
}

// Once a command is answered, /state.json shows what it did, though the
// window has not yet come to the turn that publishes it: a surface that reads
// the state for feedback never sees the count from before its lap.
TEST_F(RemoteControl, TheStateAfterAnAnswerShowsWhatItDid) {
    OpenWith("");
    const auto answered = [&](const std::string& target) {
        auto reply = std::async(std::launch::async,
                                [&] { return HttpPost(port, target, "Bearer " + secret); });
        // The remote control's wake alone: the window's queued work waits.
        while (reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            session->LinesArrived();
        return reply.get().first;
    };
    const auto state = [&] { return HttpPost(port, "/state.json", "", "GET").second; };
    ASSERT_EQ(answered("/api/start"), 200);
    EXPECT_NE(state().find("\"running\":true"), std::string::npos) << state();
    ASSERT_EQ(answered("/api/lap?team=2"), 200);
    EXPECT_NE(state().find("\"counts\":[10,9,10,10"), std::string::npos) << state();
    ASSERT_EQ(answered("/api/lap?team=2"), 200);
    EXPECT_NE(state().find("\"counts\":[10,8,10,10"), std::string::npos) << state();
}

// A lap sent again with its idempotency key counts once, also when the
// program went away in between and the run was resumed; after STOP and START
// the key is stale. The journal has each lap once.
TEST_F(RemoteControl, ALapSentAgainWithItsKeyCountsOnceAcrossARestart) {
    OpenWith("control_stop=1\n");
    ASSERT_EQ(Remote("/api/start").first, 200);
    const auto [status, first] = Remote("/api/lap?team=2", true, "north-7-1");
    ASSERT_EQ(status, 200);
    EXPECT_NE(first.find("\"counts\":[10,9,10,10"), std::string::npos) << first;
    EXPECT_NE(first.find(",\"event\":{\"number\":1,\"team\":2,\"change\":-1,\"count\":9}}"),
              std::string::npos)
        << first;
    EXPECT_EQ(Remote("/api/lap?team=2", true, "north-7-1"), std::make_pair(200, first));
    EXPECT_EQ(view->counts[1], "9");

    session.reset(); // the program went away during the run
    Launch(true);    // and the run is resumed
    ASSERT_TRUE(view->running);
    EXPECT_EQ(Remote("/api/lap?team=2", true, "north-7-1"), std::make_pair(200, first));
    EXPECT_EQ(view->counts[1], "9") << "the retry after the restart counted again";
    const std::string second = Remote("/api/lap?team=2", true, "north-7-2").second;
    EXPECT_NE(second.find("\"counts\":[10,8,"), std::string::npos) << second;
    EXPECT_NE(second.find("\"event\":{\"number\":2,\"team\":2,\"change\":-1,\"count\":8}"),
              std::string::npos)
        << "the resumed run's lap log goes on: " << second;

    ASSERT_EQ(Remote("/api/stop").first, 200);
    session.reset(); // a new program: the earlier run's keys are the journal's alone
    Launch(true);
    ASSERT_EQ(Remote("/api/start").first, 200);
    const auto [stale, why] = Remote("/api/lap?team=2", true, "north-7-2");
    EXPECT_EQ(stale, 409);
    EXPECT_NE(why.find("used in another run"), std::string::npos) << why;
    EXPECT_EQ(view->counts[1], "10");
    EXPECT_EQ(Remote("/api/lap?team=2", true, "bad key").first, 400);

    LapLogReader log;
    std::string whyNot, csv, piece;
    ASSERT_EQ(log.Open(dir.Path() + "/journal.db", 1, &whyNot), LapLogReader::Opened) << whyNot;
    while (log.Next(&piece))
        csv += piece;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv; // header and two laps
}

// A station's secret takes laps for its teams and gives back its own last
// lap, nothing else; the journal names the station. Without control= (or
// with one refused) the stations still work and no other secret passes.
TEST_F(RemoteControl, AStationsSecretCountsItsTeamsOnly) {
    port = FreePort(SOCK_STREAM);
    const std::string north = "north-marshal-0123456789";
    Open(ConfigText("journal=journal.db\nhttp=" + std::to_string(port) +
                    "\ncontrol=too-short\nstation2=north:" + north + ":1,3\n"));
    ASSERT_NE(session->WebView(), nullptr);
    const auto as = [&](const std::string& who, const std::string& target) {
        return PostAs(who, target).first;
    };
    EXPECT_EQ(as(north, "/api/start"), 403);
    EXPECT_EQ(as("too-short", "/api/start"), 401) << "a refused control= secret passed";
    session->ToggleRun();
    EXPECT_EQ(as(north, "/api/lap?team=3"), 200);
    EXPECT_EQ(as(north, "/api/lap?team=2"), 403);
    EXPECT_EQ(as(north, "/api/giveback?team=1"), 403);
    EXPECT_EQ(as(north, "/api/giveback?team=3"), 200);
    EXPECT_EQ(as(north, "/api/lap?team=1"), 200);
    EXPECT_EQ(view->counts[0], "9");
    EXPECT_EQ(view->counts[2], "10");
    session->ToggleRun();
    LapLogReader log;
    std::string why, csv, piece;
    ASSERT_EQ(log.Open(dir.Path() + "/journal.db", 0, &why), LapLogReader::Opened) << why;
    while (log.Next(&piece))
        csv += piece;
    EXPECT_NE(csv.find("3,-1,9,http 127.0.0.1 station north"), std::string::npos) << csv;
    EXPECT_NE(csv.find("3,+1,10,http 127.0.0.1 station north"), std::string::npos) << csv;
}

// A station page's tap is timed when it was tapped, by the page's own clock
// (the time between its tap and its sending), where that keeps the team's laps
// in order; the lap log says so. A tap of another run counts nothing, and the
// page is told its station's name and teams.
TEST_F(RemoteControl, AStationsTapIsTimedByItsClockWherePlausible) {
    port = FreePort(SOCK_STREAM);
    const std::string north = "north-marshal-0123456789";
    Open(ConfigText("journal=journal.db\nhttp=" + std::to_string(port) +
                    "\nstation1=north:" + north + ":1,2\n"));
    int64_t wall = 1'800'000'000'000;
    session->SetWallClock([&] { return wall; });
    const auto tap = [&](const std::string& target, const std::string& headers) {
        return PostAs(north, target, headers);
    };
    const auto [helloStatus, hello] = tap("/api/station", "");
    EXPECT_EQ(helloStatus, 200);
    EXPECT_NE(hello.find("\"station\":{\"name\":\"north\",\"teams\":[1,2],\"lastLap\":0}"),
              std::string::npos)
        << hello;
    session->ToggleRun();
    const std::string run = "X-Zentrel-Run: " + std::to_string(wall) + "\r\n";
    now += 10'000;
    wall += 10'000;
    // Tapped 4 s before it was sent, the page's clock being anything at all.
    auto [status, body] =
        tap("/api/lap?team=1", run + "X-Zentrel-Tapped: 1000\r\nX-Zentrel-Sent: 5000\r\n");
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("{\"team\":1,\"place\":null,\"laps\":1,\"last\":6000"), std::string::npos)
        << body;
    // Tapped before the team's last lap: timed when it came.
    now += 1'000;
    wall += 1'000;
    std::tie(status, body) =
        tap("/api/lap?team=1", run + "X-Zentrel-Tapped: 0\r\nX-Zentrel-Sent: 5000\r\n");
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("\"laps\":2,\"last\":5000,"), std::string::npos) << body;
    // With the offset the page measured: its clock made the program's. One
    // after now by the program's clock is timed when it came.
    now += 2'000;
    wall += 2'000;
    std::tie(status, body) =
        tap("/api/lap?team=1", run + "X-Zentrel-Tapped: 9000\r\nX-Zentrel-Offset: " +
                                   std::to_string(wall - 9'000 + 1) + "\r\n");
    EXPECT_NE(body.find("\"laps\":3,\"last\":2000,"), std::string::npos) << body;
    now += 2'000;
    wall += 2'000;
    std::tie(status, body) =
        tap("/api/lap?team=1", run + "X-Zentrel-Tapped: 9000\r\nX-Zentrel-Offset: " +
                                   std::to_string(wall - 9'000 - 1500) + "\r\n");
    EXPECT_NE(body.find("\"laps\":4,\"last\":500,"), std::string::npos) << body;
    // Of another run (an old tab after STOP and START): nothing counts.
    std::tie(status, body) = tap("/api/lap?team=2", "X-Zentrel-Run: 12345\r\n");
    EXPECT_EQ(status, 409);
    EXPECT_NE(body.find("tapped in another run"), std::string::npos) << body;
    std::tie(status, body) = tap("/api/lap?team=2", "X-Zentrel-Run: soon\r\n");
    EXPECT_EQ(status, 400);
    EXPECT_EQ(view->counts[1], "10");
    EXPECT_EQ(view->counts[0], "6");
    session->ToggleRun();
    LapLogReader log;
    std::string why, csv, piece;
    ASSERT_EQ(log.Open(dir.Path() + "/journal.db", 0, &why), LapLogReader::Opened) << why;
    while (log.Next(&piece))
        csv += piece;
    EXPECT_NE(csv.find("1,-1,9,http 127.0.0.1 station north (timed by its clock)"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("1,-1,6,http 127.0.0.1 station north (timed by its clock)"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("1,-1,8,http 127.0.0.1 station north,north,,,\r\n"), std::string::npos)
        << csv;
}

// With minlap=, a lap sooner than that after the team's last one is held,
// from a key, a button, a line or a station alike: a key and a station's tap
// for the same pass count once. The operator counts or drops it on its row,
// and the journal keeps the held lap and the decision with who made it.
TEST_F(RemoteControl, ADoubtfulLapIsHeldWhereverItCameFrom) {
    port = FreePort(SOCK_STREAM);
    const std::string north = "north-marshal-0123456789";
    Open(ConfigText("journal=journal.db\nhttp=" + std::to_string(port) +
                    "\nstation1=north:" + north + ":1,2\nminlap=20\nminlap2=0\ngpi3=line3\n"));
    const auto tap = [&](int team) {
        return PostAs(north, "/api/lap?team=" + std::to_string(team)).second;
    };
    session->ToggleRun();
    now += 30'000;
    session->KeyDown('A', false); // team 1's first lap: nothing to be sooner than
    now += 80;
    const std::string held = tap(1); // the same pass, by the marshal
    EXPECT_NE(held.find("\"held\":{\"team\":1}"), std::string::npos) << held;
    EXPECT_EQ(held.find("\"event\""), std::string::npos) << held;
    EXPECT_EQ(view->counts[0], "9");
    EXPECT_TRUE(view->held[0]);
    EXPECT_NE(view->notice.find("Team 1: a lap 0.1 s after its last one is held (http 127.0.0.1 "
                                "station north): count it or drop it"),
              std::string::npos)
        << view->notice;
    // Team 2 has no shortest lap (minlap2=0): its laps count however soon.
    EXPECT_NE(tap(2).find("\"event\""), std::string::npos);
    EXPECT_NE(tap(2).find("\"event\""), std::string::npos);
    EXPECT_EQ(view->counts[1], "8");
    // A line's pulse, then the same pass by the - button: held, and again.
    now += 30'000;
    ++gpi.lines["line3"]->second;
    session->OnTimer(SessionTimer::Poll);
    now += 300;
    session->TakeLap(2);
    session->TakeLap(2);
    EXPECT_EQ(view->counts[2], "9");
    EXPECT_NE(view->notice.find("(2 held)"), std::string::npos) << view->notice;
    session->DecideHeldLap(2, false);
    EXPECT_TRUE(view->held[2]);
    session->DecideHeldLap(2, true);
    EXPECT_FALSE(view->held[2]);
    EXPECT_EQ(view->counts[2], "8");
    session->DecideHeldLap(0, false);
    EXPECT_FALSE(view->held[0]);
    EXPECT_EQ(view->counts[0], "9");
    // One left undecided at STOP is dropped, and that is said.
    session->KeyDown('C', false);
    EXPECT_TRUE(view->held[2]);
    session->ToggleRun();
    EXPECT_FALSE(view->held[2]);

    RunJournal journal;
    std::string why;
    ASSERT_TRUE(journal.OpenForReading(dir.Path() + "/journal.db", &why)) << why;
    std::string notices;
    for (const auto& [at, text] : journal.Notices(1))
        notices += text + "\n";
    for (const char* said :
         {"Team 1: a lap 0.1 s after its last one is held (http 127.0.0.1 station north)",
          "Team 3: the lap held 0.3 s after its last one (button) was dropped by the operator",
          "Team 3: the lap held 0.3 s after its last one (button) was counted by the operator",
          "Team 1: the lap held 0.1 s after its last one (http 127.0.0.1 station north) was "
          "dropped by the operator",
          "Team 3: the lap held 0.0 s after its last one (key 67) was dropped: not decided "
          "before STOP"})
        EXPECT_NE(notices.find(said), std::string::npos) << said << "\n" << notices;
    LapLogReader log;
    std::string csv, piece;
    ASSERT_EQ(log.Open(dir.Path() + "/journal.db", 0, &why), LapLogReader::Opened) << why;
    while (log.Next(&piece))
        csv += piece;
    EXPECT_NE(
        csv.find(",3,-1,8,\"button (held 0.3 s after its last lap, counted by the operator)\""),
        std::string::npos)
        << csv;
    // The header, team 1's key, team 2's two taps, team 3's pulse and its lap
    // counted by the operator: nothing else.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 1 + 2 + 2) << csv;
}

// A lap held when the program goes away is held again in the resumed run, and
// the journal has each held lap with what became of it and who decided.
TEST_F(Session, AHeldLapIsStillHeldAfterAResume) {
    Open(ConfigText("journal=journal.db\nminlap=20\n"));
    session->ToggleRun();
    now += 30'000;
    session->KeyDown('A', false);
    now += 500;
    session->KeyDown('A', false); // held
    session->KeyDown('B', false);
    now += 200;
    session->TakeLap(1); // held too
    session->DecideHeldLap(1, false);
    ASSERT_TRUE(view->held[0]);
    view->Turn();    // committed as the turn ends
    session.reset(); // the program went away during the run
    Launch(true);    // and the run is resumed
    EXPECT_TRUE(view->held[0]);
    EXPECT_FALSE(view->held[1]);
    EXPECT_EQ(view->counts[0], "9");
    EXPECT_NE(view->notice.find("Team 1: a lap 0.5 s after its last one is held (key 65)"),
              std::string::npos)
        << view->notice;
    session->DecideHeldLap(0, true);
    EXPECT_FALSE(view->held[0]);
    EXPECT_EQ(view->counts[0], "8");
    // A new lap is held under a number of its own, and STOP drops it.
    session->TakeLap(0);
    EXPECT_TRUE(view->held[0]);
    session->ToggleRun();

    RunJournal journal;
    std::string why;
    ASSERT_TRUE(journal.OpenForReading(dir.Path() + "/journal.db", &why)) << why;
    int64_t last = 0;
    EXPECT_TRUE(journal.Undecided(1, &last).empty());
    EXPECT_EQ(last, 3);
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((dir.Path() + "/journal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT number, team, source, decision, decided_by FROM "
                                 "held_laps ORDER BY number",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    std::string seen;
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (int c = 0; c < 5; ++c)
            seen += std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, c))) +
                    (c < 4 ? "," : "\n");
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_EQ(seen, "1,0,key 65,counted,the operator\n"
                    "2,1,button,dropped,the operator\n"
                    "3,0,button,dropped,STOP\n");
}

TEST_F(RemoteControl, StopOnlyWhereConfigAllowsIt) {
    OpenWith("control_stop=1\n");
    EXPECT_EQ(Remote("/api/stop").first, 409); // nothing to stop
    EXPECT_EQ(Remote("/api/start").first, 200);
    const auto [status, body] = Remote("/api/stop");
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("\"running\":false"), std::string::npos) << body;
    EXPECT_FALSE(view->running);
    EXPECT_EQ(view->startText, "START");
}

// A secret too short to be safe turns the remote control off, and the
// operator is told.
TEST_F(RemoteControl, AShortSecretLeavesItOff) {
    port = FreePort(SOCK_STREAM);
    Open(ConfigText("http=" + std::to_string(port) + "\ncontrol=short\n"));
    EXPECT_EQ(HttpPost(port, "/api/start", "Bearer short").first, 404);
    bool told = false;
    for (const Box& box : view->boxes)
        told |= box.text.find("control=: the secret has 5 characters") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_FALSE(view->running);
}

// A secret written with spaces around it is the secret without them, for the
// program and the config check alike (a client's header can't carry them).
TEST_F(RemoteControl, SpacesAroundTheSecretAreNotPartOfIt) {
    port = FreePort(SOCK_STREAM);
    Open(ConfigText("http=" + std::to_string(port) + "\ncontrol= " + secret + " \t\n"));
    EXPECT_EQ(Remote("/api/start").first, 200);
    EXPECT_TRUE(view->running);
}

// globalkeys=1: the team keys of the teams in use are taken from the desktop
// for each run and given back at STOP and at the end; keys another program
// holds are found at each START and named on the notice line.
TEST_F(Session, TeamKeysAreTakenFromTheDesktopForARun) {
    Open(ConfigText("team=3\nkey2=65\nkey3=0\nglobalkeys=1\n")); // teams 1 and 2 share A
    view->heldElsewhere = {"A"};
    EXPECT_TRUE(view->grabbed.empty());
    session->ToggleRun();
    EXPECT_EQ(view->grabbed, (std::vector<int32_t>{65}));
    view->Turn();
    EXPECT_TRUE(view->boxes.empty());
    ASSERT_TRUE(session->Notices().IsOpen("keys"));
    EXPECT_NE(view->notice.find("Another program holds these team keys, so they take no laps in "
                                "Zentrel: A. Take those teams' laps with their \"-\" buttons"),
              std::string::npos)
        << view->notice;
    // A key-down that does reach the window counts.
    EXPECT_TRUE(session->KeyDown(65, false));
    EXPECT_EQ(view->counts[0], "9");
    session->ToggleRun(); // STOP
    EXPECT_TRUE(view->grabbed.empty());
    EXPECT_FALSE(session->Notices().IsOpen("keys"));
    session->ToggleRun();
    view->Turn();
    EXPECT_EQ(view->grabbed, (std::vector<int32_t>{65}));
    EXPECT_TRUE(session->Notices().IsOpen("keys")) << "found again at this START";
    EXPECT_TRUE(view->boxes.empty());
    session->Shutdown();
    EXPECT_TRUE(view->grabbed.empty());
}

TEST_F(Session, WithoutGlobalKeysNothingIsTaken) {
    Open(ConfigText());
    session->ToggleRun();
    EXPECT_TRUE(view->grabbed.empty());
}

// What pointing at a team's row tells: its line and the line's state, the
// team's last event and its source; the same facts reach /lines.
TEST_F(Session, EachTeamsInputIsToldWithItsLastEvent) {
    Open(ConfigText("gpi1=line1\ngpi2=nosuch\n"));
    view->boxes.clear();
    EXPECT_EQ(session->TeamLineText(0), "gpi1=line1: open");
    EXPECT_EQ(session->TeamLineText(1).rfind("gpi2=nosuch: can't be opened: ", 0), 0u)
        << session->TeamLineText(1);
    EXPECT_EQ(session->TeamLineText(2), "No GPI line");
    session->ToggleRun();
    now += 300;
    ++gpi.lines["line1"]->second;
    session->OnTimer(SessionTimer::Poll);
    EXPECT_EQ(view->counts[0], "9");
    const std::string text = session->TeamLineText(0);
    EXPECT_NE(text.find("\nLast event "), std::string::npos) << text;
    EXPECT_NE(text.find(" from gpi line1"), std::string::npos) << text;
    EXPECT_TRUE(session->KeyDown('C', false));
    EXPECT_NE(session->TeamLineText(2).find(" from key 67"), std::string::npos);
    EXPECT_EQ(session->TeamLineText(7), "");
}

} // namespace

// The last lap and the finish, each only where config.ini asks for it.
class LastLapAndFinish : public ::testing::Test, public SessionFixture {
protected:
    // The teams' colours of ConfigText, as the board has them (0x00BBGGRR).
    const std::array<Colour, 6> teamColours{0x0000FF, 0x00FF00, 0xFF0000,
                                            0x00FFFF, 0xFF00FF, 0xFFFF00};
    // The four teams' counts (the unused ones keep the run's laps).
    BoardFace Plain(std::array<int32_t, 6> counts) const {
        counts[4] = session->Run().Counter(4);
        counts[5] = session->Run().Counter(5);
        return BoardFace{4, counts, teamColours};
    }
    void Laps(int team, int laps) {
        for (int i = 0; i < laps; ++i)
            session->TakeLap(team);
    }
    // A udp socket on loopback for notify=, and what arrives there.
    struct Listener {
        decltype(socket(0, 0, 0)) s = socket(AF_INET, SOCK_DGRAM, 0);
        uint16_t port = 0;
        Listener() {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            socklen_t length = sizeof address;
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
        ~Listener() { CloseSocket(s); }
        std::string Next(int waitMs = 5000) {
            pollfd wait{s, POLLIN, 0};
            if (poll(&wait, 1, waitMs) != 1)
                return "(nothing)";
            char data[256];
            const auto got = recv(s, data, sizeof data, 0);
            return std::string(data, got > 0 ? static_cast<size_t>(got) : 0);
        }
    };
};

// Without the keys a run looks exactly as it always did: the counts in the
// teams' colours, nothing flashes, a finished team shows 0.
TEST_F(LastLapAndFinish, WithoutTheKeysTheBoardIsTheCounts) {
    Open(ConfigText("loop=2\n"));
    session->ToggleRun();
    EXPECT_EQ(view->shown, Plain({2, 2, 2, 2}));
    Laps(0, 1);
    EXPECT_EQ(view->shown, Plain({1, 2, 2, 2}));
    Laps(1, 2);
    Laps(0, 1);
    EXPECT_EQ(view->shown, Plain({0, 0, 2, 2}));
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 0u);
    EXPECT_EQ(session->Results().Place(1), 1) << "places are kept for the results all the same";
}

// From lastlap= laps to go a team is drawn in the bell-lap colour; with the
// flash, the colour alternates with the team's own on the flash timer, which
// runs only while a team is in its bell lap.
TEST_F(LastLapAndFinish, BellLapColourAndFlash) {
    Open(ConfigText("lastlap=2\nlastlapcolor=#112233\nlastlapflash=1\nloop=4\n"));
    session->ToggleRun();
    Laps(0, 1);
    EXPECT_EQ(view->shown, Plain({3, 4, 4, 4}));
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 0u);
    Laps(0, 1);
    BoardFace bell = Plain({2, 4, 4, 4});
    bell.colours[0] = 0x332211;
    EXPECT_EQ(view->shown, bell);
    ASSERT_EQ(view->timers.count(SessionTimer::Flash), 1u);
    session->OnTimer(SessionTimer::Flash);
    EXPECT_EQ(view->shown, Plain({2, 4, 4, 4})) << "the dark phase shows the team's colour";
    session->OnTimer(SessionTimer::Flash);
    EXPECT_EQ(view->shown, bell);
    session->GiveLapBack(0); // out of the bell lap again: no flash
    EXPECT_EQ(view->shown, Plain({3, 4, 4, 4}));
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 0u);
    Laps(0, 3); // through the bell lap to the finish
    EXPECT_EQ(view->shown, Plain({0, 4, 4, 4}));
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 0u);
    Laps(1, 3);
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 1u);
    session->ToggleRun(); // STOP
    EXPECT_EQ(view->timers.count(SessionTimer::Flash), 0u);
}

// finish=place: the first team to reach 0 shows 1, the next 2, in the finish
// colour; a lap given back takes the place back and the later finisher moves
// up. notify= tells each last lap and finish as it happens.
TEST_F(LastLapAndFinish, PlacesNoticesAndAPlaceTakenBack) {
    Listener lights;
    Open(ConfigText("finish=place\nfinishcolor=#FFFFFF\nloop=2\nnotify=udp:127.0.0.1:" +
                    std::to_string(lights.port) + "\n"));
    session->ToggleRun();
    Laps(1, 1);
    EXPECT_EQ(lights.Next(), "lastlap 2");
    Laps(1, 1);
    EXPECT_EQ(lights.Next(), "finish 2 1");
    Laps(0, 2);
    EXPECT_EQ(lights.Next(), "lastlap 1");
    EXPECT_EQ(lights.Next(), "finish 1 2");
    BoardFace face = Plain({2, 1, 2, 2});
    face.colours[0] = face.colours[1] = 0xFFFFFF;
    EXPECT_EQ(view->shown, face);
    EXPECT_EQ(view->counts[1], "0") << "the main window keeps the laps to go";
    session->GiveLapBack(1);
    EXPECT_EQ(view->shown.numbers, (std::array<int32_t, 6>{1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(view->shown.colours[0], 0xFFFFFFu);
    EXPECT_EQ(view->shown.colours[1], teamColours[1]);
    EXPECT_EQ(lights.Next(200), "(nothing)") << "a lap given back is no cue";
    Laps(1, 1);
    EXPECT_EQ(lights.Next(), "finish 2 2");
    EXPECT_EQ(view->shown.numbers, (std::array<int32_t, 6>{1, 2, 2, 2, 2, 2}));
}

// A run resumed after the program went away goes on with its lap times and
// places, and nothing counted before is rung or sent again.
TEST_F(LastLapAndFinish, AResumedRunGoesOnWithItsResults) {
    Listener lights;
    const std::string config = ConfigText("journal=journal.db\nfinish=place\nloop=2\nnotify=udp:"
                                          "127.0.0.1:" +
                                          std::to_string(lights.port) + "\n");
    Open(config);
    session->ToggleRun();
    now += 1000;
    Laps(2, 1);
    now += 1500;
    Laps(2, 1);
    EXPECT_EQ(lights.Next(), "lastlap 3");
    EXPECT_EQ(lights.Next(), "finish 3 1");
    view->Turn();
    session.reset(); // the program went away during the run
    Launch(true);    // and the run is resumed
    ASSERT_TRUE(view->running);
    EXPECT_EQ(session->Results().Place(2), 1);
    EXPECT_EQ(session->Results().Team(2).laps, 2);
    EXPECT_EQ(view->shown.numbers[2], 1);
    EXPECT_EQ(lights.Next(200), "(nothing)");
    Laps(0, 2);
    EXPECT_EQ(lights.Next(), "lastlap 1");
    EXPECT_EQ(lights.Next(), "finish 1 2");
    EXPECT_EQ(view->shown.numbers[0], 2);
}

// Values that can't be used are told once the window is up; the rest works.
TEST_F(LastLapAndFinish, RefusedValuesAreTold) {
    Open(ConfigText("lastlap=1\nlastlapcolor=FFFF00\nfinishsound=none.wav\n"));
    const auto told = [&](const std::string& text) {
        return std::any_of(view->boxes.begin(), view->boxes.end(), [&](const Box& box) {
            return box.caption == "Zentrel config file" && box.text.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(told("lastlapcolor=FFFF00: a colour is written #RRGGBB"));
    EXPECT_TRUE(told("finishsound=none.wav: can't be played ("));
    session->ToggleRun();
    Laps(3, 9);
    EXPECT_EQ(view->shown.colours[3], FinishCues::DEFAULT_LAST_LAP_COLOUR);
    EXPECT_EQ(session->Sounds(), nullptr);
}

#ifndef _WIN32
// Each last lap and each finish plays its sound once, on the player's thread.
TEST_F(LastLapAndFinish, SoundsPlayOncePerCue) {
    const std::string out = dir.Path() + "/played.raw";
    setenv("ALSA_CONFIG_PATH",
           dir.Write("asound.conf", "pcm.!default { type file slave { pcm { type null } } file \"" +
                                        out + "\" format \"raw\" truncate false }\n")
               .c_str(),
           1);
    // RIFF/WAVE, PCM, mono, 8000 Hz, 16 bits, 4 samples.
    const std::string wav("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0"
                          "\x02\0\x10\0data\x08\0\0\0\x01\0\x02\0\x03\0\x04\0",
                          52);
    dir.Write("bell.wav", wav);
    dir.Write("end.wav", wav);
    Open(ConfigText("loop=2\nlastlapsound=bell.wav\nfinishsound=end.wav\n"));
    ASSERT_NE(session->Sounds(), nullptr);
    session->ToggleRun();
    Laps(0, 2);
    Laps(1, 1);
    session->Sounds()->WaitIdle();
    EXPECT_EQ(session->Sounds()->Played(), 3); // two last laps, one finish
    EXPECT_TRUE(session->Sounds()->TakeFailure().empty());
}
#endif

// Lap times are the times between the events as they arrived, not as the
// window got round to them: two laps counted together, long after they came,
// are as far apart as they were sent.
TEST_F(LastLapAndFinish, LapTimesAreTheEventsOwnTimes) {
    SetGpiManagerFactory([] { return std::make_unique<BuiltinGpiManager>(); });
    const uint16_t port = FreePort(SOCK_DGRAM);
    dir.Write("config.ini",
              ConfigText("journal=journal.db\ngpi2=udp:" + std::to_string(port) + "/lane\n"));
    view = std::make_unique<FakeView>();
    session = std::make_unique<ZentrelSession>(*view, dir.ExecutablePath()); // the real clock
    ASSERT_TRUE(session->Start());
    session->WindowShown();
    session->ToggleRun();
    const auto sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const auto send = [&] {
        EXPECT_EQ(sendto(sender, "lane", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
        return std::chrono::steady_clock::now();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(250)); // past the guard
    const auto first = send();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto second = send();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->woken < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the window is busy
    session->LinesArrived();
    ASSERT_EQ(view->counts[1], "8");
    const int64_t sent =
        std::chrono::duration_cast<std::chrono::milliseconds>(second - first).count();
    const TeamResult result = session->Results().Team(1);
    EXPECT_NEAR(static_cast<double>(result.lastMs), static_cast<double>(sent), 25.0)
        << "the second lap's time is not the time between the events";
    // The journal keeps the same moments: its results are the same.
    session->CommitJournal();
    RunResults fromJournal;
    const std::optional<int64_t> run = session->Journal().LastRunId();
    ASSERT_TRUE(run);
    fromJournal.Replay(*session->Journal().Run(*run), session->Journal().Events(*run));
    EXPECT_EQ(fromJournal.Team(1).lastMs, result.lastMs);
    CloseSocket(sender);
}

#ifndef _WIN32
// The event on a real MQTT broker (mosquitto on a port of the test's own):
// each PC a session of its own with its own folder, the broker's threads
// waking it as a window's would be.
namespace {

class BrokerPc : public SessionFixture {
public:
    BrokerPc() { wallAtTickZero = 1799000000000; }
    using SessionFixture::dir;
    using SessionFixture::now;
    using SessionFixture::session;
    using SessionFixture::view;
    void Open(const std::string& config) { SessionFixture::Open(config); }
    void Relaunch(bool resume) {
        session.reset();
        Launch(resume);
    }
    void Pump() {
        if (!session)
            return;
        session->LinesArrived();
        view->Turn();
    }
};

std::string BrokerConfig(const TestBroker& broker, const std::string& name,
                         const std::string& more = std::string()) {
    return ConfigText("journal=journal.db\nmqtt=127.0.0.1:" + std::to_string(broker.Port()) +
                      "\nmqtt_name=" + name + "\n" + more);
}

// Turns every PC's event loop until `done` (at most `limit`).
template <typename Done>
bool PumpUntil(std::initializer_list<BrokerPc*> pcs, Done done,
               std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto by = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < by) {
        for (BrokerPc* pc : pcs)
            pc->Pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// What a subscriber nobody's session owns gets on zentrel/#.
class Watcher {
public:
    explicit Watcher(const TestBroker& broker) : m_link([] {}) {
        MqttLink::Options o;
        o.broker.host = "127.0.0.1";
        o.broker.port = broker.Port();
        o.clientId = "watcher";
        o.subscriptions = {"zentrel/#"};
        std::string why;
        EXPECT_TRUE(m_link.Start(o, &why)) << why;
    }
    std::vector<MqttLink::Message>& Got() {
        for (MqttLink::Message& m : m_link.TakeReceived())
            m_got.push_back(std::move(m));
        return m_got;
    }
    std::vector<RunEvent> Events() {
        std::vector<RunEvent> events;
        for (const MqttLink::Message& m : Got()) {
            RunEvent e;
            std::string why;
            if (m.topic == "zentrel/events" && ParseRunEvent(m.payload, &e, &why))
                events.push_back(e);
        }
        return events;
    }
    std::string Last(const std::string& topic) {
        std::string last;
        for (const MqttLink::Message& m : Got())
            if (m.topic == topic)
                last = m.payload;
        return last;
    }
    MqttLink& Link() { return m_link; }

private:
    MqttLink m_link;
    std::vector<MqttLink::Message> m_got;
};

} // namespace

TEST(BrokerSession, TheOwnersEventsStateAndCuesAreOnTheBroker) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker);
    BrokerPc owner;
    owner.Open(BrokerConfig(broker, "track-pc", "lastlap=8\n"));
    ASSERT_TRUE(owner.session->Broker().On());
    ASSERT_TRUE(PumpUntil({&owner}, [&] {
        return watcher.Last("zentrel/owner").find("\"owner\"") != std::string::npos;
    }));
    owner.session->ToggleRun();
    for (int i = 0; i < 10; ++i) {
        owner.now += 1000;
        owner.session->TakeLap(i % 4);
    }
    owner.session->GiveLapBack(1);
    owner.now += 1000;
    owner.session->TakeLap(1);
    owner.session->ToggleRun(); // STOP
    ASSERT_TRUE(PumpUntil({&owner}, [&] {
        const auto events = watcher.Events();
        return !events.empty() && events.back().kind == RunEvent::Kind::Stop;
    }));
    const std::vector<RunEvent> events = watcher.Events();
    ASSERT_EQ(events.size(), 14u); // START, 12 laps and the lap given back, STOP
    EXPECT_EQ(events.front().kind, RunEvent::Kind::Start);
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].seq, static_cast<int64_t>(i));
        EXPECT_EQ(events[i].run, events.front().run);
    }
    EXPECT_EQ(events[11].kind, RunEvent::Kind::Back);
    EXPECT_EQ(events[11].team, 2);
    EXPECT_EQ(events[12].counts, owner.session->Run().Counters());
    EXPECT_EQ(events[12].source, "button");
    // The retained state is /state.json's.
    ASSERT_TRUE(PumpUntil({&owner}, [&] {
        return watcher.Last("zentrel/state") ==
               BoardWebView::StateAsJson(owner.session->CurrentState());
    })) << watcher.Last("zentrel/state");
    // The bell lap of each team at 8 laps to go.
    std::vector<std::string> cues;
    for (const auto& m : watcher.Got())
        if (m.topic == "zentrel/cues")
            cues.push_back(m.payload);
    EXPECT_EQ(cues, std::vector<std::string>({"lastlap 1", "lastlap 2", "lastlap 3", "lastlap 4"}));
    EXPECT_NE(owner.view->title.find("Zentrel"), std::string::npos);
    EXPECT_EQ(owner.view->title.find("broker away"), std::string::npos) << owner.view->title;
    EXPECT_NE(owner.session->CurrentState().broker.find("connected"), std::string::npos);
    // It closes with a goodbye, not its will.
    owner.session.reset();
    ASSERT_TRUE(PumpUntil({}, [&] {
        return watcher.Last("zentrel/owner").find("\"ended\"") != std::string::npos;
    })) << watcher.Last("zentrel/owner");
}

TEST(BrokerSession, AFollowerShowsTheOwnersRunTakesOverAndTheOldOwnerFollows) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker);
    BrokerPc owner, standby;
    owner.Open(BrokerConfig(broker, "owner-pc"));
    standby.Open(BrokerConfig(broker, "standby-pc", "follow=1\n"));
    ASSERT_TRUE(standby.session->Broker().Following());
    EXPECT_EQ(standby.view->startText, "Take over");
    ASSERT_TRUE(PumpUntil({&owner, &standby}, [&] {
        return standby.view->title.find("following owner-pc") != std::string::npos;
    })) << standby.view->title;
    owner.session->ToggleRun();
    for (int i = 0; i < 20; ++i) {
        owner.now += 1000;
        owner.session->TakeLap(i % 4);
    }
    ASSERT_TRUE(PumpUntil({&owner, &standby}, [&] {
        return standby.session->Run().Counters() == owner.session->Run().Counters();
    }));
    // The standby shows the run and takes none of its laps.
    EXPECT_EQ(standby.view->counts[0], "5");
    EXPECT_FALSE(standby.view->rows[0]);
    standby.session->TakeLap(0);
    standby.session->KeyDown(65, false);
    EXPECT_EQ(standby.session->Run().Counter(0), 5);
    const int64_t run = standby.session->Journal().CurrentRun();
    EXPECT_EQ(standby.session->Journal().Events(run).size(), 20u);
    EXPECT_EQ(BoardWebView::StateAsJson(standby.session->CurrentState()),
              BoardWebView::StateAsJson(owner.session->CurrentState()));

    // The owner goes (its session ends as in a crash: its run stays open).
    owner.session.reset();
    standby.session->ToggleRun(); // "Take over"
    EXPECT_EQ(standby.view->startText, "STOP");
    EXPECT_TRUE(standby.view->rows[0]);
    for (int i = 0; i < 8; ++i) {
        standby.now += 1000;
        standby.session->TakeLap(i % 4);
    }
    EXPECT_EQ(standby.session->Run().Counter(0), 3);
    ASSERT_TRUE(PumpUntil({&standby}, [&] {
        const auto events = watcher.Events();
        return !events.empty() && events.back().seq == 28;
    }));
    EXPECT_EQ(standby.session->Journal().Events(run).size(), 28u);
    // Every lap once, in order, whichever PC counted it.
    std::vector<int64_t> seqs;
    for (const RunEvent& e : watcher.Events())
        if (e.kind == RunEvent::Kind::Lap)
            seqs.push_back(e.seq);
    std::vector<int64_t> expected(28);
    for (int i = 0; i < 28; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(seqs, expected);
    EXPECT_NE(watcher.Last("zentrel/owner").find("\"standby-pc\""), std::string::npos);
    EXPECT_NE(watcher.Last("zentrel/owner").find("\"term\":2"), std::string::npos);

    // The old owner comes back, resumes its run, and sees the higher term:
    // it follows, never a second owner.
    owner.Relaunch(true);
    ASSERT_TRUE(PumpUntil({&owner, &standby}, [&] { return owner.session->Broker().Following(); }));
    EXPECT_EQ(owner.view->startText, "Take over");
    EXPECT_FALSE(owner.view->rows[0]);
    EXPECT_NE(owner.view->title.find("following standby-pc"), std::string::npos)
        << owner.view->title;
    // Its connection is made anew as a follower's: the owner's next event
    // after that shows the owner's counts (each event carries them all).
    const auto same = [&] {
        return owner.session->Run().Counters() == standby.session->Run().Counters();
    };
    for (int i = 0; i < 8 && !same(); ++i) {
        standby.now += 1000;
        standby.session->TakeLap(i % 4);
        PumpUntil({&owner, &standby}, same, std::chrono::seconds(2));
    }
    ASSERT_TRUE(same());
    EXPECT_TRUE(standby.session->Run().Running());
    EXPECT_FALSE(standby.session->Broker().Following());
    EXPECT_NE(watcher.Last("zentrel/owner").find("\"standby-pc\""), std::string::npos);
}

TEST(BrokerSession, LapsSentThroughTheBrokerCountOnceByTheirKeys) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    Watcher sender(broker);
    BrokerPc owner;
    owner.Open(BrokerConfig(broker, "owner-pc", "mqtt_laps=1\n"));
    owner.session->ToggleRun();
    ASSERT_TRUE(PumpUntil({&owner}, [&] {
        return sender.Last("zentrel/owner").find("\"owner\"") != std::string::npos;
    }));
    const char* laps[] = {
        "{\"team\":1,\"key\":\"gate-1\"}", "{\"team\":1,\"key\":\"gate-1\"}",
        "{\"team\":2,\"key\":\"gate-2\"}", "{\"team\":1,\"key\":\"gate-1\"}",
        "{\"team\":9,\"key\":\"gate-3\"}", "not json",
        "{\"team\":1,\"key\":\"gate-4\"}",
    };
    for (const char* lap : laps)
        sender.Link().Publish({"zentrel/laps", lap, 1, false});
    ASSERT_TRUE(PumpUntil({&owner}, [&] {
        return owner.session->Run().Counter(0) == 8 && owner.session->Run().Counter(1) == 9 &&
               !owner.view->notice.empty();
    }));
    // Sent again later, it still counts once.
    sender.Link().Publish({"zentrel/laps", "{\"team\":2,\"key\":\"gate-2\"}", 1, false});
    sender.Link().Publish({"zentrel/laps", "{\"team\":3,\"key\":\"gate-5\"}", 1, false});
    ASSERT_TRUE(PumpUntil({&owner}, [&] { return owner.session->Run().Counter(2) == 9; }));
    EXPECT_EQ(owner.session->Run().Counter(1), 9);
    EXPECT_EQ(owner.session->Run().Counter(0), 8);
    const auto events = owner.session->Journal().Events(owner.session->Journal().CurrentRun());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].source, "mqtt");
    EXPECT_EQ(events[0].key, "mqtt:gate-1");
}
#endif
