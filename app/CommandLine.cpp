/*
 * Answers a command-line run and turns its outcome into an exit code, with no window shown. Help
 * and version are handled first; whatever is left must be a check of at most one config file,
 * whose report goes to standard output. Usage errors go to standard error together with the help
 * text and return 2, a failed check returns 1, and everything else returns 0.
 */
#include "CommandLine.h"

#include "ConfigCheck.h"
#include "ConfigLoader.h"
#include "ZentrelVersion.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

// argv[0] is the program itself, so a plain start has argc 1 and any argument at all, even a
// mistyped one, counts.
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
} // namespace

int RunCommandLine(int argc, char** argv) {
    // Fonts are looked up for the check, but no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, so that messages raised during its construction are
    // filtered as well.
    qInstallMessageHandler(QuietMessages);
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
    // parse() only records what it found, whereas process() would print and exit by itself; the
    // streams and exit codes below stay under this function's control.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fputs(qPrintable("zentrel: " + parser.errorText() + "\n\n" + parser.helpText()), stderr);
        return 2;
    }
    if (parser.isSet("help") || parser.isSet("help-all")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("zentrel %s\n", ZENTREL_VERSION);
        return 0;
    }

    const QStringList files = parser.positionalArguments();
    // "--check-config a.ini b.ini" stops here for its two files, and a bare "a.ini" because no
    // check was asked for.
    if (!parser.isSet(check) || files.size() > 1) {
        std::fputs(qPrintable("zentrel: " +
                              (parser.isSet(check) ? QString("more than one file to check")
                                                   : "unexpected argument \"" + files.join(" ") +
                                                         "\" (to check a file: --check-config FILE)") +
                              "\n\n" + parser.helpText()),
                   stderr);
        return 2;
    }
    // With no file named, the path starts from the executable's location, not from the current
    // directory.
    const std::string path =
        files.isEmpty()
            ? ConfigPathBeside(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString())
            : files.front().toLocal8Bit().toStdString();
    return CheckConfig(path, std::cout) ? 0 : 1;
}
