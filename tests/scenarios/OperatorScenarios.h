#pragma once

// What an operator does with the main window, step by step, and what the
// window must show after it: one table, run against the session with a fake
// window and against each real front end, so that the front ends can't drift.
#include <array>
#include <iosfwd>
#include <string>
#include <vector>

struct ScenarioStep {
    enum Kind {
        StartStop,    // the START/STOP button
        Minus,        // a team's - button
        Plus,         // a team's + button
        Key,          // a key-down (Windows virtual-key code in `value`) at the main
                      // window, to its control that has the keyboard focus
        Pulse,        // the team's GPI line "line<team+1>" moves, 300 ms after the last
        EnterOnStart, // Enter with the focus put on START/STOP
        Close,        // the window's close button
        Settings,     // the settings dialog: `team` teams, `value` laps, OK
        Restart,      // the program ends from outside and starts again; `value` answers
                      // the question to resume (1 Yes, 0 No)
        SecondCopy,   // a second copy starts on the same config file (a double-click
                      // on the program's icon) and its box is closed
        CountHeld,    // "count it" on the team's row (a doubtful lap held there)
        DropHeld,     // "drop it" on the team's row
        Later,        // `value` milliseconds go by
    };
    Kind kind;
    int team = 0;
    int value = 0;
};

struct ScenarioOutcome {
    bool ended = false;                // the window has closed
    bool running = false;              // START/STOP shows STOP
    std::array<std::string, 6> counts; // the rows' texts
    std::array<bool, 6> rowsEnabled{};
    std::array<bool, 6> held{};           // the row shows "count it" and "drop it" in place of -
    std::vector<std::string> boxCaptions; // the boxes shown, in order
    std::string startText;                // START/STOP's text
    bool notice = false;                  // the notice line tells something
    // A second copy's box: clear of the running copy's boards and leaving it
    // the keyboard (true when no second copy was started).
    bool secondCopyPolite = true;
};

struct OperatorScenario {
    const char* name;
    std::string config; // config.ini's text
    std::vector<ScenarioStep> steps;
    ScenarioOutcome expected;
};

// GoogleTest names a scenario by its name.
void PrintTo(const OperatorScenario& scenario, std::ostream* out);

// The table.
const std::vector<OperatorScenario>& OperatorScenarios();

// Drives one front end (or the session with a fake window): what an operator's
// hands and the outside equipment do, one primitive each.
class ScenarioDriver {
public:
    virtual ~ScenarioDriver() = default;
    // Opens the main window on config.ini with `config` (GPI lines line1 to
    // line6 exist), as the program starts.
    virtual void Open(const std::string& config) = 0;
    enum ButtonKind { StartButton, MinusButton, PlusButton, CountHeldButton, DropHeldButton };
    // A click, as the mouse gives it: nothing while the button is disabled
    // or not shown.
    virtual void Click(ButtonKind button, int team) = 0;
    virtual void Key(int virtualKey) = 0;
    // The team's GPI line "line<team+1>" moves, 300 ms after the last event.
    virtual void Pulse(int team) = 0;
    // Time goes by: `ms` milliseconds on the program's clock.
    virtual void Later(int ms) = 0;
    virtual void EnterOnStart() = 0;
    virtual void CloseWindow() = 0;
    virtual void Settings(int teams, int laps) = 0;
    // The program ends from outside and starts again; `resume` answers the
    // question to resume.
    virtual void Restart(bool resume) = 0;
    // A second copy of the program starts on the same config file while this
    // one runs; its box is closed. What it showed is part of Observe.
    virtual void SecondCopy() = 0;
    // The events the step left are handled.
    virtual void Settle() = 0;
    virtual ScenarioOutcome Observe() = 0;
};

// Opens, plays the steps and compares what is shown with the table's outcome
// (GoogleTest failures name the scenario).
void PlayScenario(ScenarioDriver& driver, const OperatorScenario& scenario);
