#include "CZentrelDlg.h"

#include "BoardWindowName.h"
#include "CAboutDlg.h"
#include "CSettingsDlg.h"
#include "ConfigLoader.h"
#include "InstanceLock.h"
#include "KeyRouter.h"
#include "MessageBox.h"
#include "MirrorPlan.h"
#include "Resources.h"
#include "ScreenFit.h"
#include "SystemMenu.h"
#include "TopmostWindows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// X11 window coordinates are 16-bit: a larger position would wrap back onto the
// screen. Kept inside them, a window meant to be far off every screen stays there.
int WindowCoordinate(int32_t value) {
    return std::clamp<int32_t>(value, -32768, 32767);
}
} // namespace

CZentrelDlg::CZentrelDlg(std::string executablePath)
    : m_executablePath(std::move(executablePath)), m_icon(ApplicationIcon()) {
    if (m_executablePath.empty())
        m_executablePath = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_controls = BuildDialog(this, MainDialogTemplate());

    for (int i = 0; i < 6; ++i) {
        connect(m_controls.As<QPushButton>(IDC_MINUS_FIRST + i), &QPushButton::clicked, this,
                [this, i] { DecrementTeam(i); });
        connect(m_controls.As<QPushButton>(IDC_PLUS_FIRST + i), &QPushButton::clicked, this,
                [this, i] { IncrementTeam(i); });
    }
    connect(m_controls.As<QPushButton>(IDC_START), &QPushButton::clicked, this,
            [this] { ToggleRun(); });
    connect(m_controls.As<QPushButton>(IDC_SETTINGS), &QPushButton::clicked, this,
            [this] { OnSettings(); });
    m_journalSync.setInterval(JOURNAL_SYNC_MS);
    m_journalSync.setSingleShot(true);
    connect(&m_journalSync, &QTimer::timeout, this, [this] {
        m_journal.Sync();
        ReportJournalFailure();
    });
    m_pollTimer.setInterval(POLL_PERIOD_MS);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CZentrelDlg::~CZentrelDlg() {
    m_pollTimer.stop();
    // What was counted is on the disk before anything goes, and the web view
    // (whose thread reads the journal's lap log) ends before the journal.
    CommitJournal();
    m_journal.Sync();
    m_web.reset();
    KeepActiveWindowAbove(false);
    for (auto& line : m_gpiLines)
        line.reset();
    // Child controls next; the mirrors and then the board go with the members.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType())
            delete child;
    UnregisterTopmost(&m_board);
    for (CCopyWnd& mirror : m_mirrors)
        UnregisterTopmost(&mirror);
}

int CZentrelDlg::DoModal() {
    OnInitDialog();
    if (m_ended)
        return m_endResult;
    return exec();
}

void CZentrelDlg::EndDialog(int result) {
    m_ended = true;
    m_endResult = result;
    if (isVisible())
        QDialog::done(result);
}

bool CZentrelDlg::OnInitDialog() {
    const QString about = LoadStringResource(IDS_ABOUTBOX);
    if (!about.isEmpty())
        AddSystemMenuItem(this, about, IDM_ABOUTBOX);
    setWindowIcon(m_icon);
    m_firstPaintDone = false;
    char error[ERROR_TEXT_BYTES] = "";
    m_gpiReport = GpiBindReport();
    const std::string configPath = ConfigPathBeside(m_executablePath);
    m_instanceLock = std::make_unique<InstanceLock>(configPath);
    qint64 holder = 0;
    if (!m_instanceLock->Acquire(&holder)) {
        m_instanceLock.reset();
        FailStart(QString("Zentrel is already running with this config file (process %1):\n%2")
                      .arg(holder)
                      .arg(QString::fromLocal8Bit(configPath.c_str())),
                  "Zentrel");
        return true;
    }
    m_notes = StartupNotes();
    if (!LoadConfigFile(configPath, m_config, m_gpiLines, error, m_notes.Observer(),
                        m_gpiReport.Observer())) {
        FailStart(QString::fromLocal8Bit(error), "Zentrel config file");
        return true;
    }
    // What the config check would point out goes to the error output at every
    // start; the box comes once the windows are up.
    m_notes.Review(m_config, [](int* width, int* height) {
        QRect area;
        for (const QScreen* screen : QGuiApplication::screens())
            area = area.united(screen->geometry());
        *width = area.right() + 1;
        *height = area.bottom() + 1;
        return !area.isEmpty();
    });
    m_notes.WriteTo(stderr, configPath);
    OpenJournal(configPath);
    for (int i = 0; i < 6; ++i)
        SetRowEnabled(i, false);
    OfferToResume();
    return true;
}

// config.ini names the journal ("default": the user's state folder; a relative
// path is beside config.ini). One that cannot be used is reported once the
// windows are up, and the program counts without it.
void CZentrelDlg::OpenJournal(const std::string& configPath) {
    m_journal.Open(m_config.journal.data(), configPath);
}

// A run the program did not end (it was killed, the power went) is offered
// before anything else happens.
void CZentrelDlg::OfferToResume() {
    const std::optional<JournalRun> run = m_journal.UnfinishedRun();
    if (!run)
        return;
    if (!AskQuestion(this, QString::fromLocal8Bit(JournalKeeper::ResumeQuestion(*run).c_str()),
                     "Zentrel journal")) {
        m_journal.Abandon(*run);
        return;
    }
    m_config.teamCount = std::clamp(run->teams, 0, 6);
    m_config.loopCount = run->loops;
    m_journal.Continue(*run);
    m_run.Resume(run->counts);
    EnterRunning();
}

// The controls and the polling of a run, however it began.
void CZentrelDlg::EnterRunning() {
    for (int i = 0; i < 6; ++i) {
        const bool inUse = i < m_config.teamCount;
        if (inUse)
            UpdateCountText(i);
        SetRowEnabled(i, inUse);
    }
    m_controls.Control(IDC_SETTINGS)->setEnabled(false);
    m_controls.As<QPushButton>(IDC_START)->setText("STOP");
    if (m_board.Picture().HasImage())
        m_board.DrawCounts(m_config.teamCount, m_run.Counters());
    PublishBoard();
    m_pollTimer.start();
    m_poller.Start(m_clock(), m_gpiLines, m_config.onclose);
}

void CZentrelDlg::JournalEventOf(int team, int change, const std::string& source) {
    if (!m_journal.Record(m_clock(), team, change, m_run.Counter(team), source))
        return;
    // Written before the next repaint shows it (CommitJournal from the
    // application's filter), and at the latest in the next turn.
    if (!m_commitPending) {
        m_commitPending = true;
        QTimer::singleShot(0, this, [this] { CommitJournal(); });
    }
}

void CZentrelDlg::CommitJournal() {
    m_commitPending = false;
    if (m_journal.Commit() && !m_journalSync.isActive())
        m_journalSync.start(); // on the disk within half a second
    ReportJournalFailure();
}

void CZentrelDlg::ReportJournalFailure() {
    const std::string text = m_journal.TakeFailure();
    if (text.empty())
        return;
    QTimer::singleShot(0, this, [this, text] {
        ShowMessageBox(this, QString::fromLocal8Bit(text.c_str()), "Zentrel journal",
                       MessageIcon::Error);
    });
}

// A logout, a shutdown or kill: the run is kept open in the journal, on the
// disk, for the next start to offer.
void CZentrelDlg::OnTerminate() {
    CommitJournal();
    m_journal.Sync();
    EndDialog(Rejected);
    QCoreApplication::exit(0);
}

void CZentrelDlg::contextMenuEvent(QContextMenuEvent* event) {
    const QString text = LoadStringResource(IDS_ABOUTBOX);
    if (!SystemMenuIsContextMenu() || text.isEmpty()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(text, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(event->globalPos());
}

bool CZentrelDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    int command = 0;
    if (TakeSystemMenuCommand(eventType, message, &command) && (command & 0xFFF0) == IDM_ABOUTBOX) {
        OnSysCommand(command);
        *result = 0;
        return true;
    }
    // Every other window menu command gets the platform's default handling.
    return QDialog::nativeEvent(eventType, message, result);
}

void CZentrelDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return;
    CAboutDlg about(this);
    about.exec();
    activateWindow();
}

void CZentrelDlg::paintEvent(QPaintEvent* event) {
    if (!m_firstPaintDone) {
        m_firstPaintDone = true;
        // Not inside the paint itself: a failure shows a modal box.
        QTimer::singleShot(0, this, [this] { OnFirstPaint(); });
    }
    QDialog::paintEvent(event);
}

void CZentrelDlg::OnFirstPaint() {
    char error[ERROR_TEXT_BYTES] = "";
    if (!CreateBoardWindows(error)) {
        FailStart(QString::fromLocal8Bit(error), "Zentrel init window");
        return;
    }
    if (m_run.Running())
        m_board.DrawCounts(m_config.teamCount, m_run.Counters());
    PlaceClearOfBoards();
    StartWebView();
    if (!m_journal.OpenProblem().empty())
        ShowMessageBox(this, QString::fromLocal8Bit(m_journal.OpenProblem().c_str()),
                       "Zentrel journal", MessageIcon::Error);
    // A team whose every line failed to open takes laps from keys and buttons
    // only; the operator is told once the windows are up.
    const std::string dead = m_gpiReport.DeadLinesText(m_gpiLines);
    if (!dead.empty())
        ShowMessageBox(this, QString::fromLocal8Bit(dead.c_str()), "Zentrel GPI lines",
                       MessageIcon::Warning);
    const std::string notes = m_notes.TextToShowOnce(ConfigPathBeside(m_executablePath));
    if (!notes.empty())
        ShowMessageBox(this, QString::fromLocal8Bit(notes.c_str()), "Zentrel config file",
                       MessageIcon::Warning);
}

void CZentrelDlg::FailStart(const QString& text, const QString& caption) {
    std::fprintf(stderr, "zentrel: %s\n", qPrintable(text));
    std::fflush(stderr);
    m_startFailed = true;
    ShowMessageBox(this, text, caption, MessageIcon::Error);
    EndDialog(Rejected);
}

// The board and mirror windows stay on top: the main window (and so the dialogs
// and boxes it opens over itself) goes where they do not hide it. Where the
// screens leave no room, whichever window of the program has the focus is kept
// above them instead.
void CZentrelDlg::PlaceClearOfBoards() {
    std::vector<QRect> avoid, screens;
    if (m_board.isVisible())
        avoid.push_back(m_board.frameGeometry());
    for (CCopyWnd& mirror : m_mirrors)
        if (mirror.isVisible() && !mirror.size().isEmpty())
            avoid.push_back(mirror.frameGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    const std::optional<QPoint> place = ClearPlace(frameGeometry(), avoid, screens);
    KeepActiveWindowAbove(!place);
    if (!place) {
        raise();
        return;
    }
    if (*place != frameGeometry().topLeft())
        move(*place);
}

void CZentrelDlg::StartWebView() {
    const std::string where = m_config.httpListen.data();
    if (where.empty())
        return;
    auto web = std::make_unique<BoardWebView>();
    if (m_journal.IsOpen())
        web->SetLapsSource(m_journal.LapLog()); // read on the web view's thread
    std::string error;
    if (!web->Listen(where, &error)) {
        // The web view is an extra: the board and the counting go on without it.
        ShowMessageBox(
            this,
            QString::fromLocal8Bit(("Can't start the web view on " + where + ": " + error).c_str()),
            "Zentrel web view", MessageIcon::Error);
        return;
    }
    m_web = std::move(web);
    m_webPending = false;
    PublishBoard();
}

// The web view gets the board once per turn of the event loop, however many
// changes came in it: a copy of the pixels and the state, nothing more.
void CZentrelDlg::PublishBoard() {
    if (!m_web || m_webPending)
        return;
    m_webPending = true;
    QTimer::singleShot(0, this, [this] {
        m_webPending = false;
        CommitJournal(); // nothing is shown before it is written
        if (!m_web)
            return;
        QImage image = m_board.Picture().Image();
        if (image.isNull()) {
            image = QImage(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
            image.fill(Qt::black);
        }
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        const QImage overlay = m_board.Picture().OverlayImage();
        std::array<uint32_t, BOARD_WIDTH * BOARD_HEIGHT> pixels, clear;
        for (int y = 0; y < BOARD_HEIGHT; ++y) {
            std::memcpy(&pixels[y * BOARD_WIDTH], image.constScanLine(y), BOARD_WIDTH * 4);
            std::memcpy(&clear[y * BOARD_WIDTH], overlay.constScanLine(y), BOARD_WIDTH * 4);
        }
        m_web->Publish(pixels.data(), clear.data(), CurrentState());
    });
}

BoardState CZentrelDlg::CurrentState() const {
    BoardState state;
    state.running = m_run.Running();
    state.teams = m_config.teamCount;
    state.loops = m_config.loopCount;
    state.counts = m_run.Counters();
    state.lost = LostLines();
    return state;
}

bool CZentrelDlg::CreateBoardWindows(char (&error)[1024]) {
    m_board.setGeometry(WindowCoordinate(m_config.boardLeft), WindowCoordinate(m_config.boardTop),
                        BOARD_WIDTH, BOARD_HEIGHT);
    RegisterTopmost(&m_board);
    const bool initialised =
        m_board.InitBoard(QString::fromLocal8Bit(m_config.fontFace.data()), m_config.bold,
                          m_config.fontSizes, m_config.teamColours, error);
    NameBoardWindow(&m_board, "zentrel-board");
    m_board.show();

    std::vector<MirrorPlan> mirrors;
    if (!PlanMirrors(m_config, &mirrors, error))
        return false;
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    for (const MirrorPlan& plan : mirrors) {
        CCopyWnd& mirror = m_mirrors[plan.index];
        const QRect whole(WindowCoordinate(plan.x), WindowCoordinate(plan.y),
                          static_cast<int>(plan.width), static_cast<int>(plan.height));
        const QRect window = plan.width > 0 ? MirrorWindowRect(whole, screens) : whole;
        mirror.setGeometry(window);
        mirror.SetEnlargement(static_cast<int>(plan.width / BOARD_WIDTH),
                              window.topLeft() - whole.topLeft());
        mirror.SetSource(&m_board);
        RegisterTopmost(&mirror);
        // An empty mirror is kept and registered, but there is nothing to map.
        if (plan.width > 0 && plan.height > 0) {
            NameBoardWindow(&mirror, "zentrel-mirror");
            mirror.show();
        }
        m_board.SetMirror(plan.index, &mirror);
    }
    return initialised;
}

void CZentrelDlg::SetRowEnabled(int team, bool enabled) {
    for (int id : {IDC_EDIT_FIRST + team, IDC_MINUS_FIRST + team, IDC_PLUS_FIRST + team})
        m_controls.Control(id)->setEnabled(enabled);
}

void CZentrelDlg::UpdateCountText(int team) {
    m_controls.As<QLineEdit>(IDC_EDIT_FIRST + team)->setText(QString::number(m_run.Counter(team)));
}

void CZentrelDlg::ToggleRun() {
    auto* start = m_controls.As<QPushButton>(IDC_START);
    auto* settings = m_controls.Control(IDC_SETTINGS);
    if (!m_run.Running()) {
        m_run.Start(m_config.loopCount);
        m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters());
        ReportJournalFailure();
        EnterRunning();
    } else {
        for (int i = 0; i < 6; ++i)
            SetRowEnabled(i, false);
        settings->setEnabled(true);
        start->setText("START");
        m_run.Stop();
        m_board.ClearBoard();
        PublishBoard();
        m_pollTimer.stop();
        m_poller.Stop(m_gpiLines);
        m_journal.EndRun();
        ReportJournalFailure();
        m_journalSync.stop();
    }
}

void CZentrelDlg::ShowChangedCount(int team) {
    UpdateCountText(team);
    m_board.DrawCounts(m_config.teamCount, m_run.Counters());
    PublishBoard();
}

void CZentrelDlg::TakeLap(int team, const std::string& source) {
    if (!m_run.TakeLap(team))
        return;
    JournalEventOf(team, -1, source);
    ShowChangedCount(team);
}

void CZentrelDlg::DecrementTeam(int team) {
    TakeLap(team, "button");
}

void CZentrelDlg::IncrementTeam(int team) {
    if (!m_run.GiveLapBack(team, m_config.loopCount))
        return;
    JournalEventOf(team, +1, "button");
    ShowChangedCount(team);
}

void CZentrelDlg::OnOK() {
    if (!m_run.Running())
        QDialog::accept();
}

void CZentrelDlg::OnCancel() {
    if (!m_run.Running())
        QDialog::reject();
}

bool CZentrelDlg::HandleKeyDown(int32_t code) {
    const KeyDecision decision = RouteKeyDown(code, m_run.Running(), !m_keyCodeRequest.isNull(),
                                              m_config.teamCount, m_config.teamKeys);
    switch (decision.action) {
    case KeyDecision::CountTeam:
        TakeLap(decision.team, "key " + std::to_string(code));
        break;
    case KeyDecision::ShowCode: {
        QWidget* window = m_keyCodeRequest;
        m_keyCodeRequest = nullptr;
        ShowKeyCode(window, code);
        break;
    }
    case KeyDecision::Swallow:
    case KeyDecision::Dispatch:
        break;
    }
    return decision.Consumed();
}

void CZentrelDlg::RequestKeyCode(QWidget* window) {
    m_keyCodeRequest = window;
}

void CZentrelDlg::CancelKeyCode(QWidget* window) {
    if (m_keyCodeRequest == window)
        m_keyCodeRequest = nullptr;
}

void CZentrelDlg::OnTimer() {
    PollGpiLines();
}

void CZentrelDlg::PollGpiLines() {
    m_poller.Poll(m_clock(), m_gpiLines, m_config.onclose,
                  [this](int team) { TakeLap(team, "gpi " + m_gpiReport.Name(team)); });
    ShowLostLines();
}

std::array<bool, 6> CZentrelDlg::LostLines() const {
    std::array<bool, 6> lost{};
    for (int i = 0; i < 6; ++i)
        lost[i] = m_gpiLines[i] && m_gpiLines[i]->Lost();
    return lost;
}

// A line whose device went away is named in the window's title and in the web
// view's state until it is back.
void CZentrelDlg::ShowLostLines() {
    const std::array<bool, 6> lost = LostLines();
    if (lost == m_shownLost)
        return;
    m_shownLost = lost;
    setWindowTitle(QString::fromStdString(MainWindowTitle(lost)));
    PublishBoard();
}

void CZentrelDlg::OnSettings() {
    CSettingsDlg settings(this, this);
    settings.m_teamCount = m_config.teamCount;
    settings.m_loopCount = m_config.loopCount;
    if (settings.DoModal() == Accepted) {
        m_config.teamCount = settings.m_teamCount;
        m_config.loopCount = settings.m_loopCount;
        PublishBoard(); // the state's teams and laps
    }
    CancelKeyCode(&settings);
    activateWindow();
}
