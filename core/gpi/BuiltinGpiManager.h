#pragma once

#include "IGpiManager.h"
#include "SerialGpiSource.h"

#include <functional>
#include <string>
#include <vector>

// The GPI sources built into the program: network lines ("udp:...", "osc:..."),
// MIDI inputs ("midi:...") and the contact inputs of serial ports
// ("serial:..."). Listing offers the four inputs of every serial port present
// and every MIDI input (with a note to change to the one wanted).
class BuiltinGpiManager : public IGpiManager {
public:
    using PortLister = std::function<std::vector<std::string>()>;

    BuiltinGpiManager();
    BuiltinGpiManager(
        SerialPortOsFactory serialOs, PortLister listPorts,
        PortLister listMidi = [] { return std::vector<std::string>(); });

    std::unique_ptr<IGpiLine> OpenLine(const std::string& name) override;
    int32_t BeginList(int32_t kind) override;
    int32_t NextLine(int32_t* index, std::optional<std::string>* name, int32_t* flags) override;
    std::string LastOpenError() const override { return m_lastError; }

private:
    SerialPortOsFactory m_serialOs;
    PortLister m_listPorts;
    PortLister m_listMidi;
    std::vector<std::string> m_listing;
    std::size_t m_next = 0;
    std::string m_lastError;
};

// The serial ports of this machine by their system names (/dev/ttyUSB0, COM3).
std::vector<std::string> SystemSerialPorts();
