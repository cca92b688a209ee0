/*
 * Turns the journal setting into a path, either from a value already at hand or by parsing the
 * config file for it first.
 */
#include "JournalPath.h"

#include "ConfigParser.h"
#include "ConfigPaths.h"
#include "RunJournal.h"

#include <cstdio>
#include <memory>

std::string JournalPathFor(const std::string& value, const std::string& configPath) {
    if (value.empty())
        return std::string();
    if (value == "default")
        return RunJournal::DefaultPath();
    return PathBesideConfig(value, configPath);
}

std::string JournalPathOfConfig(const std::string& configPath) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(configPath.c_str(), "r"),
                                                         &std::fclose);
    // A file that can't be opened gives the same empty result as one that names no journal.
    if (!file)
        return std::string();
    AppConfig config;
    GpiLineSet lines;
    ParseConfigLines(file.get(), nullptr, config, lines);
    return JournalPathFor(config.journal.data(), configPath);
}
