/*
 * Reports in plain text what a start with a given config file would do, and returns a verdict. The
 * file is read by the program's own loader, which hands each line to a callback; that prints the
 * line with its fate and collects what the GPI lines came to for the team list at the end. The
 * settings are then written section by section, trying out the web address, the broker, the
 * journal and the cue files on the way. A refused extra is only reported, while a file that
 * doesn't load, or a mirror that is too large, decides the verdict. What depends on the desktop or
 * on a running instance comes through optional callbacks in the facts.
 */
#include "ConfigCheck.h"

#include "Broker.h"
#include "MinLaps.h"
#include "MqttLink.h"
#include "Stations.h"

#include "BoardLayout.h"
#include "BoardWebView.h"
#include "ConfigLoader.h"
#include "ConfigVerdicts.h"
#include "ConfigParser.h"
#include "CueNotifier.h"
#include "FinishCues.h"
#include "JournalPath.h"
#include "MirrorPlan.h"
#include "RunJournal.h"
#include "SoundPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

// Whether the journal at `path` can be used, without making or changing it.
std::string JournalVerdict(const std::string& path) {
    namespace fs = std::filesystem;
    // Passing an error code keeps the filesystem calls below from throwing. Its value is not
    // looked at: a path that can't be examined counts as one that doesn't exist.
    std::error_code ec;
    fs::path file(path);
    // The two problem checks come before the file is touched, so a path they refuse is never
    // opened here.
    const std::string problem = RunJournal::PathProblem(path);
    if (!problem.empty())
        return "can't be used: " + problem;
    const std::string inUse = RunJournal::InUseProblem(path);
    if (!inUse.empty())
        return "can't be used: " + inUse;
    if (fs::exists(file, ec)) {
        RunJournal journal;
        std::string why;
        // An empty file has nothing to read and goes straight to the write test. When the size
        // can't be had, file_size returns the largest value instead, so the file is opened and the
        // reason comes from there.
        if (fs::file_size(file, ec) > 0 && !journal.OpenForReading(path, &why))
            return "can't be used: " + why + "; it is left as it is";
        return access(path.c_str(), W_OK) == 0 ? "a journal, can be written"
                                               : "can't be used: the file can't be written";
    }
    fs::path folder = file.parent_path();
    // Climbs to the nearest folder that exists, since the missing ones below it would have to be
    // made there. With only /data present, /data/a/b/run.journal ends at /data. The root is its
    // own parent, which the last condition stops at; a relative path can run out to an empty one,
    // meaning the current folder.
    while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.parent_path())
        folder = folder.parent_path();
    if (folder.empty())
        folder = ".";
    return access(folder.string().c_str(), W_OK) == 0
               ? "will be made at the first start"
               : "can't be used: " + folder.string() + " can't be written";
}

// Carriage returns not followed by a line feed.
long LoneCarriageReturns(const std::string& path) {
    // Binary mode keeps the C library from translating line ends, which are what is being counted.
    // The pointer closes the file on both ways out.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    // A file that can't be opened counts as having none; the load that follows in CheckConfig
    // gives the reason.
    if (!file)
        return 0;
    long lone = 0;
    int previous = 0, c;
    while ((c = std::fgetc(file.get())) != EOF) {
        // Each CR is judged when the next byte is known. In "a CR CR b CR LF" the first CR is
        // followed by a CR and the second by b, so both count; the third is followed by LF and
        // doesn't.
        lone += previous == '\r' && c != '\n' ? 1 : 0;
        previous = c;
    }
    // A CR that is the file's last byte has no next byte to be judged by, so it is added here.
    return lone + (previous == '\r' ? 1 : 0);
}

// The last lap and the finish: what the program would do, and each value it
// would refuse, with why.
void WriteCues(const AppConfig& config, const std::string& path, std::ostream& out) {
    std::vector<std::string> problems;
    // CuesOf makes the cues from the settings, then ReadyCues gets them by pointer and may change
    // them. Nothing is printed until both have run, so the text shows the final values. Both add
    // to the same list of problems, which is printed last.
    FinishCues cues = CuesOf(config, path, &problems);
    SoundPlayer sounds; // the files are read as at start; nothing is played
    CueNotifier notifier;
    std::vector<std::string> warnings;
    ReadyCues(config, &cues, &sounds, &notifier, &problems, &warnings);
    out << "Bell lap: ";
    if (cues.lastLap == 0)
        out << "off (no lastlap= line): a team's last laps look like any other";
    else
        out << "from " << cues.lastLap << (cues.lastLap == 1 ? " lap" : " laps") << " to go, in "
            << ColourText(cues.lastLapColour)
            << (cues.flash ? ", flashing with the team's own colour" : "");
    out << "\nFinish: "
        << (cues.places ? "a finished team shows its place, in " + ColourText(cues.finishColour)
                        : std::string("a finished team shows 0 (finish=zero)"))
        << "\n";
    out << "Sound at the last lap: "
        << (cues.lastLapSound.empty() ? std::string("none") : cues.lastLapSound) << "\n";
    out << "Sound at the finish: "
        << (cues.finishSound.empty() ? std::string("none") : cues.finishSound) << "\n";
    out << "Notices to other equipment: "
        << (cues.notify.empty()
                ? std::string("none")
                : cues.notify + " (\"lastlap <team>\" at " + std::to_string(cues.CueLap()) +
                      " to go, \"finish <team> <place>\")")
        << "\n";
    for (const std::string& problem : problems)
        out << "  refused: " << problem << "\n";
    for (const std::string& warning : warnings)
        out << "  warning: " << warning << "\n";
}

} // namespace

// The broker: where, as whom and in which role; and whether it can be reached
// from here now (a connection of the check's own, which says nothing there).
static void WriteBroker(const AppConfig& config, const std::string& path, std::ostream& out) {
    // The result and the problem list are read together: no broker and no problem means it isn't
    // configured, no broker with a problem means it was refused, and a broker with problems is
    // used, its problems following as notes at the end.
    std::vector<std::string> problems;
    const std::optional<BrokerSettings> broker =
        BrokerOf(config, path, MqttLink::TlsBuilt(), &problems);
    if (!broker && problems.empty()) {
        out << "Broker: off (no mqtt= line)\n";
        return;
    }
    if (!broker) {
        out << "Broker: refused (" << problems.front() << ")\n";
        return;
    }
    out << "Broker: " << broker->Url() << ", topics " << broker->topic << "/..., this PC as "
        << broker->name << ", "
        << (broker->follow ? "following the owner (follow=1): it takes over by hand"
                           : "the event's owner")
        << (broker->laps ? "; laps sent to " + broker->Topic("laps") + " count (mqtt_laps=1)"
                         : std::string());
    if (!broker->user.empty())
        out << "; user " << broker->user
            << (broker->password.empty() ? std::string(", no password")
                                         : ", the password from " + config.mqttPasswordFile);
    if (broker->tls)
        out << "; TLS, "
            << (broker->caFile.empty() ? std::string("the system's CAs") : "CA " + broker->caFile);
    // An MQTT broker drops the older of two connections that share a client id. The prefix keeps
    // the check's id different from the plain name, so it can't push out a client connected under
    // that name.
    MqttLink link(nullptr);
    MqttLink::Options options;
    options.broker = *broker;
    options.clientId = "zentrel-check-" + broker->name;
    std::string why;
    if (!link.Start(options, &why)) {
        out << " (can't be used: " << why << ")\n";
    } else {
        // At most a few seconds: a broker that is away is said, not waited for.
        MqttLink::Status status = link.CurrentStatus();
        // Sixty waits of 50 ms make the 3 seconds named below. The loop ends early once the state
        // is no longer Connecting; a state still Connecting after the last wait falls to the final
        // branch.
        for (int i = 0; i < 60 && status.state == MqttLink::State::Connecting; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = link.CurrentStatus();
        }
        if (status.state == MqttLink::State::Connected)
            out << " (reached from here)\n";
        else if (status.state == MqttLink::State::Away)
            out << " (can't be reached from here now: " << status.why
                << "; the program counts without it and publishes once it is there)\n";
        else
            out << " (no answer within 3 s; the program counts without it meanwhile)\n";
        link.Stop(std::nullopt, 0);
    }
    for (const std::string& problem : problems)
        out << "  note: " << problem << "\n";
}

// The callbacks in `facts` may be empty, so each is tested before its call. A failed load returns
// at once, since the settings can't be relied on; a failed mirror plan is held back until the end
// so that the rest is still reported. `lines` keeps its GPI lines until the function returns, and
// the team list reads them.
CheckVerdict CheckConfig(const std::string& path, std::ostream& out, const CheckFacts& facts) {
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    int recognised = 0;
    std::array<std::string, TEAM_COUNT_MAX> gpiNames, gpiErrors;
    out << "Checking " << path << "\n\n";
    // Said before the line list, because it explains why text that is plainly in the file is
    // missing from the lines below.
    if (const long lone = LoneCarriageReturns(path); lone > 0)
        out << "The file has " << lone
            << " line ends of CR alone (an old Mac format): everything after the first CR of a "
               "line is ignored. Save it with LF or CR LF line ends.\n\n";
    // A running Zentrel with this file holds its ports: say so where a port is
    // found in use, rather than call the line unusable.
    const int64_t holder = facts.runningHolder ? facts.runningHolder(path) : 0;
    // Empty when no process holds the file, so `reason` then returns its text unchanged. Otherwise
    // the holder is added to texts containing " is in use": the match is on the wording, so a
    // message phrased differently would lose the note.
    const std::string heldBy =
        holder ? " (held by the running Zentrel, process " + std::to_string(holder) + ")" : "";
    const auto reason = [&](const std::string& why) {
        return why.find(" is in use") != std::string::npos ? why + heldBy : why;
    };
    // The callback writes while the file is being read, so the line list appears even when the
    // load fails in the end. It also fills `recognised`, `gpiNames` and `gpiErrors`, which are
    // used after the load.
    const bool loaded = LoadConfigFile(path, config, lines, error, [&](const ConfigLine& line) {
        std::string verdict;
        if (line.comment)
            verdict = "comment";
        else if (!line.key.empty()) {
            verdict = "recognised as " + line.key;
            if (line.counted)
                ++recognised;
            else
                verdict += " (does not count toward the " + std::to_string(CONFIG_MIN_LINES) + ")";
            // rfind from position 0 tests for the prefix only. The digit after it gives the team's
            // index, gpi1 being 0 and gpi6 being 5, so a new key starting with "gpi" but without
            // such a digit would index outside the arrays.
            if (line.key.rfind("gpi", 0) == 0) {
                // The team's line is the first one that opens; until one does,
                // the last one tried and why it failed.
                const int team = line.key[3] - '1';
                if (line.gpiSkipped) {
                    verdict += " (not used: the team's line is already open)";
                } else {
                    gpiNames[team] = std::string(line.text.substr(line.key.size()));
                    gpiErrors[team] = reason(line.gpiError);
                    verdict += line.gpiError.empty()
                                   ? " (opens here)"
                                   : " (can't be opened here: " + gpiErrors[team] + ")";
                }
            }
            if (const std::string note = KeyLetterNote(line); !note.empty())
                verdict += " (" + note + ")";
        } else
            verdict = WhyIgnored(line);
        if (line.continuation)
            verdict += " (this part continues a line longer than 1023 bytes)";
        char number[32];
        std::snprintf(number, sizeof number, "%5d  ", line.number);
        // A byte order mark can only stand at the very start of the file, hence the first line and
        // not a continuation. Its three bytes are invisible when printed, so they are replaced by
        // a visible marker.
        const bool bom =
            line.number == 1 && !line.continuation && line.text.rfind("\xEF\xBB\xBF", 0) == 0;
        out << number
            << PrintableLine(HideSecret(bom ? "<BOM>" + std::string(line.text.substr(3))
                                            : std::string(line.text)))
            << "\n       -> " << verdict << "\n";
    });
    out << "\n" << recognised << " recognised lines, " << CONFIG_MIN_LINES << " needed.\n";
    if (!loaded) {
        out << "\nThe program would not start: \"" << error << "\"";
        // The loader's message may end in a system error number, which is turned into words:
        // "error = 13" is read from 8 characters on, giving 13, "Permission denied" on Linux. A
        // message without that text is printed as it is.
        const char* number = std::strstr(error, "error = ");
        if (number)
            out << " (" << std::strerror(std::atoi(number + 8)) << ")";
        out << "\n";
        return CheckVerdict::DoesNotStart;
    }

    out << "\nTeams: " << config.teamCount << ", laps: " << config.loopCount << "\n";
    const std::vector<PixelRect> screens =
        facts.screens ? facts.screens() : std::vector<PixelRect>();
    const auto onScreen = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
        return OffScreenNote(x, y, w, h, screens);
    };
    out << "Board: 208 x 104 pixels at (" << config.boardLeft << ", " << config.boardTop << ")"
        << onScreen(config.boardLeft, config.boardTop, 208, 104) << "\n";
    std::vector<MirrorPlan> mirrors;
    // `error` now holds the mirror's problem and is printed only at the end, so nothing in between
    // may write to it.
    const bool mirrorsOk = PlanMirrors(config, &mirrors, error);
    for (const MirrorPlan& m : mirrors)
        out << "Mirror " << m.index + 1 << ": " << m.width << " x " << m.height << " pixels at ("
            << m.x << ", " << m.y << ")" << (m.width == 0 ? " (scale 0 or less: not shown)" : "")
            << (m.width == 0 ? std::string() : onScreen(m.x, m.y, m.width, m.height)) << "\n";
    // An empty list after a failed plan doesn't mean that none were asked for, so both are tested.
    if (mirrors.empty() && mirrorsOk)
        out << "No mirrors.\n";
    out << "Font: \"" << config.fontFace.data() << "\"" << (config.bold ? ", bold" : "") << "\n";
    out << "Web view: " << (config.httpListen[0] ? config.httpListen.data() : "off");
    if (config.httpListen[0]) {
        // Really tries to listen, as that alone shows whether the address can be had. The object
        // lives only in this block, and a failure doesn't change the verdict.
        BoardWebView web;
        std::string why;
        if (web.Listen(config.httpListen.data(), &why))
            out << " (can listen here)";
        else
            out << " (can't be used: " << reason(why)
                << "; the program starts without the web view)";
    }
    out << "\n";
    if (config.controlSecret[0] == '\0') {
        out << "Remote control: off (no control= line)\n";
    } else if (const std::string problem = ControlProblem(config); !problem.empty()) {
        // Cuts off the 10 characters of "control=: ", which the heading already says. Each text
        // from ControlProblem must start with them; substr throws on one shorter than that.
        out << "Remote control: refused (" << problem.substr(std::strlen("control=: ")) << ")\n";
    } else {
        out << "Remote control: on, through the web view, with a secret of "
            << std::strlen(config.controlSecret.data()) << " characters; STOP by remote control "
            << (config.controlStop ? "allowed (control_stop=1)" : "not allowed") << "\n";
    }
    // The stations by name and teams; their secrets are never shown.
    std::vector<std::string> refused;
    const std::vector<Station> stations = StationsOf(config, &refused);
    if (!stations.empty() || !refused.empty()) {
        out << "Lap stations:";
        if (stations.empty())
            out << " none";
        for (size_t i = 0; i < stations.size(); ++i)
            out << (i ? ", " : " ") << stations[i].name << " (station" << stations[i].number
                << "=, " << stations[i].TeamsText() << ")";
        out << "; each may take laps for its teams and give back its own last lap\n";
        for (const std::string& why : refused)
            out << "  refused: " << why << "\n";
    }
    // Doubtful laps: each team's shortest lap, the same for all said once.
    std::vector<std::string> unread;
    const std::array<int64_t, TEAM_COUNT_MAX> minLaps = MinLapsOf(config, &unread);
    // Keeps the loops inside the six-element array whatever count the file gives; with 0 teams
    // nothing is held.
    const int teams = std::clamp(config.teamCount, 0, TEAM_COUNT_MAX);
    bool any = false, same = true;
    // Only the teams taking part are compared, each with the first. Values 5, 5, 5 are said once;
    // 5, 5, 0 are listed team by team, the last as "none".
    for (int i = 0; i < teams; ++i) {
        any = any || minLaps[i] > 0;
        same = same && minLaps[i] == minLaps[0];
    }
    if (!any) {
        out << "Doubtful laps: none held (no minlap= line)\n";
    } else {
        out << "Doubtful laps: a lap sooner than ";
        if (same) {
            out << MinLapText(minLaps[0]) << " after the team's last one";
        } else {
            for (int i = 0; i < teams; ++i)
                out << (i ? ", " : "") << "team " << i + 1 << ": "
                    << (minLaps[i] ? MinLapText(minLaps[i]) : std::string("none"));
            out << " after the team's last one";
        }
        out << ", from any input, is held for the operator to count or drop\n";
    }
    for (const std::string& why : unread)
        out << "  refused: " << why << "\n";
    WriteBroker(config, path, out);
    if (!config.globalKeys) {
        out << "Team keys in the background: off (they count while Zentrel has the focus)\n";
    } else {
        const std::string problem =
            facts.backgroundKeysProblem ? facts.backgroundKeysProblem() : std::string();
        out << "Team keys in the background: on (globalkeys=1): during a run they count "
               "whichever program has the focus"
            << (problem.empty() ? std::string() : "; but " + problem) << "\n";
    }
    WriteCues(config, path, out);
    const std::string journal = JournalPathFor(config.journal.data(), path);
    out << "Journal: " << (journal.empty() ? "off (no journal= line)" : journal);
    if (!journal.empty())
        out << " (" << JournalVerdict(journal) << ")";
    out << "\n";
    // All six entries are listed even when fewer teams take part, because the font size in entry i
    // belongs to the board with i + 1 teams shown, not to team i + 1.
    for (int i = 0; i < 6; ++i) {
        const std::string key = facts.keyName ? facts.keyName(config.teamKeys[i]) : std::string();
        out << "Team " << i + 1 << ": colour " << ColourText(config.teamColours[i])
            << (config.teamColours[i] == 0 && i < config.teamCount
                    ? " (black on the black board: its numbers can't be seen)"
                    : "")
            << ", key " << config.teamKeys[i]
            << (config.teamKeys[i] == 0 ? " (none)"
                : !facts.keyName        ? ""
                : key.empty()           ? " (no key gives it)"
                                        : " (" + key + ")")
            << ", " << (config.onclose[i] ? "laps on closing" : "laps on opening") << ", GPI line "
            << (gpiNames[i].empty()
                    ? std::string("none")
                    : "\"" + gpiNames[i] + "\" " +
                          (lines[i] ? std::string("(opens here)")
                                    : "(cannot be opened here: " + gpiErrors[i] + ")"))
            << "\n        numbers with " << i + 1 << (i == 0 ? " team" : " teams")
            << " shown: size " << config.fontSizes[i]
            << (facts.fontUsed ? " -> " + facts.fontUsed(config.fontFace.data(),
                                                         config.fontSizes[i], config.bold)
                               : std::string())
            << "\n";
    }
    // Comes before the test for a running holder: a mirror plan that fails would stop the start
    // even after the other process has ended.
    if (!mirrorsOk) {
        out << "\nThe program would not start: \"" << error << "\"\n";
        return CheckVerdict::DoesNotStart;
    }
    if (holder) {
        out << "\nA Zentrel with this file is running (process " << holder
            << "): a second one would not start. The file itself is fine: the program would "
               "start with it once that one has ended.\n";
        return CheckVerdict::HeldByRunning;
    }
    out << "\nThe program would start with this file.\n";
    return CheckVerdict::Starts;
}
