// Running the encoders of the bootstrap (lame, ffmpeg) on files of our own:
// a scratch folder removed afterwards, and a program run with fixed
// arguments and no shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvr::synth {

// A fresh folder under /tmp, removed with everything in it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs args[0] (looked up on PATH) with the arguments and waits for it.
// Throws "cannot run <program> (...)" when it cannot be started, and
// "<program> failed to encode <what>" when it does not end with status 0.
void run_tool(const std::vector<std::string>& args, const std::string& what);

}  // namespace kvr::synth
