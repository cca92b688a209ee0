#pragma once

#include "RunJournal.h"

#include <cstdint>
#include <functional>
#include <string>

// What both front ends say and do around the journal, in one place.

// Milliseconds since 1970 (UTC): the journal's wall-clock times.
int64_t WallClockMs();

// The question that offers an unfinished run at start.
std::string ResumeQuestion(const JournalRun& run);

// The box texts: the journal named in config.ini can't be used; it stopped
// taking what is counted.
std::string JournalOpenProblem(const std::string& path, const std::string& why);
std::string JournalWriteProblem(const std::string& path, const std::string& error);

// The lap log (CSV) of the journal's last run, read through a connection of its
// own on whichever thread calls it (the web view's).
std::function<std::string()> LapLogSource(const std::string& path);
