/*
 * Keeps operator sessions as data and plays any one of them through whatever ScenarioDriver the
 * caller supplies. A table row names the config text, the steps in order and the outcome expected
 * after the last step. The outcomes are built by small helpers that wrap one another, starting
 * from Stopped or Running. PlayScenario opens the config, turns each step into one driver call and
 * lets the driver settle after it. It then observes once and compares that single observation with
 * the row, so states between steps are not checked.
 */
#include "OperatorScenarios.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace {
using S = ScenarioStep;

// Four teams of 10 laps, keys A to F, a journal beside config.ini, and a GPI
// line per team.
std::string Config(const std::string& extra = std::string()) {
    // The extra lines go last, after the journal and GPI lines. Rows that need a different journal
    // or GPI line call ConfigText directly instead of adding a second line for the same key here.
    return ConfigText("journal=journal.db\ngpi1=line1\ngpi2=line2\ngpi3=line3\ngpi4=line4\n" +
                      extra);
}

ScenarioOutcome Stopped(std::array<std::string, 6> counts = {}) {
    ScenarioOutcome o;
    o.counts = counts;
    o.startText = "START";
    return o;
}

// The counts are the texts expected on the rows, so places not given stay empty strings.
// Running({"12", "11"}, 2) expects two enabled rows and four empty texts. The loop does not check
// teams against the size of rowsEnabled, and teams has to agree with the counts given.
ScenarioOutcome Running(std::array<std::string, 6> counts, int teams = 4) {
    ScenarioOutcome o;
    o.running = true;
    o.counts = counts;
    for (int i = 0; i < teams; ++i)
        o.rowsEnabled[i] = true;
    o.startText = "STOP";
    return o;
}

// Takes the outcome by value and returns the changed copy, as the helpers below do, so they nest
// in any order. Flags left out are false: {true, false} means that only the first team's lap is
// held.
ScenarioOutcome Held(ScenarioOutcome o, std::array<bool, 6> held) {
    o.held = held;
    return o;
}

ScenarioOutcome Ended(ScenarioOutcome o) {
    o.ended = true;
    return o;
}

// Sets the whole list, which is later compared in length and order. An empty list therefore states
// that no box may have appeared.
ScenarioOutcome WithBoxes(ScenarioOutcome o, std::vector<std::string> captions) {
    o.boxCaptions = std::move(captions);
    return o;
}

ScenarioOutcome WithNotice(ScenarioOutcome o) {
    o.notice = true;
    return o;
}

// Character codes, passed to the driver's Key in the same way as 'A'.
constexpr int ENTER = 13, SPACE = 32;

} // namespace

const std::vector<OperatorScenario>& OperatorScenarios() {
    // A step is kind, team, value, with teams counted from 0; kinds that ignore the team still
    // need a 0 to reach the value. In AHeldLapIsCountedOrDropped team 0 goes from 10 to 9 by key,
    // the pulse is held and "-" does nothing. Counting the held lap gives 8, and after Later the
    // next key gives 7. The last key is held and dropped, so the final CountHeld finds nothing and
    // 7 stays.
    static const std::vector<OperatorScenario> table = {
        {"StartShowsEveryTeamsLaps", Config(), {{S::StartStop}}, Running({"10", "10", "10", "10"})},
        {"ButtonsTakeAndGiveBackLaps",
         Config(),
         {{S::StartStop}, {S::Minus, 0}, {S::Minus, 0}, {S::Plus, 0}, {S::Minus, 3}},
         Running({"9", "10", "10", "9"})},
        {"NeverBelowZeroNorAboveTheLaps",
         Config("loop=2\n"),
         {{S::StartStop}, {S::Plus, 0}, {S::Minus, 1}, {S::Minus, 1}, {S::Minus, 1}},
         Running({"2", "0", "2", "2"})},
        {"TeamKeysCountDuringARunOnly",
         Config(),
         {{S::Key, 0, 'A'}, {S::StartStop}, {S::Key, 0, 'A'}, {S::Key, 0, 'B'}, {S::Key, 0, 'E'}},
         Running({"9", "9", "10", "10"})},
        {"GpiPulsesCountAsLaps",
         Config(),
         {{S::StartStop}, {S::Pulse, 0}, {S::Pulse, 0}, {S::Pulse, 2}},
         Running({"8", "10", "9", "10"})},
        {"StopEndsTheRunAndKeepsTheLastCounts",
         Config(),
         {{S::StartStop}, {S::Minus, 1}, {S::StartStop}, {S::Minus, 1}, {S::Key, 0, 'B'}},
         Stopped({"10", "9", "10", "10"})},
        // Enter on START/STOP starts a run, and the window stays.
        {"EnterOnStartStartsWithoutEnding",
         Config(),
         {{S::EnterOnStart}, {S::Minus, 0}, {S::StartStop}, {S::EnterOnStart}},
         Running({"10", "10", "10", "10"})},
        // START/STOP gives the keyboard away as a run starts: Enter and Space
        // (a double Enter after a box, a held Return) end nothing.
        {"EnterAndSpaceNeverEndARun",
         Config(),
         {{S::EnterOnStart},
          {S::Key, 0, ENTER},
          {S::Key, 0, SPACE},
          {S::Key, 0, ENTER},
          {S::Key, 0, 'A'},
          {S::Key, 0, SPACE}},
         Running({"9", "10", "10", "10"})},
        // After a click on STOP the keyboard is START's again: Enter starts
        // the next run, it does not close the program.
        {"AfterStopEnterStartsTheNextRun",
         Config(),
         {{S::StartStop}, {S::Minus, 0}, {S::StartStop}, {S::Key, 0, ENTER}},
         Running({"10", "10", "10", "10"})},
        {"AClickStartedRunIgnoresEnterToo",
         Config(),
         {{S::StartStop}, {S::Key, 0, ENTER}, {S::Key, 0, SPACE}, {S::Minus, 1}},
         Running({"10", "9", "10", "10"})},
        {"EscapeNeverEnds",
         Config(),
         {{S::Key, 0, 27}, {S::StartStop}, {S::Key, 0, 27}},
         Running({"10", "10", "10", "10"})},
        {"CloseDuringARunIsRefused",
         Config(),
         {{S::StartStop}, {S::Close}},
         Running({"10", "10", "10", "10"})},
        {"CloseBetweenRunsEnds",
         Config(),
         {{S::StartStop}, {S::StartStop}, {S::Close}},
         Ended(Stopped({"10", "10", "10", "10"}))},
        {"SettingsShapeTheNextRun",
         Config(),
         {{S::Settings, 2, 12}, {S::StartStop}, {S::Minus, 1}},
         Running({"12", "11"}, 2)},
        {"ARunTheProgramDidNotEndIsResumed",
         Config(),
         {{S::StartStop}, {S::Minus, 0}, {S::Pulse, 3}, {S::Restart, 0, 1}, {S::Minus, 0}},
         WithBoxes(Running({"8", "10", "10", "9"}), {})},
        {"AResumeDeclinedStartsAfresh",
         Config(),
         {{S::StartStop}, {S::Minus, 0}, {S::Restart, 0, 0}, {S::StartStop}},
         Running({"10", "10", "10", "10"})},
        {"ResumeKeepsTheRunsTeamsAndLaps",
         Config(),
         {{S::Settings, 3, 5}, {S::StartStop}, {S::Minus, 2}, {S::Restart, 0, 1}},
         Running({"5", "5", "4"}, 3)},
        {"AJournalThatCantBeOpenedIsSaidAndCountingGoesOn",
         ConfigText("journal=config.ini/journal.db\n"),
         {{S::StartStop}, {S::Minus, 0}},
         WithBoxes(Running({"9", "10", "10", "10"}), {"Zentrel journal"})},
        // A problem found while a run goes on (a resumed run's dead line) is
        // a notice, not a box: keys and buttons count through it.
        {"DuringARunProblemsAreNoticesAndKeysCount",
         ConfigText("journal=journal.db\ngpi2=absent\n"),
         {{S::StartStop},
          {S::Minus, 0},
          {S::Restart, 0, 1},
          {S::Key, 0, 'B'},
          {S::Key, 0, 'B'},
          {S::Minus, 2}},
         WithNotice(WithBoxes(Running({"9", "8", "9", "10"}), {"Zentrel GPI lines"}))},
        // A second copy started during a run says so clear of the boards and
        // leaves the running copy the keyboard: its team keys go on counting.
        {"ASecondCopyLeavesTheRunAlone",
         Config(),
         {{S::StartStop}, {S::Key, 0, 'A'}, {S::SecondCopy}, {S::Key, 0, 'A'}, {S::Key, 0, 'B'}},
         WithBoxes(Running({"8", "9", "10", "10"}), {"Zentrel"})},
        // A lap sooner than minlap= after the team's last one, from any
        // input, is held on its row until the operator counts or drops it;
        // meanwhile the other teams count as ever.
        {"ALapTooSoonIsHeldOnItsRow",
         Config("minlap=5\n"),
         {{S::StartStop},
          {S::Key, 0, 'A'},
          {S::Minus, 0},
          {S::Key, 0, 'B'},
          {S::Later, 0, 6000},
          {S::Pulse, 1}},
         WithNotice(Held(Running({"9", "8", "10", "10"}), {true, false}))},
        {"AHeldLapIsCountedOrDropped",
         Config("minlap=5\n"),
         {{S::StartStop},
          {S::Key, 0, 'A'},
          {S::Pulse, 0},
          {S::Minus, 0}, // the - is not there while a lap is held
          {S::CountHeld, 0},
          {S::Later, 0, 6000},
          {S::Key, 0, 'A'},
          {S::Key, 0, 'A'},
          {S::DropHeld, 0},
          {S::CountHeld, 0}}, // nothing held any more
         Running({"7", "10", "10", "10"})},
        {"HeldLapsGoWithTheRun",
         Config("minlap=5\n"),
         {{S::StartStop}, {S::Key, 0, 'A'}, {S::Key, 0, 'A'}, {S::StartStop}},
         Stopped({"9", "10", "10", "10"})},
        {"ADeadGpiLineIsSaidAndKeysStillCount",
         ConfigText("gpi2=absent\n"),
         {{S::StartStop}, {S::Key, 0, 'B'}},
         WithBoxes(Running({"10", "9", "10", "10"}), {"Zentrel GPI lines"})},
    };
    return table;
}

namespace {
// The brackets keep empty texts visible, as in [12][11][][][][].
std::ostream& operator<<(std::ostream& out, const std::array<std::string, 6>& a) {
    for (const std::string& s : a)
        out << '[' << s << ']';
    return out;
}
} // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OperatorScenario, outside the unnamed one. Failures then show the scenario's name instead of a
// dump of its bytes.
void PrintTo(const OperatorScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

void PlayScenario(ScenarioDriver& driver, const OperatorScenario& scenario) {
    SCOPED_TRACE(scenario.name);
    driver.Open(scenario.config);
    // A fatal assertion inside the driver returns only from the driver's own function. Without
    // this test the steps would run on against a window that failed to open.
    if (::testing::Test::HasFatalFailure())
        return;
    for (const ScenarioStep& step : scenario.steps) {
        // There is no default: a new kind without a case here would do nothing but settle.
        switch (step.kind) {
        case ScenarioStep::StartStop:
            driver.Click(ScenarioDriver::StartButton, 0);
            break;
        case ScenarioStep::Minus:
            driver.Click(ScenarioDriver::MinusButton, step.team);
            break;
        case ScenarioStep::Plus:
            driver.Click(ScenarioDriver::PlusButton, step.team);
            break;
        case ScenarioStep::Key:
            driver.Key(step.value);
            break;
        case ScenarioStep::Pulse:
            driver.Pulse(step.team);
            break;
        case ScenarioStep::EnterOnStart:
            driver.EnterOnStart();
            break;
        case ScenarioStep::Close:
            driver.CloseWindow();
            break;
        case ScenarioStep::Settings:
            // Here team is the number of teams, not an index, and value is the laps: {S::Settings,
            // 2, 12} gives two teams of 12.
            driver.Settings(step.team, step.value);
            break;
        case ScenarioStep::Restart:
            // 1 accepts the offer to resume the interrupted run, 0 declines it.
            driver.Restart(step.value != 0);
            break;
        case ScenarioStep::SecondCopy:
            driver.SecondCopy();
            break;
        case ScenarioStep::CountHeld:
            driver.Click(ScenarioDriver::CountHeldButton, step.team);
            break;
        case ScenarioStep::DropHeld:
            driver.Click(ScenarioDriver::DropHeldButton, step.team);
            break;
        case ScenarioStep::Later:
            driver.Later(step.value);
            break;
        }
        if (::testing::Test::HasFatalFailure())
            return;
        // Runs after the last step too, so Observe also follows a settled step.
        driver.Settle();
    }
    const ScenarioOutcome seen = driver.Observe();
    const ScenarioOutcome& want = scenario.expected;
    // These checks are not fatal, so one run reports every difference. If the window ended
    // unexpectedly, this is the one that fails, since the rest are skipped.
    EXPECT_EQ(seen.ended, want.ended);
    if (seen.ended)
        return; // a closed window shows nothing more
    EXPECT_EQ(seen.running, want.running);
    EXPECT_EQ(seen.startText, want.startText);
    // Compared as text so that a failure prints all six counts in the bracketed form. GoogleTest's
    // own printing would not find the operator in the unnamed namespace for a std::array.
    std::ostringstream seenCounts, wantCounts;
    seenCounts << seen.counts;
    wantCounts << want.counts;
    EXPECT_EQ(seenCounts.str(), wantCounts.str());
    EXPECT_EQ(seen.rowsEnabled, want.rowsEnabled);
    EXPECT_EQ(seen.held, want.held);
    EXPECT_EQ(seen.boxCaptions, want.boxCaptions);
    EXPECT_EQ(seen.notice, want.notice);
    // No helper above sets this, so every row expects the default that ScenarioOutcome gives it.
    EXPECT_EQ(seen.secondCopyPolite, want.secondCopyPolite);
}
