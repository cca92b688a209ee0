/*
 * Runs the program's command-line modes and turns their outcome into an exit code. RunCommandLine
 * first reads all arguments into flags, a run number and a list of files, then rejects
 * combinations that make no sense, and only then starts the one mode asked for. The modes write
 * their results to `out` and their messages to `err`, so CSV sent to a file stays free of remarks.
 * Bad usage gives 2, a mode that can't do its work gives 1, and the config check brings its own
 * verdict.
 */
#include "CommandLineModes.h"

#include "ConfigLoader.h"
#include "JournalPath.h"
#include "RunJournal.h"
#include "RunResults.h"
#include "StationLinks.h"
#include "Stations.h"

#include <cstdlib>
#include <optional>

namespace {

// Printed on `out` for --help and on `err` after each usage error. A new option needs its text
// here and its branch in RunCommandLine.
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
    "  --laps              Print the lap log of the last run in the journal as CSV\n"
    "                      (time, team, change, count, source): the journal given as\n"
    "                      file, or the one config.ini beside the program names.\n"
    "  --results           Print the results of the last run in the journal as CSV\n"
    "                      (place, team, laps done, last, best and average lap and\n"
    "                      total time in seconds), finished teams by place first.\n"
    "  --stations          Print each lap station's link (station1= .. station16=)\n"
    "                      and its QR code for a marshal's phone to scan; the\n"
    "                      address phones reach this PC by may follow.\n"
    "  --run <N>           With --laps or --results: the run to print instead of the\n"
    "                      last.\n"
    "\n"
    "Arguments:\n"
    "  [file]              With --check-config: the file to check (default: config.ini\n"
    "                      beside the program). With --laps or --results: the journal.\n";

// The lap log: exit code 1 when there is no journal or no such run.
// False (said on `err`) when there is no journal to read.
bool JournalNamed(const std::string& path, std::ostream& err) {
    if (path.empty())
        err << "zentrel: config.ini names no journal (journal=); give the journal's file\n";
    return !path.empty();
}

std::string NoRun(const std::string& path, int64_t number) {
    // Number 0 stands for the last run, so the message is "has no run 7" for a given number and
    // "has no run" otherwise.
    return "zentrel: the journal '" + path + "' has no " +
           (number > 0 ? "run " + std::to_string(number) : std::string("run")) + "\n";
}

int PrintLaps(const std::string& path, int64_t number, std::ostream& out, std::ostream& err) {
    if (!JournalNamed(path, err))
        return 1;
    LapLogReader log;
    std::string why;
    // Only Opened goes on to the reading below; the other two outcomes have said why and end with
    // 1.
    switch (log.Open(path, number, &why)) {
    case LapLogReader::CantRead:
        err << "zentrel: can't read the journal '" << path << "': " << why << "\n";
        return 1;
    case LapLogReader::NoRun:
        err << NoRun(path, number);
        return 1;
    case LapLogReader::Opened:
        break;
    }
    // Piece by piece: a long run is never in memory whole.
    std::string piece;
    while (log.Next(&piece))
        out << piece;
    // Output may sit in a buffer, so a full disk can show up only at the flush. Testing the stream
    // before it could report success for a log that was cut short.
    out.flush();
    if (!out) {
        err << "zentrel: the lap log could not be written out\n";
        return 1;
    }
    // Comes after the laps and on `err`. It is a remark on the run, so the exit code stays 0.
    const std::string note = RunJournal::FailedRunNote(log.RunInfo());
    if (!note.empty())
        err << "zentrel: " << note << "\n";
    return 0;
}

// The results of a run: exit code 1 when there is no journal or no such run.
int PrintResults(const std::string& path, int64_t number, std::ostream& out, std::ostream& err) {
    if (!JournalNamed(path, err))
        return 1;
    RunJournal journal;
    std::string why;
    if (!journal.OpenForReading(path, &why)) {
        err << "zentrel: can't read the journal '" << path << "': " << why << "\n";
        return 1;
    }
    // A given number is used as it is; otherwise the journal names its last run, which may not
    // exist. Both ways of finding nothing end in the one message below.
    const std::optional<int64_t> id =
        number > 0 ? std::optional<int64_t>(number) : journal.LastRunId();
    const std::optional<JournalRun> run = id ? journal.Run(*id) : std::nullopt;
    if (!run) {
        err << NoRun(path, number);
        return 1;
    }
    RunResults results;
    // The results are worked out from the run's events each time, not read ready-made from the
    // journal.
    results.Replay(*run, journal.Events(run->id));
    out << results.AsCsv();
    out.flush();
    if (!out) {
        err << "zentrel: the results could not be written out\n";
        return 1;
    }
    const std::string note = RunJournal::FailedRunNote(*run);
    if (!note.empty())
        err << "zentrel: " << note << "\n";
    return 0;
}

// Returns the exit code itself, so that callers can write "return Usage(...)" and stop there.
int Usage(const std::string& why, std::ostream& err) {
    err << "zentrel: " << why << "\n\n" << HELP;
    return 2;
}

// The lap stations' links and their QR codes, secrets and all: what the
// operator hands to the marshals.
int PrintStations(const std::string& configPath, const std::string& host, std::ostream& out,
                  std::ostream& err) {
    AppConfig config;
    // LoadConfigFile fills this along with the config; the stations make no use of it.
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    if (!LoadConfigFile(configPath, config, lines, error)) {
        err << "zentrel: " << error << " (zentrel --check-config says why)\n";
        return 1;
    }
    std::vector<std::string> refused;
    const std::vector<Station> stations = StationsOf(config, &refused);
    // A refused station does not end the mode: the others are still printed, and only a config
    // with none left gives exit code 1.
    for (const std::string& why : refused)
        err << "zentrel: refused: " << why << "\n";
    if (stations.empty()) {
        err << "zentrel: no lap station in " << configPath
            << " (station1=<name>:<secret>:<teams>)\n";
        return 1;
    }
    std::string note;
    // The note has two meanings. With an empty base it is the reason for the failure; with a base
    // it is a remark, and the links are still printed.
    const std::string base = StationLinksBase(config.httpListen.data(), host, &note);
    if (base.empty()) {
        err << "zentrel: " << note << "\n";
        return 1;
    }
    if (!note.empty())
        err << "zentrel: " << note << "\n";
    for (const Station& station : stations) {
        const std::string link = StationLink(base, station.secret);
        out << "Station " << station.name << " (station" << station.number << "=, "
            << station.TeamsText() << "):\n"
            << link << "\n";
        const std::string code = QrForTerminal(QrModules(link));
        // Without a QR code the link above still stands, so the station can be set up by typing
        // it.
        out << (code.empty() ? std::string("(this build has no QR codes)\n") : code) << "\n";
    }
    out.flush();
    return 0;
}

} // namespace

const char* CommandLineHelp() {
    return HELP;
}

int RunCommandLine(const std::vector<std::string>& arguments, const CommandLineHost& host,
                   std::ostream& out, std::ostream& err) {
    bool check = false, laps = false, results = false, help = false, version = false,
         stations = false;
    // Kept as text until the mode is known, and optional so that "--run=" with nothing after it
    // differs from no --run at all.
    std::optional<std::string> run;
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument counts as a file too. "/?" has no dash and so enters this branch, but
        // unless "--" came before it, it goes on to the options below as a request for help.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            // "-" alone and anything after "--" is an argument, not an option.
            if (argument != "/?" || optionsEnd) {
                files.push_back(argument);
                continue;
            }
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        const size_t equals = argument.find('=');
        // Without '=' the length is npos and the name is the whole argument; "--run=3" gives
        // "--run".
        const std::string name = argument.substr(0, equals);
        if (name == "-h" || name == "--help" || name == "-?" || name == "/?")
            help = true;
        else if (name == "-v" || name == "--version")
            version = true;
        else if (name == "--check-config")
            check = true;
        else if (name == "--laps")
            laps = true;
        else if (name == "--results")
            results = true;
        else if (name == "--stations")
            stations = true;
        else if (name == "--run") {
            // Takes "--run=3" as well as "--run 3". In the second form the next argument is used
            // up whatever it looks like, so "--run --laps" takes "--laps" as the number. When
            // --run is repeated, the last one counts.
            if (equals != std::string::npos)
                run = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                run = arguments[++i];
            else
                return Usage("Missing value after '--run'.", err);
            // Skips the check after the branches, which refuses a value on the other options.
            continue;
        } else {
            // The message leaves out the leading dashes, "--foo" becoming 'foo'; an argument of
            // dashes alone is shown as it is.
            const size_t start = argument.find_first_not_of('-');
            return Usage("Unknown option '" +
                             (start == std::string::npos ? argument : argument.substr(start)) +
                             "'.",
                         err);
        }
        if (equals != std::string::npos)
            return Usage("Unexpected value after '" + name + "'.", err);
    }
    // Help and version win over the combination checks below, so "--help --laps --results" prints
    // the help and gives 0. An unknown option has already been refused in the loop.
    if (help) {
        out << HELP;
        return 0;
    }
    if (version) {
        out << "zentrel " << ZENTREL_VERSION << "\n";
        return 0;
    }
    // Each flag adds 0 or 1, so naming the same mode twice is accepted and naming two modes is
    // not.
    if (int(check) + int(laps) + int(results) + int(stations) > 1)
        return Usage("--check-config, --laps, --results and --stations go one at a time", err);
    if (files.size() > 1)
        return Usage(check ? "more than one file to check" : "more than one journal", err);
    if (run && !laps && !results)
        return Usage("--run goes with --laps or --results", err);
    const std::string besideConfig = ConfigPathBeside(host.executablePath);
    // In this mode the argument is the address for the links, not a file; the config is the one
    // beside the program.
    if (stations)
        return PrintStations(besideConfig, files.empty() ? std::string() : files.front(), out, err);
    if (laps || results) {
        // 0 asks for the last run. A typed 0 is refused below, so it can't be taken for that.
        int64_t number = 0;
        if (run) {
            char* end = nullptr;
            const long long value = std::strtoll(run->c_str(), &end, 10);
            // strtoll stops at the first character that doesn't fit: "12" ends at the closing zero
            // and passes, "12x" stops at the 'x' and is refused.
            if (run->empty() || *end != '\0' || value <= 0)
                return Usage("--run needs a run number, not \"" + *run + "\"", err);
            number = value;
        }
        const std::string journal =
            files.empty() ? JournalPathOfConfig(besideConfig) : files.front();
        return laps ? PrintLaps(journal, number, out, err)
                    : PrintResults(journal, number, out, err);
    }
    // From here on the only mode left is the check. An empty argument list ends here as a usage
    // error, so a caller that wants to start the windows has to test for it first.
    if (!check && files.empty())
        return Usage("no option given (--check-config, --laps, --results, --help or --version)",
                     err);
    if (!check)
        return Usage("unexpected argument \"" + files.front() +
                         "\" (to check a file: --check-config FILE)",
                     err);
    // Asked for only now, when the arguments are known to be good, because getting the facts may
    // start a toolkit. Without the function the check gets empty facts, which it reads as "not
    // known here".
    const CheckFacts facts = host.checkFacts ? host.checkFacts() : CheckFacts();
    const CheckVerdict verdict =
        CheckConfig(files.empty() ? besideConfig : files.front(), out, facts);
    out.flush();
    // The enum's values are the exit codes, so renumbering them would change what scripts see.
    return static_cast<int>(verdict);
}
