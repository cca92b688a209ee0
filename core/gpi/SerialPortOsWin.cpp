/*
 * Serves the contact inputs of a Windows serial port from a tally that a background thread keeps.
 * Opening raises DTR and RTS, chooses the events to wait for, reads the starting levels and then
 * starts the thread, which adds each change to the tally. Count and level reads take the same
 * mutex as the thread, and a failure in the thread makes later level reads fail.
 */
#include "SerialEdgeTally.h"
#include "SerialPortOs.h"

#include <windows.h>

#include <mutex>
#include <thread>

namespace {

std::string WindowsSerialPath(const std::string& port) {
    // COM1 to COM9 open by their names alone; COM10 and up, and every other
    // device name, only through the device namespace.
    if (port.rfind("\\\\.\\", 0) == 0)
        return port;
    // "COM10" becomes "\\.\COM10"; COM1 to COM9 open in this form too.
    return "\\\\.\\" + port;
}

std::string WindowsSerialOpenError(const std::string& port, unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "there is no " + port + " on this PC (a USB adapter unplugged, or another number)";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "another program has it open";
    default:
        return "Windows error " + std::to_string(code);
    }
}

// Windows keeps no edge counter: a thread of the port's own waits for the
// modem-status inputs to change (WaitCommEvent on an overlapped handle) and
// counts each change at once, so a closure shorter than the poll is still
// seen. The lines read the counts and the levels as that thread last saw
// them, so a level is never ahead of its count.
class WindowsSerialPort : public ISerialPortOs {
public:
    // The thread uses both handles and the tally, so it is stopped and joined before anything is
    // closed.
    ~WindowsSerialPort() override {
        if (m_thread.joinable()) {
            SetEvent(m_stop);
            m_thread.join();
        }
        if (m_stop)
            CloseHandle(m_stop);
        if (m_port != INVALID_HANDLE_VALUE)
            CloseHandle(m_port);
    }

    bool Open(const std::string& port) override {
        m_port = CreateFileA(WindowsSerialPath(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (m_port == INVALID_HANDLE_VALUE) {
            m_error = WindowsSerialOpenError(port, GetLastError());
            return false;
        }
        SerialEdgeTally::Levels levels;
        // Evaluation stops at the first call that fails, so the error code read below belongs to
        // that call.
        if (!EscapeCommFunction(m_port, SETDTR) || !EscapeCommFunction(m_port, SETRTS) ||
            !SetCommMask(m_port, EV_CTS | EV_DSR | EV_RLSD | EV_RING) || !ReadLevels(&levels)) {
            const unsigned long code = GetLastError();
            m_error = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
                              code == ERROR_INVALID_PARAMETER
                          ? "not a serial port"
                          : "Windows error " + std::to_string(code);
            return false;
        }
        m_tally = SerialEdgeTally(levels);
        // Manual reset: once set it stays set, so a stop requested before the thread reaches its
        // wait is still seen.
        m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!m_stop) {
            m_error = "Windows error " + std::to_string(GetLastError());
            return false;
        }
        // Started last, since the thread uses the port, the stop event and the tally.
        m_thread = std::thread([this] { Watch(); });
        return true;
    }

    bool EdgeCount(SerialPin pin, unsigned long* count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        *count = m_tally.Edges(pin);
        return true;
    }

    bool Level(SerialPin pin, bool* active) override {
        // The port must still answer: an adapter pulled out fails here.
        DWORD status = 0;
        if (!GetCommModemStatus(m_port, &status))
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The port may still answer after the thread has given up; the tally would then be frozen,
        // so the read fails.
        if (m_broken)
            return false;
        *active = m_tally.Level(pin);
        return true;
    }

    std::string LastError() const override { return m_error; }

private:
    bool ReadLevels(SerialEdgeTally::Levels* levels) {
        DWORD status = 0;
        if (!GetCommModemStatus(m_port, &status))
            return false;
        // In the order of SerialPin, by which the tally is indexed; RLSD is Windows' name for DCD.
        levels->active = {(status & MS_CTS_ON) != 0, (status & MS_DSR_ON) != 0,
                          (status & MS_RLSD_ON) != 0, (status & MS_RING_ON) != 0};
        return true;
    }

    void Watch() {
        OVERLAPPED wait{};
        wait.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!wait.hEvent) {
            Broken();
            return;
        }
        for (;;) {
            DWORD mask = 0, ignored = 0;
            ResetEvent(wait.hEvent);
            // A true result means the wait finished at once and mask is already filled, so the
            // block is skipped.
            if (!WaitCommEvent(m_port, &mask, &wait)) {
                if (GetLastError() != ERROR_IO_PENDING) {
                    Broken();
                    break;
                }
                const HANDLE both[] = {wait.hEvent, m_stop};
                if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    // The pending wait writes to mask and wait on this stack, so it is cancelled
                    // and its end awaited before they go out of scope.
                    CancelIo(m_port);
                    GetOverlappedResult(m_port, &wait, &ignored, TRUE);
                    break;
                }
                if (!GetOverlappedResult(m_port, &wait, &ignored, FALSE)) {
                    Broken();
                    break;
                }
            }
            SerialEdgeTally::Levels levels;
            // Levels are read after the wait: if CTS was open, then closed and reopened before
            // this read, it is signalled with its old level and the tally adds two edges.
            if (!ReadLevels(&levels)) {
                Broken();
                break;
            }
            const SerialEdgeTally::Signalled signalled = {
                (mask & EV_CTS) != 0, (mask & EV_DSR) != 0, (mask & EV_RLSD) != 0,
                (mask & EV_RING) != 0};
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tally.Event(signalled, levels);
        }
        CloseHandle(wait.hEvent);
    }

    // The flag is not cleared again in this object: SerialGpiLine recovers by making a new port
    // object.
    void Broken() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_broken = true;
    }

    HANDLE m_port = INVALID_HANDLE_VALUE;
    HANDLE m_stop = nullptr;
    std::string m_error = "the port cannot be opened";
    std::mutex m_mutex;
    SerialEdgeTally m_tally; // and m_broken: shared with the watching thread
    bool m_broken = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<ISerialPortOs> CreateSerialPortOs() {
    return std::make_unique<WindowsSerialPort>();
}

bool SerialInputsSupported() {
    return true;
}
