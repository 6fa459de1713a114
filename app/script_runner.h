// Runs the steps of an input script against the application, once per main
// loop iteration. The runner holds the script's position and timing; what a
// command or a condition does is a row of its tables. The runner's own rows
// (wait, label, skipif, until, expect, log, quit) are there from the start;
// the application adds the rows of its screens as they exist. A command or a
// condition without a row is "unknown command ..." or false.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/script.h"

namespace kvr {

class ScriptRunner;

// What a command asks of the runner after it ran.
struct StepResult {
    double delay = 0;            // seconds of the application clock before the next step is due
    bool end_iteration = false;  // run no further step in this iteration
};

// A command's row: runs one step. Throws std::exception to fail the script.
// The step is the runner's own copy, so the row may insert steps.
using ScriptCommand = std::function<StepResult(const ScriptStep& step, ScriptRunner& runner)>;

// A condition's row: the text after the condition's name ("100" of
// "score>=100"; empty for a name without '='). May throw for a bad number.
using ScriptCondition = std::function<bool(const std::string& argument)>;

// How a script stands after an iteration.
enum class ScriptEnd {
    running,  // steps left, waiting, or all run (the program goes on)
    quit,     // the `quit` command ran: the program ends with its status
    failed,   // a step failed, an expectation failed or an `until` timed out: status 3
};

class ScriptRunner {
public:
    ScriptRunner();

    // Adds or replaces the row of a command.
    void add_command(const std::string& name, ScriptCommand run);
    // Adds or replaces the row of a condition. A name ending in '=' (such as
    // "screen=" or "score>=") matches every condition that begins with it and
    // gets the rest; any other name matches only itself.
    void add_condition(const std::string& name, ScriptCondition test);

    // Asked between two steps of one run: when it returns true, the run
    // stops there and the remaining steps wait for the next run (the
    // application then handles what is pending, such as a quit request).
    void set_interrupt(std::function<bool()> pending);

    // Whether a condition holds; an unknown condition is false. Throws what
    // its row throws.
    bool holds(const std::string& condition) const;

    // Runs every step that is due at `clock` (the application clock, in
    // seconds). Logs failures ("script line {}: {}", "script: timed out
    // waiting for {}"). Once the script has quit or failed it stays so.
    ScriptEnd run(double clock);

    // Puts steps right after the step being run, in the given order.
    void insert_next(const std::vector<ScriptStep>& more);
    // Ends the script with `quit` once the running step returns.
    void request_quit() { quit_requested_ = true; }

    // The application clock of the iteration being run.
    double clock() const { return clock_; }

    // Argument i of a step, or an empty text when the step has fewer.
    static const std::string& arg(const ScriptStep& step, std::size_t i);

    std::vector<ScriptStep> steps;
    std::size_t step_index = 0;    // the next step to run
    double next_step_time = 0;     // application-clock time before which no step runs
    std::string until_condition;   // the pending condition of `until`, empty when none
    double until_deadline = 0;     // application-clock time after which it fails
    int until_line = 0;            // the line of that `until` step

private:
    ScriptEnd end(ScriptEnd how);

    std::map<std::string, ScriptCommand> commands_;
    std::map<std::string, ScriptCondition> conditions_;
    std::function<bool()> interrupt_;
    double clock_ = 0;
    bool quit_requested_ = false;
    ScriptEnd state_ = ScriptEnd::running;
};

// The row of `hold K S`: `press` gets K's keycode at once; then the steps
// `wait S` and `up K` (with this step's line) follow this one.
ScriptCommand hold_command(std::function<void(SDL_Keycode)> press);

}  // namespace kvr
