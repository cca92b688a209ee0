#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;

// Only what is safe in a signal handler: one byte into the pipe.
void OnSignal(int) {
    const char byte = 1;
    (void)!write(g_pipe[1], &byte, 1);
}
} // namespace

void HandleTerminationSignals(std::function<void()> onSignal) {
    // Whoever was told before is told no more (it may be gone).
    delete g_notifier;
    g_notifier = nullptr;
    if (!onSignal)
        return;
    if (g_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    g_notifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal] {
        char bytes[16];
        (void)!read(g_pipe[0], bytes, sizeof bytes);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}
