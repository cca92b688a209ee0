#include "CZentrelDlg.h"

#include "CommandLine.h"
#include "StationLinks.h"

#include <commctrl.h>

#include "BoardLayout.h"
#include "win32/CAboutDlg.h"
#include "ClearOfBoards.h"
#include "GdiBoardText.h"
#include "win32/LockFolder.h"
#include "win32/MessageBox.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {
// The session's timers have the ids from ID_POLL_TIMER on, in their order.
UINT_PTR TimerId(SessionTimer timer) {
    return ID_POLL_TIMER + static_cast<UINT_PTR>(timer);
}

std::string ProgramPath(std::string given) {
    if (!given.empty())
        return given;
    char path[MAX_PATH * 4] = "";
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

HICON LoadIconSized(int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME),
                                         IMAGE_ICON, GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), 0));
}
} // namespace

CZentrelDlg::CZentrelDlg(std::string executablePath)
    : ModalDialog(IDD_ZENTREL_DIALOG), m_icon(LoadIconSized(SM_CXICON, SM_CYICON)),
      m_smallIcon(LoadIconSized(SM_CXSMICON, SM_CYSMICON)),
      m_session(*this, ProgramPath(std::move(executablePath))) {}

CZentrelDlg::~CZentrelDlg() {
    if (Handle()) {
        for (int i = 0; i < SESSION_TIMER_COUNT; ++i)
            KillTimer(Handle(), TimerId(static_cast<SessionTimer>(i)));
    }
    m_session.Shutdown();
    // Mirrors 9 down to 1, then the board.
    for (int i = CONFIG_MIRRORS - 1; i >= 0; --i)
        m_mirrors[i].Destroy();
    m_board.Destroy();
    m_board.ReleaseBoard(); // it shows what the session owns, which goes first
    for (HICON icon : {m_icon, m_smallIcon})
        if (icon)
            DestroyIcon(icon);
    if (m_noticeBrush)
        DeleteObject(m_noticeBrush);
}

bool CZentrelDlg::OnInitDialog() {
    char about[128] = "";
    HMENU menu = GetSystemMenu(Handle(), FALSE);
    if (menu && LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about) > 0) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        // About stays the menu's last item, as it always was.
        AppendMenuA(menu, MF_STRING, IDM_STATIONS, STATION_LINKS_MENU_TEXT);
        AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    m_firstPaintDone = false;
    AddTeamTips();
    m_session.Start();
    return true;
}

// Pointing at a team's row tells of its input, as it is at that moment: a tip
// of the dialog over each control of the row (the dialog's, so that it shows
// over disabled controls too), whose text is asked for when it shows.
void CZentrelDlg::AddTeamTips() {
    m_tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(),
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_tips)
        return;
    SendMessageA(m_tips, TTM_SETMAXTIPWIDTH, 0, 600);
    std::vector<int> ids{IDC_NOTICE}; // the notice line's tip lists the run's notices
    for (int team = 0; team < 6; ++team)
        for (const int id : {IDC_EDIT_FIRST + team, IDC_MINUS_FIRST + team, IDC_PLUS_FIRST + team})
            ids.push_back(id);
    for (const int id : ids) {
        HWND control = GetDlgItem(Handle(), id);
        if (!control)
            continue;
        TOOLINFOA tip{};
        tip.cbSize = sizeof tip;
        tip.uFlags = TTF_SUBCLASS;
        tip.hwnd = Handle();
        tip.uId = static_cast<UINT_PTR>(id);
        GetWindowRect(control, &tip.rect);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&tip.rect), 2);
        tip.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(m_tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tip));
    }
}

void CZentrelDlg::EndWindow() {
    EndDialog(IDCANCEL);
}

// The team keys as hot keys of this window, with and without Shift (never with
// Ctrl, Alt or the Windows key, so other programs' shortcuts stay theirs):
// Windows then sends their key-downs here whichever window has the focus.
std::vector<std::string> CZentrelDlg::GrabTeamKeys(const std::vector<int32_t>& codes) {
    ReleaseTeamKeys();
    std::vector<std::string> taken;
    int id = 1;
    for (const int32_t code : codes) {
        bool held = false;
        for (const UINT modifiers : {0u, static_cast<UINT>(MOD_SHIFT)}) {
            if (RegisterHotKey(Handle(), id, modifiers, static_cast<UINT>(code)))
                m_hotKeys.emplace_back(id++, code);
            else
                held = true;
        }
        if (held) {
            const std::string name = WindowsKeyName(code);
            taken.push_back(name.empty() ? "key " + std::to_string(code) : name);
        }
    }
    return taken;
}

void CZentrelDlg::ReleaseTeamKeys() {
    for (const auto& hotKey : m_hotKeys)
        UnregisterHotKey(Handle(), hotKey.first);
    m_hotKeys.clear();
}

bool CZentrelDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    case WM_NOTIFY: {
        auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (!m_tips || tip->hdr.hwndFrom != m_tips || tip->hdr.code != TTN_GETDISPINFOA)
            return false;
        const int id = static_cast<int>(tip->hdr.idFrom);
        const int team = id >= IDC_PLUS_FIRST    ? id - IDC_PLUS_FIRST
                         : id >= IDC_MINUS_FIRST ? id - IDC_MINUS_FIRST
                                                 : id - IDC_EDIT_FIRST;
        const std::string text =
            id == IDC_NOTICE ? m_session.NoticesText() : m_session.TeamLineText(team);
        // A tip breaks its lines at CR LF.
        m_tipText.clear();
        for (const char c : text)
            m_tipText += c == '\n' ? std::string("\r\n") : std::string(1, c);
        tip->lpszText = m_tipText.data();
        *result = 0;
        return true;
    }
    case WM_CTLCOLORSTATIC:
        // The notice line in the colour of its notice's severity.
        if (reinterpret_cast<HWND>(lParam) != Item(IDC_NOTICE) || !m_noticeBrush)
            return false;
        SetTextColor(reinterpret_cast<HDC>(wParam), m_noticeText);
        SetBkColor(reinterpret_cast<HDC>(wParam), m_noticeBack);
        *result = reinterpret_cast<INT_PTR>(m_noticeBrush);
        return true;
    case WM_PAINT:
        if (!m_firstPaintDone) {
            m_firstPaintDone = true;
            m_session.WindowShown();
        }
        return false; // the dialog's own painting follows
    case WM_TIMER:
        if (wParam < ID_POLL_TIMER || wParam - ID_POLL_TIMER >= SESSION_TIMER_COUNT)
            return false;
        m_session.OnTimer(static_cast<SessionTimer>(wParam - ID_POLL_TIMER));
        *result = 0;
        return true;
    case WM_RUN_LATER:
        if (!m_later.empty()) {
            std::function<void()> task = std::move(m_later.front());
            m_later.pop_front();
            task();
        }
        *result = 0;
        return true;
    case WM_LINES_ARRIVED:
        m_session.LinesArrived();
        *result = 0;
        return true;
    case WM_HOTKEY:
        // A team key taken from the desktop, whichever window has the focus.
        for (const auto& [id, code] : m_hotKeys)
            if (static_cast<WPARAM>(id) == wParam)
                m_session.KeyDown(code, false);
        *result = 0;
        return true;
    case WM_ENDSESSION:
        // Windows is ending the session: the run is kept open in the journal,
        // on the disk, for the next start to offer.
        if (wParam)
            m_session.SaveForExit();
        *result = 0;
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX || (wParam & 0xFFF0) == IDM_STATIONS) {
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

void CZentrelDlg::ShowStationLinks() {
    std::string note;
    std::vector<StationLinksWindow::Link> links;
    for (ZentrelSession::StationLinkShown& shown : m_session.StationLinks(&note))
        links.push_back({shown.title, shown.link, shown.modules});
    m_stationLinks.Show(Handle(), links, note);
}

void CZentrelDlg::OnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) == IDM_STATIONS)
        return ShowStationLinks();
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return;
    CAboutDlg about;
    about.DoModal(Handle());
}

void CZentrelDlg::OnCommand(int id, int notification) {
    if (notification != BN_CLICKED)
        ModalDialog::OnCommand(id, notification);
    else if (id >= IDC_MINUS_FIRST && id < IDC_MINUS_FIRST + 6)
        m_session.TakeLap(id - IDC_MINUS_FIRST);
    else if (id >= IDC_PLUS_FIRST && id < IDC_PLUS_FIRST + 6)
        m_session.GiveLapBack(id - IDC_PLUS_FIRST);
    else if (id >= IDC_COUNT_HELD_FIRST && id < IDC_DROP_HELD_FIRST + 6)
        DecideHeldLap(id);
    else if (id == IDC_START)
        m_session.ToggleRun();
    else if (id == IDC_SETTINGS)
        m_session.OpenSettings();
    else if (id == IDC_NOTICE_CLEAR)
        m_session.ClearNotices();
    else
        ModalDialog::OnCommand(id, notification);
}

void CZentrelDlg::OnOK() {
    if (m_session.MayClose())
        EndDialog(IDOK);
}

void CZentrelDlg::OnCancel() {
    if (m_session.MayClose())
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
    return m_session.KeyDown(code, m_keyCodeRequest != nullptr);
}

void CZentrelDlg::RequestKeyCode(HWND window) {
    m_keyCodeRequest = window;
}

void CZentrelDlg::CancelKeyCode(HWND window) {
    if (m_keyCodeRequest == window)
        m_keyCodeRequest = nullptr;
}

void CZentrelDlg::ShowKeyCode(const std::string& text, const std::string& caption) {
    HWND window = m_keyCodeRequest;
    m_keyCodeRequest = nullptr;
    SetFocus(window);
    ShowMessageBox(window, text, caption);
}

void CZentrelDlg::ShowCount(int team, int32_t count) {
    SetDlgItemTextA(Handle(), IDC_EDIT_FIRST + team, std::to_string(count).c_str());
}

void CZentrelDlg::EnableRow(int team, bool enabled) {
    for (int id : {IDC_EDIT_FIRST + team, IDC_MINUS_FIRST + team, IDC_PLUS_FIRST + team})
        EnableWindow(Item(id), enabled ? TRUE : FALSE);
}

// "count it" or "drop it": decided, and the keyboard goes to the team's count
// (read-only), so that neither button keeps it for an Enter or Space meant for
// nothing.
void CZentrelDlg::DecideHeldLap(int id) {
    const bool count = id < IDC_DROP_HELD_FIRST;
    const int team = id - (count ? IDC_COUNT_HELD_FIRST : IDC_DROP_HELD_FIRST);
    if (GetFocus() == Item(id)) {
        SendMessageA(Item(id), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SetFocus(Item(IDC_EDIT_FIRST + team));
    }
    m_session.DecideHeldLap(team, count);
}

void CZentrelDlg::ShowHeldLap(int team, bool held) {
    ShowWindow(Item(IDC_MINUS_FIRST + team), held ? SW_HIDE : SW_SHOWNA);
    ShowWindow(Item(IDC_COUNT_HELD_FIRST + team), held ? SW_SHOWNA : SW_HIDE);
    ShowWindow(Item(IDC_DROP_HELD_FIRST + team), held ? SW_SHOWNA : SW_HIDE);
}

void CZentrelDlg::ShowRunState(bool running, const std::string& startText) {
    SetDlgItemTextA(Handle(), IDC_START, startText.c_str());
    EnableWindow(Item(IDC_SETTINGS), running ? FALSE : TRUE);
    // During a run START/STOP is no tab stop and gives the focus away (a
    // click on it still ends the run): Enter or Space must never end a run by
    // accident. The focus goes to the first team's count, which is read-only.
    HWND start = Item(IDC_START);
    const LONG style = GetWindowLongA(start, GWL_STYLE);
    SetWindowLongA(start, GWL_STYLE, running ? style & ~WS_TABSTOP : style | WS_TABSTOP);
    HWND focus = GetFocus();
    if (running && focus == start) {
        // A push button that lost the focus is no longer the default button.
        SendMessageA(start, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SetFocus(Item(IDC_EDIT_FIRST));
    } else if (!running && focus && (focus == Handle() || IsChild(Handle(), focus)) &&
               !IsWindowEnabled(focus)) {
        // After the run the keyboard that has nowhere to go (a count, now
        // disabled) is START's again, not the window's OK, which would end
        // the program.
        SetFocus(start);
    }
}

void CZentrelDlg::ShowNotice(const NoticeLine& notice) {
    if (m_noticeBrush) {
        DeleteObject(m_noticeBrush);
        m_noticeBrush = nullptr;
    }
    if (!notice.Empty()) {
        // A Colour is a COLORREF: red in the low byte.
        m_noticeBack = notice.Background();
        m_noticeText = notice.Foreground();
        m_noticeBrush = CreateSolidBrush(m_noticeBack);
    }
    SetDlgItemTextA(Handle(), IDC_NOTICE, notice.Text().c_str());
    InvalidateRect(Item(IDC_NOTICE), nullptr, TRUE);
    EnableWindow(Item(IDC_NOTICE_CLEAR), notice.Empty() ? FALSE : TRUE);
}

void CZentrelDlg::ShowTitle(const std::string& title) {
    SetWindowTextA(Handle(), title.c_str());
}

bool CZentrelDlg::CreateBoardWindows(const AppConfig& config,
                                     const std::vector<MirrorPlan>& mirrors, BoardOutput& board,
                                     std::string* error) {
    if (!m_board.CreateAt(config.boardLeft, config.boardTop, BOARD_WIDTH, BOARD_HEIGHT, error))
        return false;
    m_board.SetOutput(&board);
    const std::vector<PixelRect> screens = Screens();
    for (const MirrorPlan& plan : mirrors) {
        CCopyWnd& mirror = m_mirrors[plan.index];
        const PixelRect whole{plan.x, plan.y, static_cast<int>(plan.width),
                              static_cast<int>(plan.height)};
        const PixelRect window = plan.width > 0 ? MirrorWindowPart(whole, screens) : whole;
        mirror.SetEnlargement(static_cast<int>(plan.width / BOARD_WIDTH), window.x - whole.x,
                              window.y - whole.y);
        if (!mirror.CreateAt(window.x, window.y, window.width, window.height, error))
            return false;
        mirror.SetSource(&m_board);
        m_board.SetMirror(plan.index, &mirror);
    }
    return true;
}

std::unique_ptr<BoardTextPainter> CZentrelDlg::BoardText(const std::string& face, bool bold,
                                                         std::string* error) {
    auto text = std::make_unique<GdiBoardText>(face, bold);
    if (text->Problem().empty())
        return text;
    *error = text->Problem();
    return nullptr;
}

// The board and mirror windows stay on top: the main window (and so the
// dialogs and boxes it opens over itself) goes where they do not hide it, or is
// kept above them where the screens leave no room.
void CZentrelDlg::PlaceClearOfBoards() {
    PlaceClearOfBoardWindows(Handle());
    SetForegroundWindow(Handle());
}

void CZentrelDlg::ShowBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    ShowMessageBox(Handle(), text, caption, icon);
}

void CZentrelDlg::ShowBoxBesideOthers(const std::string& text, const std::string& caption,
                                      MessageIcon icon) {
    ShowMessageBoxBesideOthers(text, caption, icon);
}

bool CZentrelDlg::Ask(const std::string& question, const std::string& caption) {
    return AskQuestion(Handle(), question, caption);
}

bool CZentrelDlg::EditSettings(int32_t* teams, int32_t* loops) {
    CSettingsDlg settings(this);
    settings.m_teamCount = *teams;
    settings.m_loopCount = *loops;
    const bool taken = settings.DoModal(Handle()) == IDOK;
    if (taken) {
        *teams = settings.m_teamCount;
        *loops = settings.m_loopCount;
    }
    return taken; // the dialog withdrew any key-code request of its own as it closed
}

void CZentrelDlg::RunLater(std::function<void()> task) {
    m_later.push_back(std::move(task));
    if (Handle() && PostMessageA(Handle(), WM_RUN_LATER, 0, 0))
        return;
    // No queue to wait in: now.
    std::function<void()> now = std::move(m_later.back());
    m_later.pop_back();
    now();
}

bool CZentrelDlg::WakeForLines() {
    // A full message queue refuses the post: the session then asks again at
    // the next event (and a polled line's timer takes them too).
    return PostMessageA(Handle(), WM_LINES_ARRIVED, 0, 0) != 0;
}

bool CZentrelDlg::StartTimer(SessionTimer timer, unsigned milliseconds, std::string* why) {
    if (Handle() && SetTimer(Handle(), TimerId(timer), milliseconds, nullptr) != 0)
        return true;
    *why = "Windows gave no timer (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void CZentrelDlg::StopTimer(SessionTimer timer) {
    if (Handle())
        KillTimer(Handle(), TimerId(timer));
}

std::string CZentrelDlg::InstanceLockFolder() {
    return ::InstanceLockFolder();
}

std::vector<PixelRect> CZentrelDlg::Screens() {
    return DisplayScreens(false);
}
