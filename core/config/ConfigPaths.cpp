/*
 * Builds paths as text, from the environment or from config.ini's own place, without touching the
 * disk.
 */
#include "ConfigPaths.h"

#include <cstdlib>

std::string UserStateFolder() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    return std::string(local ? local : ".") + "\\Zentrel\\";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is passed over in favour of the home folder.
    if (state && *state == '/')
        return std::string(state) + "/zentrel/";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/state/zentrel/";
#endif
}

std::string PathBesideConfig(const std::string& value, const std::string& configPath) {
    // An empty value passes as absolute so that it stays empty instead of turning into
    // config.ini's folder.
    const bool absolute = value.empty() || value.front() == '/' || value.front() == '\\' ||
                          (value.size() > 1 && value[1] == ':');
    if (absolute)
        return value;
    const auto sep = configPath.find_last_of("/\\");
    return (sep == std::string::npos ? std::string() : configPath.substr(0, sep + 1)) + value;
}
