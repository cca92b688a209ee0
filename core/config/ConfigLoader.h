#pragma once

#include "AppConfig.h"
#include "ConfigParser.h"
#include "GpiLineSet.h"

#include <cstddef>
#include <string>

constexpr std::size_t ERROR_TEXT_BYTES = 1024;

// The path of config.ini beside the given executable.
std::string ConfigPathBeside(const std::string& executablePath);

// Opens and parses config.ini beside the executable, binding GPI lines through a
// manager of its own (CreateGpiManager) that lives only while the file is parsed.
// On false, `error` holds a one-line text, cut to fit ERROR_TEXT_BYTES.
bool LoadConfig(const std::string& executablePath, AppConfig& config, GpiLineSet& lines,
                char (&error)[ERROR_TEXT_BYTES], const GpiBindObserver& gpiObserve = nullptr);

// The same for the file at `path`; `observe`, when given, sees every line.
bool LoadConfigFile(const std::string& path, AppConfig& config, GpiLineSet& lines,
                    char (&error)[ERROR_TEXT_BYTES], const ConfigLineObserver& observe = nullptr,
                    const GpiBindObserver& gpiObserve = nullptr);
