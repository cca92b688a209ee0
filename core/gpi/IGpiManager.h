#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The contract with whatever provides GPI lines: the GPI manager component on
// Windows, the built-in sources elsewhere. Every operation returns a status where
// 0 means success. Objects are owned through std::unique_ptr, so each reference is
// released exactly once.

class IGpiLine {
public:
    virtual ~IGpiLine() = default;

    // Fills the three values of the line. The watched value (second or first,
    // chosen by the team's onclose flag) changes when the line sees an event.
    virtual int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) = 0;

    // True while a source of the program's own has lost its device (a serial
    // adapter pulled out); it keeps trying to get it back.
    virtual bool Lost() const { return false; }
};

class IGpiManager {
public:
    virtual ~IGpiManager() = default;

    // Opens a line by its name (8-bit text). Null when there is no such line.
    virtual std::unique_ptr<IGpiLine> OpenLine(const std::string& name) = 0;

    // Starts a listing of line names. The program always passes 2.
    virtual int32_t BeginList(int32_t kind) = 0;

    // Delivers the next name of the listing. Status 0 means an entry; anything else
    // ends the list. A name may be absent (std::nullopt) even with status 0.
    virtual int32_t NextLine(int32_t* index, std::optional<std::string>* name, int32_t* flags) = 0;

    // Why the last OpenLine gave null, in words, where the source can tell
    // (the program's own sources); empty otherwise.
    virtual std::string LastOpenError() const { return std::string(); }
};

// The platform's manager, or null when none is available.
std::unique_ptr<IGpiManager> CreateGpiManager();
