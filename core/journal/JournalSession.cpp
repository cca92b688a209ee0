/*
 * Free functions for journal users: the wall clock, the operator's texts for an unfinished run and
 * for journal problems, and a callable that exports the latest run as CSV.
 */
#include "JournalSession.h"

#include <algorithm>
#include <chrono>
#include <ctime>

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string ResumeQuestion(const JournalRun& run) {
    const std::time_t started = static_cast<std::time_t>(run.startWallMs / 1000);
    char when[64] = "";
    if (const std::tm* local = std::localtime(&started))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    std::string text = std::string("A run was not ended: it started ") + when + " with " +
                       std::to_string(run.teams) + " teams and " + std::to_string(run.loops) +
                       " laps.\n\nCounts:";
    // One to six lines whatever run.teams holds: 0 gives one, 9 gives six.
    for (int i = 0; i < std::clamp(run.teams, 1, 6); ++i)
        text += "\nTeam " + std::to_string(i + 1) + ": " + std::to_string(run.counts[i]);
    return text + "\n\nResume this run?";
}

std::string JournalOpenProblem(const std::string& path, const std::string& why) {
    return "Can't use the journal '" + path + "': " + why +
           "\nThe program counts without it; nothing is written.";
}

std::string JournalWriteProblem(const std::string& path, const std::string& error) {
    return "The journal '" + path + "' can't be written: " + error + "\nCounting goes on without it.";
}

std::function<std::string()> LapLogSource(const std::string& path) {
    // The path is captured by value, so the callable may outlive the caller's string. Each call
    // opens the journal anew and so picks the run that is last at that moment.
    return [path] {
        RunJournal journal;
        std::string why;
        if (!journal.OpenForReading(path, &why))
            return std::string();
        const std::optional<int64_t> last = journal.LastRunId();
        // A journal without runs still goes through EventsAsCsv, with no events; only a failed
        // open gives the bare empty string.
        return RunJournal::EventsAsCsv(last ? journal.Events(*last) : std::vector<JournalEvent>());
    };
}
