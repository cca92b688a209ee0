#include "JournalPath.h"

#include "ConfigParser.h"
#include "RunJournal.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

std::string UserStateFolder() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    return std::string(local ? local : ".") + "\\Zentrel\\";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::string(state) + "/zentrel/";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/state/zentrel/";
#endif
}

std::string JournalPathFor(const std::string& value, const std::string& configPath) {
    if (value.empty())
        return std::string();
    if (value == "default")
        return RunJournal::DefaultPath();
    return PathBesideConfig(value, configPath);
}

std::string PathBesideConfig(const std::string& value, const std::string& configPath) {
    const bool absolute = value.empty() || value.front() == '/' || value.front() == '\\' ||
                          (value.size() > 1 && value[1] == ':');
    if (absolute)
        return value;
    const auto sep = configPath.find_last_of("/\\");
    return (sep == std::string::npos ? std::string() : configPath.substr(0, sep + 1)) + value;
}

std::string JournalPathOfConfig(const std::string& configPath) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(configPath.c_str(), "r"),
                                                         &std::fclose);
    if (!file)
        return std::string();
    AppConfig config;
    GpiLineSet lines;
    ParseConfigLines(file.get(), nullptr, config, lines);
    return JournalPathFor(config.journal.data(), configPath);
}
