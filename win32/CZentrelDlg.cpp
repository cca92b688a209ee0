#include "CZentrelDlg.h"

#include "CAboutDlg.h"
#include "ClearOfBoards.h"
#include "ConfigLoader.h"
#include "InstanceLock.h"
#include "KeyRouter.h"
#include "MessageBox.h"
#include "MirrorPlan.h"
#include "WindowPlace.h"
#include "resource.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr UINT_PTR ID_JOURNAL_SYNC_TIMER = 102;

std::string ModulePath() {
    char path[MAX_PATH * 4] = "";
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}
} // namespace

CZentrelDlg::CZentrelDlg(std::string executablePath)
    : ModalDialog(IDD_ZENTREL_DIALOG), m_executablePath(std::move(executablePath)) {
    if (m_executablePath.empty())
        m_executablePath = ModulePath();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    m_icon =
        static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
}

CZentrelDlg::~CZentrelDlg() {
    if (Handle() && m_timerOn)
        KillTimer(Handle(), ID_POLL_TIMER);
    // What was counted is on the disk before anything goes.
    CommitJournal();
    m_journal.Sync();
    m_web.reset();
    for (auto& line : m_gpiLines)
        line.reset();
    // Mirrors 9 down to 1, then the board.
    for (int i = CONFIG_MIRRORS - 1; i >= 0; --i)
        m_mirrors[i].Destroy();
    m_board.Destroy();
    for (HICON icon : {m_icon, m_smallIcon})
        if (icon)
            DestroyIcon(icon);
}

bool CZentrelDlg::OnInitDialog() {
    char about[128] = "";
    HMENU menu = GetSystemMenu(Handle(), FALSE);
    if (menu && LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about) > 0) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    m_firstPaintDone = false;

    const std::string configPath = ConfigPathBeside(m_executablePath);
    m_instanceLock = std::make_unique<InstanceLock>(configPath);
    uint32_t holder = 0;
    if (!m_instanceLock->Acquire(&holder)) {
        m_instanceLock.reset();
        FailStart("Zentrel is already running with this config file (process " +
                      std::to_string(holder) + "):\n" + configPath,
                  "Zentrel");
        return true;
    }
    char error[ERROR_TEXT_BYTES] = "";
    m_gpiReport = GpiBindReport();
    m_notes = StartupNotes();
    if (!LoadConfigFile(configPath, m_config, m_gpiLines, error, m_notes.Observer(),
                        m_gpiReport.Observer())) {
        FailStart(error, "Zentrel config file");
        return true;
    }
    // What the config check would point out goes to the error output at every
    // start; the box comes once the windows are up.
    m_notes.Review(m_config, [](int* width, int* height) {
        *width = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        *height = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        return *width > 0 && *height > 0;
    });
    m_notes.WriteTo(stderr, configPath);
    OpenJournal(configPath);
    for (int i = 0; i < 6; ++i)
        SetRowEnabled(i, false);
    OfferToResume();
    return true;
}

// config.ini names the journal ("default": the user's local application data;
// a relative path is beside config.ini). One that cannot be used is reported
// once the windows are up, and the program counts without it.
void CZentrelDlg::OpenJournal(const std::string& configPath) {
    m_journal.Open(m_config.journal.data(), configPath);
}

// A run the program did not end (it was killed, the power went) is offered
// before anything else happens.
void CZentrelDlg::OfferToResume() {
    const std::optional<JournalRun> run = m_journal.UnfinishedRun();
    if (!run)
        return;
    if (!AskQuestion(Handle(), JournalKeeper::ResumeQuestion(*run), "Zentrel journal")) {
        m_journal.Abandon(*run);
        return;
    }
    m_config.teamCount = std::clamp(run->teams, 0, 6);
    m_config.loopCount = run->loops;
    m_journal.Continue(*run);
    m_run.Resume(run->counts);
    EnterRunning();
}

void CZentrelDlg::JournalEventOf(int team, int change, const std::string& source) {
    if (!m_journal.Record(m_clock(), team, change, m_run.Counter(team), source))
        return;
    if (!m_commitPending) {
        m_commitPending = true;
        PostMessageA(Handle(), WM_COMMIT_JOURNAL, 0, 0);
    }
}

void CZentrelDlg::CommitJournal() {
    m_commitPending = false;
    if (m_journal.Commit() && !m_syncPending) {
        // On the disk within half a second.
        m_syncPending = SetTimer(Handle(), ID_JOURNAL_SYNC_TIMER, JOURNAL_SYNC_MS, nullptr) != 0;
        if (!m_syncPending)
            m_journal.Sync();
    }
    ReportJournalFailure();
}

void CZentrelDlg::ReportJournalFailure() {
    const std::string text = m_journal.TakeFailure();
    if (text.empty())
        return;
    m_journalFailure = text;
    // Shown once the lap that ran into it is fully counted and shown.
    PostMessageA(Handle(), WM_JOURNAL_FAILED, 0, 0);
}

// Windows is ending the session: the run is kept open in the journal, on the
// disk, for the next start to offer.
void CZentrelDlg::OnEndSession() {
    CommitJournal();
    m_journal.Sync();
}

bool CZentrelDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR* result) {
    switch (message) {
    case WM_PAINT:
        if (!m_firstPaintDone) {
            m_firstPaintDone = true;
            OnFirstPaint();
        }
        return false; // the dialog's own painting follows
    case WM_TIMER:
        if (wParam == ID_POLL_TIMER) {
            OnTimer();
            *result = 0;
            return true;
        }
        if (wParam == ID_JOURNAL_SYNC_TIMER) {
            KillTimer(Handle(), ID_JOURNAL_SYNC_TIMER);
            m_syncPending = false;
            m_journal.Sync();
            ReportJournalFailure();
            *result = 0;
            return true;
        }
        return false;
    case WM_COMMIT_JOURNAL:
        CommitJournal();
        *result = 0;
        return true;
    case WM_PUBLISH_BOARD:
        PublishNow();
        *result = 0;
        return true;
    case WM_JOURNAL_FAILED:
        ShowMessageBox(Handle(), m_journalFailure, "Zentrel journal", MessageIcon::Error);
        *result = 0;
        return true;
    case WM_ENDSESSION:
        if (wParam)
            OnEndSession();
        *result = 0;
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            OnSysCommand(wParam);
            *result = 0;
            return true;
        }
        return false;
    case WM_QUERYDRAGICON:
        *result = reinterpret_cast<INT_PTR>(m_icon);
        return true;
    default:
        return false;
    }
}

void CZentrelDlg::OnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return;
    CAboutDlg about;
    about.DoModal(Handle());
}

void CZentrelDlg::OnFirstPaint() {
    char error[1024] = "";
    if (!CreateBoardWindows(error)) {
        FailStart(error, "Zentrel init window");
        return;
    }
    PlaceClearOfBoards();
    StartWebView();
    if (!m_journal.OpenProblem().empty())
        ShowMessageBox(Handle(), m_journal.OpenProblem(), "Zentrel journal", MessageIcon::Error);
    // A team whose every line failed to open takes laps from keys and buttons
    // only; the operator is told once the windows are up.
    const std::string dead = m_gpiReport.DeadLinesText(m_gpiLines);
    if (!dead.empty())
        ShowMessageBox(Handle(), dead, "Zentrel GPI lines", MessageIcon::Warning);
    const std::string notes = m_notes.TextToShowOnce(ConfigPathBeside(m_executablePath));
    if (!notes.empty())
        ShowMessageBox(Handle(), notes, "Zentrel config file", MessageIcon::Warning);
}

void CZentrelDlg::FailStart(const std::string& text, const char* caption) {
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    std::fflush(stderr);
    m_startFailed = true;
    ShowMessageBox(Handle(), text, caption, MessageIcon::Error);
    EndDialog(IDCANCEL);
}

bool CZentrelDlg::CreateBoardWindows(char (&error)[1024]) {
    if (!m_board.CreateAt(m_config.boardLeft, m_config.boardTop, BOARD_WIDTH, BOARD_HEIGHT))
        return false;
    const bool initialised = m_board.InitBoard(m_config.fontFace.data(), m_config.bold,
                                               m_config.fontSizes, m_config.teamColours, error);
    if (m_run.Running()) // a resumed run
        m_board.DrawCounts(m_config.teamCount, m_run.Counters());
    std::vector<MirrorPlan> mirrors;
    if (!PlanMirrors(m_config, &mirrors, error))
        return false;
    const std::vector<PixelRect> screens = DisplayScreens(false);
    for (const MirrorPlan& plan : mirrors) {
        CCopyWnd& mirror = m_mirrors[plan.index];
        const PixelRect whole{plan.x, plan.y, static_cast<int>(plan.width),
                              static_cast<int>(plan.height)};
        const PixelRect window = plan.width > 0 ? MirrorWindowPart(whole, screens) : whole;
        mirror.SetEnlargement(static_cast<int>(plan.width / BOARD_WIDTH), window.x - whole.x,
                              window.y - whole.y);
        if (!mirror.CreateAt(window.x, window.y, window.width, window.height))
            return false;
        mirror.SetSource(&m_board);
        m_board.SetMirror(plan.index, &mirror);
    }
    return initialised;
}

// The board and mirror windows stay on top: the main window (and so the
// dialogs and boxes it opens over itself) goes where they do not hide it.
void CZentrelDlg::PlaceClearOfBoards() {
    PlaceClearOfBoardWindows(Handle());
    SetForegroundWindow(Handle());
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
        ShowMessageBox(Handle(), "Can't start the web view on " + where + ": " + error,
                       "Zentrel web view", MessageIcon::Error);
        return;
    }
    m_web = std::move(web);
    PublishBoard();
}

void CZentrelDlg::PublishBoard() {
    if (!m_web || m_publishPending)
        return;
    m_publishPending = PostMessageA(Handle(), WM_PUBLISH_BOARD, 0, 0) != 0;
    if (!m_publishPending)
        PublishNow();
}

void CZentrelDlg::PublishNow() {
    m_publishPending = false;
    if (m_commitPending)
        CommitJournal(); // nothing is shown before it is written
    if (!m_web)
        return;
    std::vector<uint32_t> pixels(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT, 0xFF000000u);
    const BoardRaster& picture = m_board.Picture();
    if (picture.HasImage())
        std::copy(picture.Pixels(), picture.Pixels() + pixels.size(), pixels.begin());
    const std::vector<uint32_t> overlay = picture.Overlay();
    BoardState state;
    state.running = m_run.Running();
    state.teams = m_config.teamCount;
    state.loops = m_config.loopCount;
    state.counts = m_run.Counters();
    state.lost = LostLines();
    m_web->Publish(pixels.data(), overlay.data(), state);
}

void CZentrelDlg::SetRowEnabled(int team, bool enabled) {
    for (int id : {IDC_EDIT_FIRST + team, IDC_MINUS_FIRST + team, IDC_PLUS_FIRST + team})
        EnableWindow(Item(id), enabled ? TRUE : FALSE);
}

void CZentrelDlg::UpdateCountText(int team) {
    SetDlgItemTextA(Handle(), IDC_EDIT_FIRST + team, std::to_string(m_run.Counter(team)).c_str());
}

void CZentrelDlg::OnCommand(int id, int notification) {
    if (id >= IDC_MINUS_FIRST && id < IDC_MINUS_FIRST + 6 && notification == BN_CLICKED)
        DecrementTeam(id - IDC_MINUS_FIRST);
    else if (id >= IDC_PLUS_FIRST && id < IDC_PLUS_FIRST + 6 && notification == BN_CLICKED)
        IncrementTeam(id - IDC_PLUS_FIRST);
    else if (id == IDC_START && notification == BN_CLICKED)
        ToggleRun();
    else if (id == IDC_SETTINGS && notification == BN_CLICKED)
        OnSettings();
    else
        ModalDialog::OnCommand(id, notification);
}

// The controls and the polling of a run, however it began.
void CZentrelDlg::EnterRunning() {
    for (int i = 0; i < 6; ++i) {
        const bool inUse = i < m_config.teamCount;
        if (inUse)
            UpdateCountText(i);
        SetRowEnabled(i, inUse);
    }
    EnableWindow(Item(IDC_SETTINGS), FALSE);
    SetDlgItemTextA(Handle(), IDC_START, "STOP");
    m_board.DrawCounts(m_config.teamCount, m_run.Counters());
    m_timerOn = SetTimer(Handle(), ID_POLL_TIMER, POLL_PERIOD_MS, nullptr) != 0;
    if (!m_timerOn)
        ShowMessageBox(
            Handle(),
            "The GPI lines can't be read during this run: Windows gave no timer (error " +
                std::to_string(GetLastError()) +
                "). Keys and buttons take laps; STOP and START again to retry.",
            "Zentrel GPI lines", MessageIcon::Error);
    m_poller.Start(m_clock(), m_gpiLines, m_config.onclose);
}

void CZentrelDlg::ToggleRun() {
    if (!m_run.Running()) {
        m_run.Start(m_config.loopCount);
        m_journal.BeginRun(m_config.teamCount, m_config.loopCount, m_run.Counters());
        ReportJournalFailure();
        EnterRunning();
    } else {
        for (int i = 0; i < 6; ++i)
            SetRowEnabled(i, false);
        EnableWindow(Item(IDC_SETTINGS), TRUE);
        SetDlgItemTextA(Handle(), IDC_START, "START");
        m_run.Stop();
        m_board.ClearBoard();
        KillTimer(Handle(), ID_POLL_TIMER);
        m_timerOn = false;
        m_poller.Stop(m_gpiLines);
        m_journal.EndRun();
        ReportJournalFailure();
        KillTimer(Handle(), ID_JOURNAL_SYNC_TIMER);
        m_syncPending = false;
    }
    PublishBoard();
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
        EndDialog(IDOK);
}

void CZentrelDlg::OnCancel() {
    if (!m_run.Running())
        EndDialog(IDCANCEL);
}

bool CZentrelDlg::PressFocusedButton() {
    HWND focus = GetFocus();
    if (!focus || GetParent(focus) != Handle())
        return false;
    char kind[16] = "";
    GetClassNameA(focus, kind, sizeof kind);
    const LONG type = GetWindowLongA(focus, GWL_STYLE) & BS_TYPEMASK;
    if (lstrcmpiA(kind, "Button") != 0 || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) ||
        !IsWindowEnabled(focus))
        return false;
    SendMessageA(Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus));
    return true;
}

bool CZentrelDlg::HandleKeyDown(int32_t code) {
    const KeyDecision decision = RouteKeyDown(code, m_run.Running(), m_keyCodeRequest != nullptr,
                                              m_config.teamCount, m_config.teamKeys);
    switch (decision.action) {
    case KeyDecision::CountTeam:
        TakeLap(decision.team, "key " + std::to_string(code));
        break;
    case KeyDecision::ShowCode: {
        HWND window = m_keyCodeRequest;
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

void CZentrelDlg::ShowKeyCode(HWND window, int32_t code) {
    SetFocus(window);
    char text[64];
    std::snprintf(text, sizeof text, "Key code = %d (0x%X)", static_cast<int>(code),
                  static_cast<unsigned>(code));
    ShowMessageBox(window, text, "Print Key Code");
}

void CZentrelDlg::RequestKeyCode(HWND window) {
    m_keyCodeRequest = window;
}

void CZentrelDlg::CancelKeyCode(HWND window) {
    if (m_keyCodeRequest == window)
        m_keyCodeRequest = nullptr;
}

void CZentrelDlg::OnTimer() {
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

// A line whose device went away is named in the window's title until it is back.
void CZentrelDlg::ShowLostLines() {
    const std::array<bool, 6> lost = LostLines();
    if (lost == m_shownLost)
        return;
    m_shownLost = lost;
    SetWindowTextA(Handle(), MainWindowTitle(lost).c_str());
    PublishBoard();
}

void CZentrelDlg::OnSettings() {
    CSettingsDlg settings(this);
    settings.m_teamCount = m_config.teamCount;
    settings.m_loopCount = m_config.loopCount;
    if (settings.DoModal(Handle()) == IDOK) {
        m_config.teamCount = settings.m_teamCount;
        m_config.loopCount = settings.m_loopCount;
        PublishBoard();
    }
}
