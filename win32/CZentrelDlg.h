#pragma once

#include "AppConfig.h"
#include "BoardWebView.h"
#include "CCopyWnd.h"
#include "CPaintWnd.h"
#include "CSettingsDlg.h"
#include "GpiBindReport.h"
#include "GpiLineSet.h"
#include "GpiPoller.h"
#include "ModalDialog.h"
#include "RunControl.h"
#include "StartupNotes.h"
#include "JournalKeeper.h"
#include "TickClock.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class InstanceLock;

// The operator's window (template 102) and the controller of a whole event: it
// owns the configuration, the GPI lines, the counters, and the board and mirror
// windows.
class CZentrelDlg : public ModalDialog, public KeyCodeRequests {
public:
    static constexpr UINT POLL_PERIOD_MS = 100;
    // Committed journal events reach the disk at most this long after.
    static constexpr UINT JOURNAL_SYNC_MS = 500;
    // Posted when a turn recorded journal events: handled before any repaint,
    // since Windows makes WM_PAINT only when no posted message waits.
    static constexpr UINT WM_COMMIT_JOURNAL = WM_APP + 1;
    static constexpr UINT WM_JOURNAL_FAILED = WM_APP + 2;
    static constexpr UINT WM_PUBLISH_BOARD = WM_APP + 3;

    // `executablePath` locates config.ini; empty means this program's own path.
    explicit CZentrelDlg(std::string executablePath = std::string());
    ~CZentrelDlg() override;

    // Run control.
    void ToggleRun();
    void DecrementTeam(int team);
    void IncrementTeam(int team);
    void UpdateCountText(int team);

    // Keys: true when the key is dealt with and must not be dispatched.
    bool HandleKeyDown(int32_t code);
    // Presses the push button of this window that has the focus; false when
    // none has it.
    bool PressFocusedButton();
    void RequestKeyCode(HWND window) override;
    void CancelKeyCode(HWND window) override;
    HWND PendingKeyCodeRequest() const { return m_keyCodeRequest; }

    // GPI polling (timer 101).
    void OnTimer();
    void SetTickClock(TickClock clock) { m_clock = std::move(clock); }

    // The board and mirrors, made at the first paint.
    bool CreateBoardWindows(char (&error)[1024]);
    bool FirstPaintDone() const { return m_firstPaintDone; }
    // The program could not start (its box said why): the exit code is 1.
    bool StartFailed() const { return m_startFailed; }
    // What the config check would point out about the file it started with.
    const StartupNotes& Notes() const { return m_notes; }

    void OnSettings();

    // The journal: events recorded in a turn are written before any window is
    // repainted and at the latest in the next turn.
    void CommitJournal();
    RunJournal& Journal() { return m_journal.Journal(); }
    // A logout or shutdown: the program ends, an open run stays open.
    void OnEndSession();
    void OnSysCommand(WPARAM command);

    const AppConfig& Config() const { return m_config; }
    AppConfig& Config() { return m_config; }
    const RunControl& Run() const { return m_run; }
    CPaintWnd& Board() { return m_board; }
    CCopyWnd& Mirror(int index) { return m_mirrors[index]; }
    BoardWebView* WebView() const { return m_web.get(); }
    bool PollTimerActive() const { return m_timerOn; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int notification) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    // A start that can't go on: the text on the error output and in a box, then
    // the window ends.
    void FailStart(const std::string& text, const char* caption);
    // The shared lap rule of buttons, keys and GPI events; `source` goes into
    // the journal.
    void TakeLap(int team, const std::string& source);
    void JournalEventOf(int team, int change, const std::string& source);
    void ReportJournalFailure();
    void OpenJournal(const std::string& configPath);
    void OfferToResume();
    void EnterRunning();
    void ShowChangedCount(int team);
    void SetRowEnabled(int team, bool enabled);
    void OnFirstPaint();
    void PlaceClearOfBoards();
    // The screens' rectangles; their work areas (without task bars) or whole.
    void StartWebView();
    // The web view gets the board once per turn of the message loop, however
    // many changes came in it, and only after the journal has them.
    void PublishBoard();
    void PublishNow();
    void ShowLostLines();
    std::array<bool, 6> LostLines() const;
    void ShowKeyCode(HWND window, int32_t code);

    std::string m_executablePath;
    AppConfig m_config;
    // The board is declared before the mirrors, so the mirrors (9 down to 1) are
    // destroyed before it.
    CPaintWnd m_board;
    std::array<CCopyWnd, CONFIG_MIRRORS> m_mirrors;
    GpiLineSet m_gpiLines;
    RunControl m_run;
    GpiPoller m_poller;
    TickClock m_clock = SystemTickCount;
    bool m_timerOn = false;
    HWND m_keyCodeRequest = nullptr;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    std::unique_ptr<BoardWebView> m_web;
    std::unique_ptr<InstanceLock> m_instanceLock;
    JournalKeeper m_journal;
    std::string m_journalFailure; // the box to show, when the journal failed
    bool m_commitPending = false;
    bool m_syncPending = false;
    bool m_publishPending = false;
    GpiBindReport m_gpiReport; // the teams' bound lines, and the ones that failed
    StartupNotes m_notes;
    bool m_startFailed = false;
    std::array<bool, 6> m_shownLost{};
    bool m_firstPaintDone = false;
};
