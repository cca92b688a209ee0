#include "CommandLine.h"

#include "ConfigLoader.h"
#include "GpiPlatform.h"
#include "InstanceLock.h"
#include "ZentrelVersion.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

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
    "                      with it, 1 when it would not, 3 when the file is fine but\n"
    "                      a Zentrel with it is running now.\n"
    "\n"
    "Arguments:\n"
    "  [file]              With --check-config: the file to check (default: config.ini\n"
    "                      beside the program).\n";
} // namespace

namespace {
std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace

std::vector<std::string> ProgramArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    if (wide)
        LocalFree(wide);
    return arguments;
}

std::string ProgramPath() {
    char path[MAX_PATH * 4] = "";
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

CheckFacts Win32CheckFacts() {
    CheckFacts facts;
    facts.runningHolder = [](const std::string& path) {
        return static_cast<int64_t>(InstanceLock::Holder(path));
    };
    facts.screenSize = [](int* width, int* height) {
        *width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        *height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        return *width > 0 && *height > 0;
    };
    facts.keyName = [](int32_t code) {
        if (code <= 0 || code > 0xFE)
            return std::string();
        const UINT scan = MapVirtualKeyA(static_cast<UINT>(code), MAPVK_VK_TO_VSC);
        if (scan == 0)
            return std::string();
        // The navigation keys and the keypad's divide sit on the extended scan codes.
        const bool extended = (code >= VK_PRIOR && code <= VK_DELETE) || code == VK_DIVIDE ||
                              code == VK_NUMLOCK || code == VK_LWIN || code == VK_RWIN;
        char name[64] = "";
        const int n = GetKeyNameTextA(static_cast<LONG>(scan << 16 | (extended ? 1 << 24 : 0)),
                                      name, sizeof name);
        return std::string(name, n > 0 ? n : 0);
    };
    facts.fontUsed = [](const std::string& face, int32_t height, bool bold) {
        HDC dc = GetDC(nullptr);
        HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                                 CLEARTYPE_QUALITY, VARIABLE_PITCH, face.c_str());
        HGDIOBJ old = SelectObject(dc, font);
        char used[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof used, used);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
        return std::string(used) + " " + std::to_string(metrics.tmHeight - metrics.tmInternalLeading) +
               " px";
    };
    return facts;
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
            const size_t name = argument.find_first_not_of('-');
            std::fprintf(stderr, "zentrel: Unknown option '%s'.\n\n%s",
                         name == std::string::npos ? argument.c_str() : argument.c_str() + name, HELP);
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
    // The COM component's lines open only in an apartment.
    GpiPlatformStartup();
    const CheckVerdict verdict = CheckConfig(files.empty() ? ConfigPathBeside(executablePath) : files.front(),
                                  std::cout, Win32CheckFacts());
    std::cout.flush();
    GpiPlatformShutdown();
    return static_cast<int>(verdict);
}
