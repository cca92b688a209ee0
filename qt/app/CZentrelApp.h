#pragma once

#include <QApplication>

class CZentrelDlg;

// The application: runs the main window modally and routes every key-down of the
// program's windows to it before the key is dispatched.
class CZentrelApp : public QApplication {
public:
    CZentrelApp(int& argc, char** argv);

    // Runs the whole program; returns false when it is over.
    bool InitInstance();
    // The process's exit code once InitInstance is over: 0, or 1 when the
    // program could not start.
    int ExitCode() const { return m_exitCode; }

    // The application's pre-dispatch hook: true when the event is consumed.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // The main window while its modal loop runs, else null.
    CZentrelDlg* m_keyTarget = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_exitCode = 0;
};
