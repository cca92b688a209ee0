#include "CZentrelApp.h"

#include "qt/app/CZentrelDlg.h"
#include "GpiPlatform.h"
#include "KeyEventCode.h"
#include "TerminationSignals.h"
#include "TopmostWindows.h"
#include "ZentrelVersion.h"

#include <QKeyEvent>
#include <QMessageBox>

#include <cstdlib>

CZentrelApp::CZentrelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Zentrel");
    setApplicationVersion(ZENTREL_VERSION);
    setQuitOnLastWindowClosed(false);
    installEventFilter(this);
}

namespace {
// Should the program be ended from within the platform (a display that went
// away makes Qt exit), what the journal has is still written to the disk.
CZentrelDlg* g_dialog = nullptr;
void SyncJournalAtExit() {
    if (g_dialog) {
        g_dialog->Session().SaveForExit();
    }
}
} // namespace

bool CZentrelApp::InitInstance() {
    GpiPlatformStartup();
    {
        CZentrelDlg dialog;
        m_keyTarget = &dialog;
        g_dialog = &dialog;
        static const bool registered = std::atexit(SyncJournalAtExit) == 0;
        (void)registered;
        HandleTerminationSignals([&dialog] { dialog.OnTerminate(); });
        dialog.DoModal();
        HandleTerminationSignals(nullptr); // the window is about to go
        m_exitCode = dialog.Session().StartFailed() ? 1 : 0;
        g_dialog = nullptr;
        m_keyTarget = nullptr;
    }
    GpiPlatformShutdown();
    return false;
}

bool CZentrelApp::PreTranslateMessage(QObject* receiver, QEvent* event) {
    // A key-down travels from the window to its focus widget and on to each parent
    // that ignores it: taking it at the window sees each key-down exactly once.
    if (!m_keyTarget || event->type() != QEvent::KeyPress || !receiver->isWindowType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys pressed with Alt held are system keys, not ordinary key-downs.
    if (key->modifiers().testFlag(Qt::AltModifier))
        return false;
    // Keys typed into a message box, or into an open menu or drop-down list, are
    // theirs (Escape closes them), except a team key during a run: it takes its
    // lap whatever window of the program has the focus.
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) ||
        QApplication::activePopupWidget())
        return m_keyTarget->Session().KeyDownInBox(KeyEventCode(*key));
    return m_keyTarget->HandleKeyDown(KeyEventCode(*key));
}

bool CZentrelApp::eventFilter(QObject* watched, QEvent* event) {
    // What a window is about to show is in the journal first.
    if (event->type() == QEvent::UpdateRequest && m_keyTarget)
        m_keyTarget->Session().CommitJournal();
    RaiseAfterShow(watched, event);
    if (PreTranslateMessage(watched, event))
        return true;
    return QApplication::eventFilter(watched, event);
}
