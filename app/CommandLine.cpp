#include "CommandLine.h"

#include "ConfigCheck.h"
#include "ConfigLoader.h"
#include "ZentrelVersion.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

bool WantsCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* option :
             {"--check-config", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

int RunCommandLine(int argc, char** argv) {
    // Fonts are looked up for the check, but no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("zentrel");
    QGuiApplication::setApplicationVersion(ZENTREL_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Zentrel, the lap counter for relay and lap events.\n"
        "Without options it starts with config.ini beside the program.\n"
        "If it reports \"Wrang data into config file\", --check-config shows\n"
        "which lines of the file are wrong and why.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption check(
        "check-config",
        "Read the config file as start-up does and report every line, the values the "
        "program would use and the GPI lines that can be opened here. Exit code 0 when the "
        "program would start with it.");
    parser.addOption(check);
    parser.addPositionalArgument("file",
                                 "With --check-config: the file to check (default: "
                                 "config.ini beside the program).",
                                 "[file]");
    parser.process(app); // --help and --version end here

    const QStringList files = parser.positionalArguments();
    if (!parser.isSet(check) || files.size() > 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    const std::string path =
        files.isEmpty()
            ? ConfigPathBeside(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString())
            : files.front().toLocal8Bit().toStdString();
    return CheckConfig(path, std::cout) ? 0 : 1;
}
