// An X server of a test's own (Xvfb on a free display number), for runs that
// must behave under a real display: there SDL's message boxes and dialogs
// block until someone answers them. Stopped when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace kvr::test {

class XServer {
public:
    // Starts /usr/bin/Xvfb; running() tells whether it came up within
    // `limit` (a missing or failing server leaves it false).
    explicit XServer(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (::access(kXvfb, X_OK) != 0) return;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        // The server writes its display number to this descriptor once it
        // takes connections; it picks a number no other server uses.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(kXvfb), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                        const_cast<char*>("0"), const_cast<char*>("640x480x24"), nullptr};
        char* env[] = {nullptr};
        const bool spawned = posix_spawn(&pid_, kXvfb, &actions, nullptr, argv, env) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (!spawned) {
            pid_ = -1;
            ::close(ready[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (number.empty() || number.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{ready[0], POLLIN, 0};
            const int polled = ::poll(&p, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) break;
            char buffer[16];
            const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(ready[0]);
        if (!number.empty() && number.back() == '\n') display_ = ":" + number.substr(0, number.size() - 1);
    }

    ~XServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    // The DISPLAY value of the server (":12").
    const std::string& display() const { return display_; }

private:
    static constexpr const char* kXvfb = "/usr/bin/Xvfb";
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kvr::test
