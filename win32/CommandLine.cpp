#include "CommandLine.h"

#include "ConfigLoader.h"
#include "GpiPlatform.h"
#include "MirrorPlan.h"
#include "ZentrelVersion.h"

#include <array>
#include <cstdio>

namespace {
const char* const HELP =
    "Usage: zentrel [options] [file]\n"
    "Zentrel, the lap counter for relay and lap events.\n"
    "Without options it starts with config.ini beside the program.\n"
    "If it reports \"Wrang data into config file\", --check-config shows\n"
    "which lines of the file are wrong and why.\n"
    "\n"
    "Options:\n"
    "  -h, --help          Displays help on commandline options.\n"
    "  -v, --version       Displays version information.\n"
    "  --check-config      Read the config file as start-up does and report every line,\n"
    "                      the values the program would use and the GPI lines that can\n"
    "                      be opened here. Exit code 0 when the program would start\n"
    "                      with it.\n"
    "\n"
    "Arguments:\n"
    "  [file]              With --check-config: the file to check (default: config.ini\n"
    "                      beside the program).\n";
} // namespace

bool CheckConfigFile(const std::string& path, std::string* report) {
    std::string& out = *report;
    out += "Config file: " + path + "\n";
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    std::array<std::string, 6> names, failures;
    const auto observeLine = [&](const ConfigLine& line) {
        out += "  line " + std::to_string(line.number) + (line.continuation ? "+" : "") + ": ";
        if (line.comment)
            out += "comment";
        else if (line.key.empty())
            out += "ignored (no key of config.ini): \"" + line.text + "\"";
        else
            out += line.key + (line.counted ? "" : " (repeated: does not count)");
        if (!line.gpiError.empty())
            out += " - the line can't be opened here: " + line.gpiError;
        if (line.gpiSkipped)
            out += " - not used: the team's line is already open";
        out += "\n";
    };
    const auto observeGpi = [&](int team, const std::string& name, const std::string& why,
                                bool skipped) {
        if (!skipped && (names[team].empty() || why.empty())) {
            names[team] = name;
            failures[team] = why;
        }
    };
    GpiPlatformStartup();
    const bool loaded = LoadConfigFile(path, config, lines, error, observeLine, observeGpi);
    if (!loaded) {
        out += "\nThe program would not start: \"" + std::string(error) + "\"\n";
        lines = GpiLineSet();
        GpiPlatformShutdown();
        return false;
    }
    out += "Teams: " + std::to_string(config.teamCount) + ", laps: " +
           std::to_string(config.loopCount) + "\n";
    out += "Board: 208 x 104 pixels at (" + std::to_string(config.boardLeft) + ", " +
           std::to_string(config.boardTop) + ")\n";
    std::vector<MirrorPlan> mirrors;
    const bool mirrorsOk = PlanMirrors(config, &mirrors, error);
    for (const MirrorPlan& m : mirrors)
        out += "Mirror " + std::to_string(m.index + 1) + ": " + std::to_string(m.width) + " x " +
               std::to_string(m.height) + " pixels at (" + std::to_string(m.x) + ", " +
               std::to_string(m.y) + ")" + (m.width == 0 ? " (scale 0 or less: not shown)" : "") +
               "\n";
    if (mirrors.empty() && mirrorsOk)
        out += "No mirrors.\n";
    out += std::string("Font: \"") + config.fontFace.data() + "\"" + (config.bold ? ", bold" : "") +
           "\n";
    for (int i = 0; i < 6; ++i) {
        out += "Team " + std::to_string(i + 1) + ": key " + std::to_string(config.teamKeys[i]) +
               (config.teamKeys[i] == 0 ? " (none)" : "") + ", GPI line ";
        if (names[i].empty())
            out += "none";
        else
            out += "\"" + names[i] + "\" " +
                   (lines[i] ? std::string("(opens here)")
                             : "(cannot be opened here: " + failures[i] + ")");
        out += "\n";
    }
    lines = GpiLineSet();
    GpiPlatformShutdown();
    if (!mirrorsOk) {
        out += "\nThe program would not start: \"" + std::string(error) + "\"\n";
        return false;
    }
    out += "\nThe program would start with this file.\n";
    return true;
}

int RunCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath) {
    bool check = false;
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?") {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("zentrel %s\n", ZENTREL_VERSION);
            return 0;
        }
        if (argument == "--check-config")
            check = true;
        else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "zentrel: Unknown option '%s'.\n\n%s",
                         argument.substr(argument.find_first_not_of('-')).c_str(), HELP);
            return 2;
        } else
            files.push_back(argument);
    }
    if (!check || files.size() > 1) {
        std::fprintf(stderr, "zentrel: %s\n\n%s",
                     check ? "more than one file to check"
                           : ("unexpected argument \"" + files.front() +
                              "\" (to check a file: --check-config FILE)")
                                 .c_str(),
                     HELP);
        return 2;
    }
    std::string report;
    const bool fine =
        CheckConfigFile(files.empty() ? ConfigPathBeside(executablePath) : files.front(), &report);
    std::fputs(report.c_str(), stdout);
    return fine ? 0 : 1;
}
