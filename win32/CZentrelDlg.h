#pragma once

#include "win32/CCopyWnd.h"
#include "win32/CPaintWnd.h"
#include "win32/CSettingsDlg.h"
#include "win32/StationLinksWindow.h"
#include "ModalDialog.h"
#include "SessionView.h"
#include "ZentrelSession.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The operator's window (template 102): it shows the event its session runs,
// holds the board and mirror windows, and passes the operator's buttons and
// keys on.
class CZentrelDlg : public ModalDialog, public KeyCodeRequests, public SessionView {
public:
    // Posted for each task the session runs later: Windows makes WM_PAINT only
    // when no posted message waits, so a task runs before the next repaint.
    static constexpr UINT WM_RUN_LATER = WM_APP + 1;
    // Posted from a network line's thread: its events are counted now.
    static constexpr UINT WM_LINES_ARRIVED = WM_APP + 2;

    // `executablePath` locates config.ini; empty means this program's own path.
    explicit CZentrelDlg(std::string executablePath = std::string());
    ~CZentrelDlg() override;

    // Keys: true when the key is dealt with and must not be dispatched.
    bool HandleKeyDown(int32_t code);
    // Presses the push button of this window that has the focus; false when
    // none has it.
    bool PressFocusedButton();
    void RequestKeyCode(HWND window) override;
    void CancelKeyCode(HWND window) override;
    HWND PendingKeyCodeRequest() const { return m_keyCodeRequest; }

    ZentrelSession& Session() { return m_session; }
    CPaintWnd& Board() { return m_board; }
    CCopyWnd& Mirror(int index) { return m_mirrors[index]; }
    bool FirstPaintDone() const { return m_firstPaintDone; }
    void OnSysCommand(WPARAM command);
    // The lap stations' links (the window menu's "Lap stations' links...").
    void ShowStationLinks();
    HWND StationLinksHandle() const { return m_stationLinks.Handle(); }

    // The session's view.
    void ShowCount(int team, int32_t count) override;
    void ShowHeldLap(int team, bool held) override;
    void DecideHeldLap(int id);
    void EnableRow(int team, bool enabled) override;
    void ShowRunState(bool running, const std::string& startText) override;
    void ShowTitle(const std::string& title) override;
    void ShowNotice(const NoticeLine& notice) override;
    bool CreateBoardWindows(const AppConfig& config, const std::vector<MirrorPlan>& mirrors,
                            BoardOutput& board, std::string* error) override;
    std::unique_ptr<BoardTextPainter> BoardText(const std::string& face, bool bold,
                                                std::string* error) override;
    void PlaceClearOfBoards() override;
    void ShowBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void ShowBoxBesideOthers(const std::string& text, const std::string& caption,
                             MessageIcon icon) override;
    bool Ask(const std::string& question, const std::string& caption) override;
    bool EditSettings(int32_t* teams, int32_t* loops) override;
    void ShowKeyCode(const std::string& text, const std::string& caption) override;
    void RunLater(std::function<void()> task) override;
    bool WakeForLines() override;
    bool StartTimer(SessionTimer timer, unsigned milliseconds, std::string* why) override;
    void StopTimer(SessionTimer timer) override;
    void EndWindow() override;
    std::vector<std::string> GrabTeamKeys(const std::vector<int32_t>& codes) override;
    void ReleaseTeamKeys() override;
    std::string InstanceLockFolder() override;
    std::vector<PixelRect> Screens() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int notification) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    HWND m_keyCodeRequest = nullptr;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    // The board is declared before the mirrors, so the mirrors (9 down to 1) are
    // destroyed before it.
    CPaintWnd m_board;
    std::array<CCopyWnd, CONFIG_MIRRORS> m_mirrors;
    std::deque<std::function<void()>> m_later;
    // Hot keys registered for the team keys (their ids), and the code of each.
    std::vector<std::pair<int, int32_t>> m_hotKeys;
    void AddTeamTips();
    HWND m_tips = nullptr;
    std::string m_tipText; // the tip shown now
    bool m_firstPaintDone = false;
    // The notice line's colours; no brush while it is empty.
    HBRUSH m_noticeBrush = nullptr;
    COLORREF m_noticeBack = 0, m_noticeText = 0;
    StationLinksWindow m_stationLinks;
    // Last: it goes first, while the windows it shows are still there.
    ZentrelSession m_session;
};
