#pragma once

#include "AppConfig.h"
#include "BoardWebView.h"
#include "CCopyWnd.h"
#include "CPaintWnd.h"
#include "DialogTemplate.h"
#include "GpiBindReport.h"
#include "GpiLineSet.h"
#include "GpiPoller.h"
#include "KeyCodeCapture.h"
#include "RunControl.h"
#include "StartupNotes.h"
#include "JournalKeeper.h"
#include "TemplateDialog.h"
#include "TickClock.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

// The operator's window and the controller of a whole event: it owns the
// configuration, the GPI lines, the counters, and the board and mirror windows.
class InstanceLock;

class CZentrelDlg : public TemplateDialog, public KeyCodeRequests {
public:
    static constexpr int POLL_PERIOD_MS = 100;
    // Committed journal events reach the disk at most this long after.
    static constexpr int JOURNAL_SYNC_MS = 500;

    // `executablePath` locates config.ini; empty means this program's own path.
    explicit CZentrelDlg(std::string executablePath = std::string());
    ~CZentrelDlg() override;

    // Initialises the window and runs it modally; returns the dialog result.
    int DoModal();
    bool OnInitDialog();
    void OnSysCommand(int command);

    // Run control.
    void ToggleRun();
    void DecrementTeam(int team);
    void IncrementTeam(int team);
    void UpdateCountText(int team);
    void OnOK();
    void OnCancel();

    // Keys. True when the key is dealt with and must not be dispatched.
    bool HandleKeyDown(int32_t code);
    void RequestKeyCode(QWidget* window) override;
    void CancelKeyCode(QWidget* window) override;
    QWidget* PendingKeyCodeRequest() const { return m_keyCodeRequest; }

    // GPI polling.
    void OnTimer();
    void PollGpiLines();
    void SetTickClock(TickClock clock) { m_clock = std::move(clock); }

    // Board windows, made on the first paint.
    bool CreateBoardWindows(char (&error)[1024]);

    void OnSettings();

    // The journal: events recorded in a turn are written before any window is
    // repainted (the application calls this first) and at the latest in the
    // next turn.
    void CommitJournal();
    RunJournal& Journal() { return m_journal.Journal(); }
    // SIGTERM, SIGHUP: the program ends, an open run stays open.
    void OnTerminate();

    QWidget* Control(int id) const { return m_controls.Control(id); }
    AppConfig& Config() { return m_config; }
    GpiLineSet& GpiLines() { return m_gpiLines; }
    const RunControl& Run() const { return m_run; }
    const GpiPoller& Poller() const { return m_poller; }
    CPaintWnd& Board() { return m_board; }
    CCopyWnd& Mirror(int index) { return m_mirrors[index]; }
    bool PollTimerActive() const { return m_pollTimer.isActive(); }
    // The web view, when config.ini asks for one and it could listen.
    BoardWebView* WebView() const { return m_web.get(); }
    bool FirstPaintDone() const { return m_firstPaintDone; }
    bool EndedDuringInit() const { return m_ended; }
    // The program could not start (its box said why): the exit code is 1.
    bool StartFailed() const { return m_startFailed; }
    // What the config check would point out about the file it started with.
    const StartupNotes& Notes() const { return m_notes; }

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // A start that can't go on: the text on the error output and in a box, then
    // the window ends.
    void FailStart(const QString& text, const QString& caption);
    // The shared lap rule of buttons, keys and GPI events; `source` goes into the
    // journal.
    void TakeLap(int team, const std::string& source);
    void JournalEventOf(int team, int change, const std::string& source);
    void ReportJournalFailure();
    void OpenJournal(const std::string& configPath);
    void OfferToResume();
    void EnterRunning();
    // A counter changed: its text and the whole board follow.
    void ShowChangedCount(int team);
    void SetRowEnabled(int team, bool enabled);
    void OnFirstPaint();
    void StartWebView();
    void PublishBoard();
    void PlaceClearOfBoards();
    BoardState CurrentState() const;
    std::array<bool, 6> LostLines() const;
    void ShowLostLines();
    // Ends the modal loop with `result`, bypassing the OK/Cancel rules.
    void EndDialog(int result);

    std::string m_executablePath;
    AppConfig m_config;
    // The board is declared before the mirrors, so the mirrors (9 down to 1) are
    // destroyed before it.
    CPaintWnd m_board;
    std::array<CCopyWnd, CONFIG_MIRRORS> m_mirrors;
    GpiLineSet m_gpiLines;
    RunControl m_run;
    GpiPoller m_poller;
    QTimer m_pollTimer;
    TickClock m_clock = SystemTickCount;
    QPointer<QWidget> m_keyCodeRequest;
    QIcon m_icon;
    ControlMap m_controls;
    std::unique_ptr<BoardWebView> m_web;
    bool m_webPending = false;
    std::unique_ptr<InstanceLock> m_instanceLock;
    JournalKeeper m_journal;
    QTimer m_journalSync;
    bool m_commitPending = false;
    GpiBindReport m_gpiReport; // the teams' bound lines, and the ones that failed
    std::array<bool, 6> m_shownLost{};
    bool m_firstPaintDone = false;
    StartupNotes m_notes;
    bool m_startFailed = false;
    bool m_ended = false;
    int m_endResult = Rejected;
};
