// Runs a program as a child process under a time limit: its exit status and
// what it wrote on standard output and standard error. A child still running
// at the limit is killed and reported as timed out, so a run that never ends
// fails its test instead of hanging the test run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gamedata/fs.h"

namespace kvr::test {

struct ProgramRun {
    int status = -1;         // the exit status; -1 when killed or not started
    bool started = false;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Called about every 10 ms while the child runs, with its process id and
// what it has written to standard error so far.
using WhileRunning = std::function<void(pid_t pid, const std::string& err)>;

// Runs argv[0] with exactly the given environment; standard input is
// /dev/null, standard output and error go to files in `scratch`.
inline ProgramRun run_program(std::vector<std::string> argv, std::vector<std::string> env,
                              const std::filesystem::path& scratch, std::chrono::milliseconds limit,
                              const WhileRunning& while_running = {}) {
    const std::filesystem::path out = scratch / "stdout", err = scratch / "stderr";
    std::vector<char*> argv_c, env_c;
    for (auto& a : argv) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);
    for (auto& e : env) env_c.push_back(e.data());
    env_c.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun result;
    if (spawned != 0) return result;
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (while_running) while_running(pid, read_text(err));
    }
    if (!result.timed_out && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = read_text(out);
    result.err = read_text(err);
    return result;
}

// A program's log without its time stamps: "[%8.3f] " cut from each line.
inline std::string without_times(const std::string& log) {
    std::string result;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + at, end - at);
        if (line.starts_with('[')) {
            const std::size_t close = line.find("] ");
            if (close != std::string_view::npos) line.remove_prefix(close + 2);
        }
        result.append(line);
        result.push_back('\n');
        at = end + 1;
    }
    return result;
}

}  // namespace kvr::test
