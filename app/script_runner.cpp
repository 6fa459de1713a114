/*
 * Works through a parsed script in slices, one call of run per slice. Each due step is looked up
 * in the command table, and the result of its row sets the earliest time of the next step and may
 * end the slice. Rows steer the runner through its shared fields: skipif moves step_index, and
 * until leaves a condition that run must see fulfilled before it takes another step. A
 * std::exception thrown by a row is logged and ends the script as failed.
 */
#include "app/script_runner.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "gamedata/log.h"

namespace kvr {

namespace {

// How long `until` waits when the script gives no time.
constexpr double kDefaultUntilSeconds = 30.0;

}  // namespace

ScriptRunner::ScriptRunner() {
    add_command("wait", [](const ScriptStep& step, ScriptRunner&) {
        // A missing number reaches std::stod as an empty text, which throws and so fails the
        // script.
        return StepResult{.delay = std::stod(arg(step, 0))};
    });
    add_command("label", [](const ScriptStep&, ScriptRunner&) { return StepResult{}; });
    add_command("skipif", [](const ScriptStep& step, ScriptRunner& runner) {
        // The label is looked for whether or not the condition holds, so a
        // misnamed label fails the script on every run.
        const std::string& name = arg(step, 1);
        // run has already moved step_index past this step, so the search only goes forward; a
        // label further up counts as not found.
        std::size_t target = runner.step_index;
        while (target < runner.steps.size() &&
               !(runner.steps[target].command == "label" && arg(runner.steps[target], 0) == name)) {
            ++target;
        }
        if (target == runner.steps.size()) throw std::runtime_error("label not found: " + name);
        // Execution goes on at the label step itself, whose row does nothing.
        if (runner.holds(arg(step, 0))) runner.step_index = target;
        return StepResult{};
    });
    add_command("until", [](const ScriptStep& step, ScriptRunner& runner) {
        const std::string& seconds = arg(step, 1);
        const double limit = seconds.empty() ? kDefaultUntilSeconds : std::stod(seconds);
        // A deadline of nan or inf would never pass: the script would wait
        // for ever instead of failing.
        if (!std::isfinite(limit)) throw std::runtime_error("not a finite number of seconds: " + seconds);
        runner.until_deadline = runner.clock() + limit;
        runner.until_condition = arg(step, 0);
        runner.until_line = step.line;
        // Ending the iteration here puts the first test of the condition into the next call of
        // run, after the application has had its turn.
        return StepResult{.end_iteration = true};
    });
    add_command("expect", [](const ScriptStep& step, ScriptRunner& runner) {
        const std::string& condition = arg(step, 0);
        if (!runner.holds(condition)) throw std::runtime_error("expectation failed: " + condition);
        log_info("script: ok {}", condition);
        return StepResult{};
    });
    add_command("log", [](const ScriptStep& step, ScriptRunner&) {
        log_info("script: {}", arg(step, 0));
        return StepResult{};
    });
    add_command("quit", [](const ScriptStep&, ScriptRunner& runner) {
        runner.request_quit();
        return StepResult{.end_iteration = true};
    });
}

void ScriptRunner::add_command(const std::string& name, ScriptCommand run) {
    commands_[name] = std::move(run);
}

void ScriptRunner::set_interrupt(std::function<bool()> pending) { interrupt_ = std::move(pending); }

void ScriptRunner::add_condition(const std::string& name, ScriptCondition test) {
    conditions_[name] = std::move(test);
}

bool ScriptRunner::holds(const std::string& condition) const {
    if (const auto exact = conditions_.find(condition); exact != conditions_.end()) {
        return exact->second({});
    }
    // The longest name ending in '=' that begins the condition.
    const ScriptCondition* best = nullptr;
    std::size_t best_size = 0;
    for (const auto& [name, test] : conditions_) {
        // With rows "a=" and "a=b=", the condition "a=b=3" goes to the second one with the
        // argument "3".
        if (name.ends_with('=') && name.size() > best_size && condition.starts_with(name)) {
            best = &test;
            best_size = name.size();
        }
    }
    return best ? (*best)(condition.substr(best_size)) : false;
}

const std::string& ScriptRunner::arg(const ScriptStep& step, std::size_t i) {
    static const std::string kNone;
    return i < step.args.size() ? step.args[i] : kNone;
}

void ScriptRunner::insert_next(const std::vector<ScriptStep>& more) {
    // While a row runs, step_index already names the following step. If step 2 inserts two steps,
    // they become 3 and 4, and the old step 3 becomes 5.
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(step_index), more.begin(), more.end());
}

ScriptEnd ScriptRunner::end(ScriptEnd how) {
    state_ = how;
    return how;
}

ScriptEnd ScriptRunner::run(double clock) {
    if (state_ != ScriptEnd::running) return state_;
    clock_ = clock;
    // The interrupt is not asked before the first due step, so a run gets that far even if the
    // interrupt keeps returning true.
    bool ran = false;
    while (step_index < steps.size()) {
        if (next_step_time > clock) return state_;
        // A long run of steps without delay would otherwise keep a quit
        // request (a closed window, SIGTERM) waiting until its end.
        if (ran && interrupt_ && interrupt_()) return state_;
        ran = true;
        if (!until_condition.empty()) {
            bool done = false;
            try {
                done = holds(until_condition);
            } catch (const std::exception& e) {
                log_error("script line {}: {}", until_line, e.what());
                return end(ScriptEnd::failed);
            }
            // Tested before the deadline, so a condition that is first seen true after the
            // deadline has passed still succeeds.
            if (done) {
                until_condition.clear();
            } else if (clock > until_deadline) {
                log_error("script: timed out waiting for {}", until_condition);
                return end(ScriptEnd::failed);
            } else {
                return state_;
            }
        }
        // A copy: a row may insert steps, which moves the vector's elements.
        const ScriptStep step = steps[step_index++];
        try {
            const auto row = commands_.find(step.command);
            if (row == commands_.end()) throw std::runtime_error("unknown command " + step.command);
            const StepResult result = row->second(step, *this);
            // The delay counts from this run's clock: a wait of 0.5 at 10.2 makes the next step
            // due at 10.7. A delay of 0 leaves it due in this same run.
            next_step_time = clock + result.delay;
            // Comes before the end_iteration test because quit asks for both, and the caller must
            // get the quit state.
            if (quit_requested_) return end(ScriptEnd::quit);
            if (result.end_iteration) return state_;
        } catch (const std::exception& e) {
            log_error("script line {}: {}", step.line, e.what());
            return end(ScriptEnd::failed);
        }
    }
    return state_;
}

ScriptCommand hold_command(std::function<void(SDL_Keycode)> press) {
    return [press = std::move(press)](const ScriptStep& step, ScriptRunner& runner) {
        const std::string& key = ScriptRunner::arg(step, 0);
        press(key_by_name(key));
        // For a hold of 0.5 at clock 10, the key is pressed at 10, the inserted wait moves the
        // next step to 10.5, and "up" runs in the first run from then on. The constructor adds no
        // "up" row, so the application must supply one.
        runner.insert_next({ScriptStep{"wait", {ScriptRunner::arg(step, 1)}, step.line},
                            ScriptStep{"up", {key}, step.line}});
        return StepResult{};
    };
}

}  // namespace kvr
