#pragma once

#include <string>

// Where the journal named in config.ini is: "default" is the user's state folder,
// a relative path is beside config.ini; empty when there is none.
std::string JournalPathFor(const std::string& configValue, const std::string& configPath);

// The journal named in the config.ini at `configPath` (read without opening any
// GPI line); empty when it names none or cannot be read.
std::string JournalPathOfConfig(const std::string& configPath);
