// The command line of kvr-synthgame and what it prints once the folder is
// written.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

// kvr-synthgame [--verbose] FOLDER
struct SynthCommand {
    std::filesystem::path folder;
    bool verbose = false;  // list every file written
};

inline constexpr std::string_view kSynthUsage =
    "usage: kvr-synthgame [--verbose] FOLDER\n"
    "Writes a synthetic game folder (made by this project, no original content).\n"
    "  --verbose  list every file written, with its size\n";

// The arguments after the program's name; nothing for a command line it
// does not take (no folder, two folders, an unknown option).
std::optional<SynthCommand> parse_synth_command(std::span<const std::string_view> args);

// The summary line (version, files, bytes, folder), after one line per file
// (size and game-relative name) when `verbose`.
std::string written_report(const std::vector<FolderWriter::Entry>& written, const std::filesystem::path& folder,
                           bool verbose);

}  // namespace kvr::synth
