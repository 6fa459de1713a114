// Runs the current test again in a child process of the test program, for
// work whose end the leak checker cannot judge in the test's own process
// (Mesa's EGL display outlives the driver library SDL unloads at its end).
// The child finds `variable` set to `value` and does the work instead.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr::test {

// The child runs with the synthetic game folder and the source folder of
// this run, `scratch` as its home, SDL's offscreen video and dummy audio
// drivers and no leak check, plus `extra_env`.
inline ProgramRun run_this_test_in_child(const std::string& variable, const std::string& value,
                                         const std::filesystem::path& scratch, std::chrono::seconds limit,
                                         const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env = {variable + "=" + value,
                                    "KVR_TEST_GAME_DIR=" + synthetic_game_dir().string(),
                                    "KVR_SOURCE_DIR=" + source_dir().string(),
                                    "HOME=" + scratch.string(),
                                    "SDL_VIDEO_DRIVER=offscreen",
                                    "SDL_AUDIO_DRIVER=dummy",
                                    "PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
    return run_program({"/proc/self/exe", filter}, env, scratch, limit);
}

}  // namespace kvr::test
