#include "CommandLine.h"

#include "QtCheckFacts.h"
#include "ConfigLoader.h"
#include "JournalPath.h"
#include "RunJournal.h"
#include "ZentrelVersion.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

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

namespace {
// The lap log: exit code 1 when there is no journal or no such run.
int PrintLaps(const std::string& path, qlonglong number) {
    if (path.empty()) {
        std::fputs("zentrel: config.ini names no journal (journal=); give the journal's file\n",
                   stderr);
        return 1;
    }
    RunJournal journal;
    std::string why;
    if (!journal.OpenForReading(path, &why)) {
        std::fprintf(stderr, "zentrel: can't read the journal '%s': %s\n", path.c_str(), why.c_str());
        return 1;
    }
    const std::optional<int64_t> id = number > 0 ? std::optional<int64_t>(number) : journal.LastRunId();
    if (!id || !journal.Run(*id)) {
        std::fprintf(stderr, "zentrel: the journal '%s' has no %s\n", path.c_str(),
                     number > 0 ? ("run " + std::to_string(number)).c_str() : "run");
        return 1;
    }
    std::fputs(RunJournal::EventsAsCsv(journal.Events(*id)).c_str(), stdout);
    return 0;
}
} // namespace

int RunCommandLine(int argc, char** argv) {
    // Fonts are looked up for the check, but no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    // Words after one dash are names of their own ("-display" is not -d -i ...),
    // and help is ours alone: Qt's --help-all would promise toolkit options
    // that only a program with windows takes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help", "?"}, "Displays help on commandline options.");
    parser.addOption(help);
    parser.addVersionOption();
    const QCommandLineOption check(
        "check-config",
        "Read the config file as start-up does and report every line, the values the "
        "program would use and the GPI lines that can be opened here. Exit code 0 when the "
        "program would start with it, 1 when it would not, 3 when the file is fine but a "
        "Zentrel with it is running now.");
    parser.addOption(check);
    const QCommandLineOption laps(
        "laps",
        "Print the lap log of the last run in the journal as CSV (time, team, change, count, "
        "source): the journal given as file, or the one config.ini beside the program names.");
    parser.addOption(laps);
    const QCommandLineOption run("run", "With --laps: the run to print instead of the last.", "N");
    parser.addOption(run);
    parser.addPositionalArgument("file",
                                 "With --check-config: the file to check (default: "
                                 "config.ini beside the program). With --laps: the journal.",
                                 "[file]");
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fputs(qPrintable("zentrel: " + parser.errorText() + "\n\n" + parser.helpText()), stderr);
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("zentrel %s\n", ZENTREL_VERSION);
        return 0;
    }

    const QStringList files = parser.positionalArguments();
    const std::string besideConfig =
        ConfigPathBeside(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString());
    if (parser.isSet(laps) && !parser.isSet(check) && files.size() <= 1) {
        bool numbered = true;
        const qlonglong number = parser.value(run).toLongLong(&numbered);
        if (parser.isSet(run) && (!numbered || number <= 0)) {
            std::fprintf(stderr, "zentrel: --run needs a run number, not \"%s\"\n",
                         qPrintable(parser.value(run)));
            return 2;
        }
        const std::string journal = files.isEmpty() ? JournalPathOfConfig(besideConfig)
                                                    : files.front().toLocal8Bit().toStdString();
        return PrintLaps(journal, parser.isSet(run) ? number : 0);
    }
    if (!parser.isSet(check) || files.size() > 1 || parser.isSet(run)) {
        std::fputs(qPrintable("zentrel: " +
                              (parser.isSet(check) ? QString("more than one file to check")
                                                   : "unexpected argument \"" + files.join(" ") +
                                                         "\" (to check a file: --check-config FILE)") +
                              "\n\n" + parser.helpText()),
                   stderr);
        return 2;
    }
    const std::string path =
        files.isEmpty() ? besideConfig : files.front().toLocal8Bit().toStdString();
    return static_cast<int>(CheckConfig(path, std::cout, QtCheckFacts()));
}
