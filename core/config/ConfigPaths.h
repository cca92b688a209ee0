#pragma once

#include <string>

// The user's state folder for the program, with its separator at the end:
// $XDG_STATE_HOME/zentrel/ or ~/.local/state/zentrel/; on Windows
// %LOCALAPPDATA%\Zentrel\.
std::string UserStateFolder();

// A file named in config.ini: an absolute path as it is, a relative one beside
// config.ini (at `configPath`).
std::string PathBesideConfig(const std::string& value, const std::string& configPath);
