#pragma once

#include "IGpiManager.h"
#include "SerialPortOs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lines named "serial:<port>:<pin>", pin CTS, DSR, DCD or RI: a contact between
// DTR or RTS and the pin. The first value counts openings, the second closings.
using SerialPortOsFactory = std::function<std::unique_ptr<ISerialPortOs>()>;
// Null, with the reason in words in `error` when given, when the name is
// malformed or the port cannot be opened.
std::unique_ptr<IGpiLine> OpenSerialGpiLine(const std::string& spec,
                                            const SerialPortOsFactory& makeOs,
                                            std::string* error = nullptr);

// The names of the four inputs of each port, "serial:<port>:CTS" and so on.
std::vector<std::string> SerialGpiLineNames(const std::vector<std::string>& ports);
