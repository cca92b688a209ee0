#pragma once

#include <memory>
#include <string>

// The modem-status inputs of a serial port that a contact can drive.
enum class SerialPin { CTS, DSR, DCD, RI };

// What the operating system offers for one serial port. Kept small so that tests
// can drive the serial GPI source without hardware.
class ISerialPortOs {
public:
    virtual ~ISerialPortOs() = default;
    // Opens the port and raises DTR and RTS, which feed the contacts.
    virtual bool Open(const std::string& port) = 0;
    // Transitions seen on `pin` since the port was opened. False when the system
    // keeps no such counter (then only levels can be compared).
    virtual bool EdgeCount(SerialPin pin, unsigned long* count) = 0;
    // The current level of `pin`: true when the contact is closed.
    virtual bool Level(SerialPin pin, bool* active) = 0;
    // Why the last Open failed, in words.
    virtual std::string LastError() const { return "the port cannot be opened"; }
};

std::unique_ptr<ISerialPortOs> CreateSerialPortOs();

// Whether this platform can open serial contact inputs at all; where it cannot,
// none are offered in the list of line names.
bool SerialInputsSupported();
