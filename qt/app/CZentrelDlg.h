#pragma once

#include "Teams.h"
#include "qt/board/CCopyWnd.h"
#include "qt/board/CPaintWnd.h"
#include "DialogTemplate.h"
#include "BackgroundKeys.h"
#include "KeyCodeCapture.h"
#include "SessionView.h"
#include "TemplateDialog.h"
#include "ZentrelSession.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>
#include <memory>
#include <string>

// The operator's window: it shows the event its session runs, holds the board
// and mirror windows, and passes the operator's buttons and keys on.
class CZentrelDlg : public TemplateDialog, public KeyCodeRequests, public SessionView {
public:
    // `executablePath` locates config.ini; empty means this program's own path.
    explicit CZentrelDlg(std::string executablePath = std::string());
    ~CZentrelDlg() override;

    // Initialises the window and runs it modally; returns the dialog result.
    int DoModal();
    bool OnInitDialog();
    void OnSysCommand(int command);

    // Keys. True when the key is dealt with and must not be dispatched.
    bool HandleKeyDown(int32_t code);
    void RequestKeyCode(QWidget* window) override;
    void CancelKeyCode(QWidget* window) override;
    QWidget* PendingKeyCodeRequest() const { return m_keyCodeRequest; }

    // SIGTERM, SIGHUP: the program ends, an open run stays open.
    void OnTerminate();

    ZentrelSession& Session() { return m_session; }
    // The window ended before its modal loop began (a start that failed, a
    // signal during the start).
    bool EndedDuringInit() const { return m_ended; }
    QWidget* Control(int id) const { return Controls().Control(id); }
    CPaintWnd& Board() { return m_board; }
    // Count texts or board repaints wait for their interval (tests wait).
    bool ShowingDue() const { return m_countsPosted || m_board.RepaintDue(); }
    CCopyWnd& Mirror(int index) { return m_mirrors[index]; }

    void accept() override;
    void reject() override;

    // The session's view.
    void ShowCount(int team, int32_t count) override;
    void ShowHeldLap(int team, bool held) override;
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

    // The lap stations' links and their QR codes, in a window of their own for
    // a phone to scan from the screen (the main window's menu). It never takes
    // the keyboard: the team keys stay with the main window.
    void ShowStationLinks();
    QWidget* StationLinksWindow() const { return m_stationLinks.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QIcon m_icon;
    std::unique_ptr<BackgroundKeys> m_backgroundKeys;
    const ControlMap& Controls() const;
    void ShowDueCounts();
    std::array<std::optional<int32_t>, TEAM_COUNT_MAX> m_countsDue;
    bool m_countsPosted = false;
    QElapsedTimer m_countsShown;
    void BuildControls();
    ControlMap m_controls;
    mutable bool m_controlsBuilt = false;
    // The board is declared before the mirrors, so the mirrors (9 down to 1) are
    // destroyed before it.
    CPaintWnd m_board;
    std::array<CCopyWnd, CONFIG_MIRRORS> m_mirrors;
    std::array<QTimer, SESSION_TIMER_COUNT> m_timers; // one per SessionTimer
    QPointer<QWidget> m_keyCodeRequest;
    QPointer<QWidget> m_stationLinks;
    bool m_firstPaintDone = false;
    bool m_ended = false;
    // Last: it goes first, while the windows it shows are still there.
    ZentrelSession m_session;
};
