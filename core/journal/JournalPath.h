#pragma once

#include <string>

// The user's state folder for the program, with its separator at the end:
// $XDG_STATE_HOME/zentrel/ or ~/.local/state/zentrel/; on Windows
// %LOCALAPPDATA%\Zentrel\.
std::string UserStateFolder();

// A file named in config.ini: an absolute path as it is, a relative one beside
// config.ini (at `configPath`).
std::string PathBesideConfig(const std::string& value, const std::string& configPath);

// Where the journal named in config.ini is: "default" is the user's state folder,
// a relative path is beside config.ini; empty when there is none.
std::string JournalPathFor(const std::string& configValue, const std::string& configPath);

// The journal named in the config.ini at `configPath` (read without opening any
// GPI line); empty when it names none or cannot be read.
std::string JournalPathOfConfig(const std::string& configPath);
