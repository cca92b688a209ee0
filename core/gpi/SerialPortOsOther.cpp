#include "SerialPortOs.h"

// No serial contact inputs on this platform yet: every open fails, so serial
// lines stay unbound.
namespace {
class NoSerialPort : public ISerialPortOs {
public:
    bool Open(const std::string&) override { return false; }
    bool EdgeCount(SerialPin, unsigned long*) override { return false; }
    bool Level(SerialPin, bool*) override { return false; }
};
} // namespace

std::unique_ptr<ISerialPortOs> CreateSerialPortOs() {
    return std::make_unique<NoSerialPort>();
}

bool SerialInputsSupported() {
    return false;
}
