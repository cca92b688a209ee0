#include "ConfigLoader.h"

#include "ConfigParser.h"

#include <cerrno>
#include <cstdio>
#include <memory>

std::string ConfigPathBeside(const std::string& executablePath) {
    const auto sep = executablePath.find_last_of("/\\");
    const std::string dir =
        sep == std::string::npos ? std::string() : executablePath.substr(0, sep + 1);
    return dir + "config.ini";
}

bool LoadConfig(const std::string& executablePath, AppConfig& config, GpiLineSet& lines,
                char (&error)[ERROR_TEXT_BYTES], const GpiBindObserver& gpiObserve) {
    return LoadConfigFile(ConfigPathBeside(executablePath), config, lines, error, nullptr,
                          gpiObserve);
}

bool LoadConfigFile(const std::string& path, AppConfig& config, GpiLineSet& lines,
                    char (&error)[ERROR_TEXT_BYTES], const ConfigLineObserver& observe,
                    const GpiBindObserver& gpiObserve) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"),
                                                         &std::fclose);
    if (!file) {
        std::snprintf(error, sizeof error, "Can't open config file '%s', error = %d", path.c_str(),
                      errno);
        return false;
    }
    bool ok;
    int readError = 0;
    {
        std::unique_ptr<IGpiManager> manager = CreateGpiManager();
        ok = ParseConfig(file.get(), manager.get(), config, lines, observe, gpiObserve);
        // Opening a folder succeeds on some systems and the first read fails
        // (EISDIR); a file that cannot be read is not a file with wrong data.
        if (std::ferror(file.get()))
            readError = errno != 0 ? errno : EIO;
    }
    if (readError != 0) {
        std::snprintf(error, sizeof error, "Can't open config file '%s', error = %d", path.c_str(),
                      readError);
        return false;
    }
    // The rest of the program works on six teams: keep the team count inside them.
    if (config.teamCount < 0)
        config.teamCount = 0;
    if (config.teamCount > TEAM_COUNT_MAX)
        config.teamCount = TEAM_COUNT_MAX;
    if (!ok) {
        std::snprintf(error, sizeof error, "Wrang data into config file '%s'", path.c_str());
        return false;
    }
    return true;
}
