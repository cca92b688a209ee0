/*
 * Gives the command-line modes what they need from Windows: the arguments, the program's path, and
 * the facts a config check asks for. RunCommandLine packs these into a host, passes it to the
 * core's overload and returns that overload's exit code. The facts are callbacks, so each lookup
 * happens only when it is called for.
 */
#include "CommandLine.h"

#include "ClearOfBoards.h"
#include "GpiPlatform.h"
#include "InstanceLock.h"
#include "win32/LockFolder.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

namespace {
// The first call returns the size with its terminator: "abc" gives 4, so the string gets 3
// characters and the second call's terminator lands on the string's own. Text that can't be
// converted gives "".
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
    // Starts at 1 because entry 0 is the program's name.
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    if (wide)
        LocalFree(wide);
    return arguments;
}

std::string ProgramPath() {
    char path[MAX_PATH * 4] = "";
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer returns the full buffer size; it gives "" rather than a
    // cut-off path.
    return std::string(path, n < sizeof path ? n : 0);
}

std::string WindowsKeyName(int32_t code) {
    if (code <= 0 || code > 0xFE)
        return std::string();
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(code), MAPVK_VK_TO_VSC);
    if (scan == 0)
        return std::string();
    // The navigation keys and the keypad's divide sit on the extended scan codes.
    const bool extended = (code >= VK_PRIOR && code <= VK_DELETE) || code == VK_DIVIDE ||
                          code == VK_NUMLOCK || code == VK_LWIN || code == VK_RWIN;
    char name[64] = "";
    // The scan code goes in bits 16 to 23 and the extended flag in bit 24. The left arrow, scan
    // code 0x4B, becomes 0x14B0000; without the flag Windows would name the keypad's 4 instead.
    const int n = GetKeyNameTextA(static_cast<LONG>(scan << 16 | (extended ? 1 << 24 : 0)), name,
                                  sizeof name);
    return std::string(name, n > 0 ? n : 0);
}

CheckFacts Win32CheckFacts() {
    CheckFacts facts;
    facts.runningHolder = [](const std::string& path) {
        return InstanceLock::Holder(InstanceLockFolder(), path);
    };
    facts.screens = [] { return DisplayScreens(false); };
    facts.keyName = WindowsKeyName;
    facts.fontUsed = [](const std::string& face, int32_t height, bool bold) {
        HDC dc = GetDC(nullptr);
        HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                                 CLEARTYPE_QUALITY, VARIABLE_PITCH, face.c_str());
        HGDIOBJ old = SelectObject(dc, font);
        // GDI substitutes a near match for a missing face, so the name is read back from the
        // device context. A cell height of 20 with 4 of internal leading is reported as 16 px.
        char used[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof used, used);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
        return std::string(used) + " " +
               std::to_string(metrics.tmHeight - metrics.tmInternalLeading) + " px";
    };
    return facts;
}

int RunCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath) {
    CommandLineHost host;
    host.executablePath = executablePath;
    host.checkFacts = [] {
        // The COM component's lines open only in an apartment; the process
        // ends soon after the check.
        GpiPlatformStartup();
        return Win32CheckFacts();
    };
    // The lap log is CSV with CR LF line ends of its own: written as it is,
    // not with a second CR before each LF.
    if (std::find(arguments.begin(), arguments.end(), "--laps") != arguments.end()) {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
    }
    // The four-argument overload is the core's, so this is not a recursion.
    const int code = RunCommandLine(arguments, host, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return code;
}
