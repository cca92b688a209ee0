/*
 * Runs mosquitto as a child process of the test. The constructor makes the folder and picks the
 * port; Start writes the config, forks and polls the port until it accepts; Stop ends the child
 * and reaps it. A positive m_pid means there is a child to stop. Port and folder stay the same
 * across Stop, so a later Start finds the earlier persistence files.
 */
#include "TestBroker.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <chrono>

namespace {

int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port is still 0 from the initialiser, so the kernel picks a free one, which getsockname
    // reads back in network byte order.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    // Closed again so that mosquitto can listen on the port itself.
    close(s);
    return ntohs(a.sin_port);
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// mosquitto started by root becomes the user named here: the test's own, who
// owns the folder.
std::string UserName() {
    const passwd* user = getpwuid(getuid());
    return user ? user->pw_name : "root";
}

} // namespace

TestBroker::TestBroker(std::string extraConfig) : m_extra(std::move(extraConfig)) {
    char folder[] = "/tmp/zentrel-broker-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure m_folder stays empty
    // and the destructor removes nothing.
    if (mkdtemp(folder))
        m_folder = folder;
    m_port = FreeLoopbackPort();
}

TestBroker::~TestBroker() {
    // The broker ends first, so that it no longer writes into the folder being removed.
    Stop();
    if (!m_folder.empty())
        if (std::system(("rm -rf '" + m_folder + "'").c_str()) != 0)
            std::fprintf(stderr, "can't remove %s\n", m_folder.c_str());
}

std::string TestBroker::Write(const std::string& name, const std::string& content) const {
    const std::string path = m_folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

bool TestBroker::Start() {
    if (m_pid > 0)
        return true;
    // A subscriber slowed by a loaded machine (or a sanitizer) keeps every
    // message: mosquitto drops those past 1,000 queued for a client unless
    // max_queued_messages says otherwise.
    const std::string conf = Write("mosquitto.conf", "listener " + std::to_string(m_port) +
                                                         " 127.0.0.1\n"
                                                         "allow_anonymous true\n"
                                                         "user " +
                                                         UserName() +
                                                         "\n"
                                                         "persistence true\n"
                                                         "max_queued_messages 0\n"
                                                         "persistence_location " +
                                                         m_folder +
                                                         "/\n"
                                                         "log_dest file " +
                                                         m_folder + "/mosquitto.log\n" + m_extra);
    m_pid = fork();
    if (m_pid == 0) {
        // Its own words go to its folder (it warns that it runs as root).
        if (!std::freopen((m_folder + "/mosquitto.out").c_str(), "a", stderr))
            _exit(126);
        // execlp returns only when it fails. The reason then goes to mosquitto.out, where stderr
        // now points, and _exit keeps the child from running the test process's exit handlers.
        execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
        std::perror("mosquitto");
        _exit(127);
    }
    // Up when its port takes a connection (a slow machine may take seconds).
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        // WNOHANG gives 0 while the child runs and its pid once it has ended, which includes a
        // failed exec.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            std::fprintf(stderr, "mosquitto ended at its start (see %s/mosquitto.log)\n",
                         m_folder.c_str());
            // The child is reaped by now; forgetting its pid keeps Stop from signalling a process
            // that may have been given the same number.
            m_pid = -1;
            return false;
        }
        if (Accepts(m_port))
            return true;
        // 600 rounds of 50 ms make up the 30 s named in the message below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "mosquitto did not listen on port %d within 30 s\n", m_port);
    return false;
}

void TestBroker::Stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until mosquitto has gone, so the port is no longer held by it when Start runs again.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}
