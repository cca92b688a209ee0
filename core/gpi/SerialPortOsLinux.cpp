/*
 * Reads a serial port's modem-status inputs through ioctl calls on one descriptor, which the
 * object owns and closes when destroyed. Open must succeed first; EdgeCount and Level then ask the
 * driver afresh at each call and return false when it refuses, which is how SerialGpiLine notices
 * a lost device.
 */
#include "SerialPortOs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The serial driver counts every interrupt on the modem-status inputs, so a
// closure shorter than the poll period is still seen.
class LinuxSerialPort : public ISerialPortOs {
public:
    ~LinuxSerialPort() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Open(const std::string& port) override {
        // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
        // becoming the program's controlling terminal.
        m_fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            return false;
        }
        int outputs = TIOCM_DTR | TIOCM_RTS;
        if (::ioctl(m_fd, TIOCMBIS, &outputs) != 0) {
            // The reason is taken before close, which may change errno.
            m_error = errno == ENOTTY ? "not a serial port" : std::strerror(errno);
            ::close(m_fd);
            // Back to -1, so that the destructor does not close the same number again.
            m_fd = -1;
            return false;
        }
        return true;
    }

    bool EdgeCount(SerialPin pin, unsigned long* count) override {
        serial_icounter_struct counters{};
        // These are the driver's running totals, which Open does not reset: only the difference
        // between two calls has a meaning.
        if (::ioctl(m_fd, TIOCGICOUNT, &counters) != 0)
            return false;
        switch (pin) {
        case SerialPin::CTS:
            *count = static_cast<unsigned long>(counters.cts);
            break;
        case SerialPin::DSR:
            *count = static_cast<unsigned long>(counters.dsr);
            break;
        case SerialPin::DCD:
            *count = static_cast<unsigned long>(counters.dcd);
            break;
        case SerialPin::RI:
            *count = static_cast<unsigned long>(counters.rng);
            break;
        }
        return true;
    }

    bool Level(SerialPin pin, bool* active) override {
        int status = 0;
        if (::ioctl(m_fd, TIOCMGET, &status) != 0)
            return false;
        // Indexed by the value of SerialPin, so both must keep the same order.
        static const int bits[] = {TIOCM_CTS, TIOCM_DSR, TIOCM_CD, TIOCM_RI};
        *active = (status & bits[static_cast<int>(pin)]) != 0;
        return true;
    }

    std::string LastError() const override { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace

std::unique_ptr<ISerialPortOs> CreateSerialPortOs() {
    return std::make_unique<LinuxSerialPort>();
}

bool SerialInputsSupported() {
    return true;
}
