/*
 * Starts an encoder directly from an argument list and blocks until it ends, with failures
 * reported as exceptions. The scratch folder lives as long as its object, so the object must
 * outlive the use of files inside it.
 */
#include "tools/synthgame/external_tool.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvr::synth {

ScratchFolder::ScratchFolder() {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/kvr-synth-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder for an encoder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void run_tool(const std::vector<std::string>& args, const std::string& what) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A size below 2 means just the closing null, so there is no program to start.
    if (argv.size() < 2 || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + (args.empty() ? std::string() : args[0]) +
                                 " (an encoder installed by scripts/bootstrap)");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed to encode " + what);
}

}  // namespace kvr::synth
