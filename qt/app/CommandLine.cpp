#include "CommandLine.h"

#include "QtCheckFacts.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

bool WantsCommandLine(int argc, char**) {
    return argc > 1;
}

namespace {
// A command-line run needs no runtime folder; Qt's complaint about a missing
// one would only confuse whoever reads the output.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("QStandardPaths:"))
        return;
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + "\n"), stderr);
}

std::string ExecutablePath(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}
} // namespace

int RunCommandLine(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::unique_ptr<QGuiApplication> app;
    CommandLineHost host;
    host.executablePath = ExecutablePath(argv[0]);
    host.checkFacts = [&] {
        // Fonts are looked up for the check, but no window is ever shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QuietMessages);
        static int appArgc = 1;
        app = std::make_unique<QGuiApplication>(appArgc, argv);
        return QtCheckFacts();
    };
    return RunCommandLine(arguments, host, std::cout, std::cerr);
}
