// The input-script runner: step timing on the application clock, the
// runner's own commands and conditions, and the ways a script ends.
#include "app/script_runner.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

constexpr double kStep = 1.0 / 60.0;

// A runner with a recording `shot` and `press` row, driven by a loop that
// advances the clock as the main loop does under --fixed-step.
class RunnerTest : public ::testing::Test {
protected:
    ScriptRunner runner;
    int iteration = 0;
    double clock = 0;
    std::vector<std::pair<std::string, int>> ran;  // (command and first argument, iteration)

    void SetUp() override {
        for (const char* name : {"shot", "up", "type", "loadmap"}) {
            runner.add_command(name, [this](const ScriptStep& step, ScriptRunner&) {
                ran.emplace_back(step.command + " " + ScriptRunner::arg(step, 0), iteration);
                return StepResult{};
            });
        }
    }

    // Runs iterations until the script ends or `limit` iterations have run.
    ScriptEnd drive(const std::string& script, int limit = 10000) {
        runner.steps = parse_script(script);
        ScriptEnd end = ScriptEnd::running;
        while (iteration < limit) {
            clock += kStep;
            end = runner.run(clock);
            ++iteration;
            if (end != ScriptEnd::running) break;
        }
        return end;
    }

    // The iteration in which a step due `delay` seconds after iteration
    // `from` runs, with the loop's own floating-point clock.
    static int due_iteration(int from, double delay) {
        double c = 0;
        for (int i = 0; i <= from; ++i) c += kStep;
        const double due = c + delay;
        int i = from;
        while (due > c) {
            c += kStep;
            ++i;
        }
        return i;
    }
};

TEST_F(RunnerTest, WaitDelaysTheNextStepAndZeroTimeStepsShareAnIteration) {
    EXPECT_EQ(drive("log start\nwait 0.5\nshot a\ntype x\nlabel l\nloadmap 2\nshot b\nwait 0.25\nshot c", 200),
              ScriptEnd::running);
    const int a = due_iteration(0, 0.5);
    const int c = due_iteration(a, 0.25);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{
                       {"shot a", a}, {"type x", a}, {"loadmap 2", a}, {"shot b", a}, {"shot c", c}}));
    EXPECT_GE(a, 30);
    EXPECT_LE(a, 31);
}

TEST_F(RunnerTest, QuitEndsAtOnceAndStaysEnded) {
    EXPECT_EQ(drive("shot a\nquit\nshot b"), ScriptEnd::quit);
    EXPECT_EQ(iteration, 1);
    EXPECT_EQ(runner.run(clock + 1), ScriptEnd::quit);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(RunnerTest, FinishedScriptLeavesTheProgramRunning) {
    EXPECT_EQ(drive("# nothing but comments\n\n", 10), ScriptEnd::running);
    EXPECT_EQ(drive("shot a", 20), ScriptEnd::running);
    EXPECT_EQ(ran.size(), 1u);
}

struct FailCase {
    const char* script;
    const char* message;  // the error line's message
};

TEST_F(RunnerTest, FailuresEndTheScriptWithTheirMessage) {
    runner.add_command("hold", hold_command([](SDL_Keycode) {}));
    runner.add_condition("count>=", [](const std::string& n) { return std::stoi(n) < 0; });
    runner.add_condition("never", [](const std::string&) { return false; });
    const FailCase cases[] = {
        {"wait", "script line 1: stod"},
        {"\n\nwait soon", "script line 3: stod"},
        {"hold up", "script line 1: stod"},
        {"frobnicate 1", "script line 1: unknown command frobnicate"},
        {"skipif never missing", "script line 1: label not found: missing"},
        {"label back\nskipif never back", "script line 2: label not found: back"},
        {"expect never", "script line 1: expectation failed: never"},
        {"expect nothing-like-it", "script line 1: expectation failed: nothing-like-it"},
        {"expect count>=x", "script line 1: stoi"},
        {"log a\nuntil count>=x 5\nlog b", "script line 2: stoi"},
        {"until never 0.5\nshot a", "script: timed out waiting for never"},
        {"until never x", "script line 1: stod"},
        // A deadline that never passes would wait for ever.
        {"until never nan", "script line 1: not a finite number of seconds: nan"},
        {"until never inf", "script line 1: not a finite number of seconds: inf"},
        {"until never -inf", "script line 1: not a finite number of seconds: -inf"},
    };
    const ScriptRunner configured = runner;
    for (const FailCase& c : cases) {
        runner = configured;
        iteration = 0;
        clock = 0;
        testing::internal::CaptureStderr();
        const ScriptEnd end = drive(c.script, 1000);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(end, ScriptEnd::failed) << c.script;
        EXPECT_NE(err.find("error " + std::string(c.message) + "\n"), std::string::npos) << c.script << "\n" << err;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(RunnerTest, UntilWaitsForItsConditionOrTimesOut) {
    bool ready = false;
    runner.add_condition("ready", [&](const std::string&) { return ready; });
    runner.steps = parse_script("until ready 5\nshot after");
    for (; iteration < 100; ++iteration) {
        clock += kStep;
        if (iteration == 40) ready = true;
        ASSERT_EQ(runner.run(clock), ScriptEnd::running);
    }
    // Tested first in the iteration after the `until`; the next step runs in
    // the iteration that finds the condition true.
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{{"shot after", 40}}));
}

TEST_F(RunnerTest, UntilWithoutTimeWaitsThirtySeconds) {
    runner.add_condition("never", [](const std::string&) { return false; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(drive("until never\nshot x"), ScriptEnd::failed);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(clock, 30.0);
    EXPECT_LT(clock, 30.0 + 2 * kStep);
}

TEST_F(RunnerTest, UntilAsTheLastStepIsNeverTested) {
    int tests = 0;
    runner.add_condition("never", [&](const std::string&) {
        ++tests;
        return false;
    });
    EXPECT_EQ(drive("until never 0.1", 100), ScriptEnd::running);
    EXPECT_EQ(tests, 0);
}

// A quit request that arrives while many steps without delay run is seen
// between two steps; the rest of the steps wait for the next run.
TEST_F(RunnerTest, InterruptStopsARunBetweenTwoSteps) {
    bool pending = false;
    int asked = 0;
    runner.set_interrupt([&] {
        ++asked;
        return pending;
    });
    runner.add_command("request", [&](const ScriptStep&, ScriptRunner&) {
        pending = true;
        return StepResult{};
    });
    runner.steps = parse_script("shot a\nshot b\nrequest\nshot c\nshot d\nshot e");
    EXPECT_EQ(runner.run(kStep), ScriptEnd::running);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{{"shot a", 0}, {"shot b", 0}}));
    EXPECT_EQ(asked, 3);  // between the steps, not before the first
    // Still pending: each run takes one step, so the script goes on.
    ++iteration;
    EXPECT_EQ(runner.run(2 * kStep), ScriptEnd::running);
    EXPECT_EQ(ran.size(), 3u);
    pending = false;
    ++iteration;
    EXPECT_EQ(runner.run(3 * kStep), ScriptEnd::running);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{
                       {"shot a", 0}, {"shot b", 0}, {"shot c", 1}, {"shot d", 2}, {"shot e", 2}}));
}

TEST_F(RunnerTest, SkipifJumpsToTheFollowingLabelWhenItsConditionHolds) {
    runner.add_condition("yes", [](const std::string&) { return true; });
    runner.add_condition("no", [](const std::string&) { return false; });
    EXPECT_EQ(drive("skipif yes end\nshot skipped\nlabel end\nskipif no other\nshot kept\nlabel other\nlabel end", 5),
              ScriptEnd::running);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{{"shot kept", 0}}));
}

TEST_F(RunnerTest, ExpectLogsWhatHolds) {
    runner.add_condition("yes", [](const std::string&) { return true; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(drive("expect yes\nlog  hello\nquit"), ScriptEnd::quit);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("info  script: ok yes\n"), std::string::npos) << err;
    EXPECT_NE(err.find("info  script:  hello\n"), std::string::npos) << err;
}

TEST_F(RunnerTest, HoldPressesAtOnceAndReleasesAfterItsTime) {
    std::vector<std::pair<SDL_Keycode, int>> pressed;
    runner.add_command("hold", hold_command([&](SDL_Keycode key) { pressed.emplace_back(key, iteration); }));
    EXPECT_EQ(drive("hold up 2\nshot after\nquit"), ScriptEnd::quit);
    EXPECT_EQ(pressed, (std::vector<std::pair<SDL_Keycode, int>>{{SDLK_UP, 0}}));
    const int up = due_iteration(0, 2.0);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{{"up up", up}, {"shot after", up}}));
    // The inserted steps carry the line of the `hold`.
    ASSERT_EQ(runner.steps.size(), 5u);
    EXPECT_EQ(runner.steps[1].line, 1);
    EXPECT_EQ(runner.steps[2].line, 1);
}

TEST_F(RunnerTest, ARowMayInsertManyStepsWhileItRuns) {
    runner.add_command("grow", [](const ScriptStep& step, ScriptRunner& r) {
        std::vector<ScriptStep> more(500, ScriptStep{"label", {"x"}, step.line});
        r.insert_next(more);
        // The step stays readable after the list grew.
        r.insert_next({ScriptStep{"shot", {step.args.at(0)}, step.line}});
        return StepResult{};
    });
    EXPECT_EQ(drive("grow mine\nquit"), ScriptEnd::quit);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, int>>{{"shot mine", 0}}));
}

TEST(ScriptConditionTest, NamesEndingInEqualsTakeTheRest) {
    ScriptRunner runner;
    std::string seen;
    runner.add_condition("screen=", [&](const std::string& rest) {
        seen = rest;
        return rest == "Title";
    });
    runner.add_condition("score>=", [](const std::string& n) { return 50 >= std::stoi(n); });
    runner.add_condition("panel", [](const std::string& rest) { return rest.empty(); });
    EXPECT_TRUE(runner.holds("screen=Title"));
    EXPECT_FALSE(runner.holds("screen=Game"));
    EXPECT_EQ(seen, "Game");
    EXPECT_TRUE(runner.holds("score>=50"));
    EXPECT_FALSE(runner.holds("score>=51"));
    EXPECT_TRUE(runner.holds("panel"));
    EXPECT_FALSE(runner.holds("panelx"));
    EXPECT_FALSE(runner.holds("menuq"));
    EXPECT_FALSE(runner.holds(""));
    EXPECT_FALSE(runner.holds("screen"));
}

}  // namespace
}  // namespace kvr
