#pragma once

#include <string>
#include <sys/types.h>

// A real mosquitto broker for one test, on a free loopback port of its own,
// with its files in a folder of its own (removed with the object). It can be
// stopped and started again on the same port; a broker that is still up is
// stopped with the object.
class TestBroker {
public:
    // `extraConfig`: more lines of mosquitto.conf (a password file, say).
    explicit TestBroker(std::string extraConfig = std::string());
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // False with why on stderr when mosquitto can't be started.
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    const std::string& Folder() const { return m_folder; }
    // A file in the broker's folder.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string m_folder;
    std::string m_extra;
    int m_port = 0;
    pid_t m_pid = -1;
};
