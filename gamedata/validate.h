// The check of a game folder: the required files that are missing, the key
// files that exist but cannot be read or parsed (with the reason), and the
// data version of the game build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/fs.h"

namespace kvr {

struct ValidationReport {
    // Names of the required files that the folder lacks, in table order.
    std::vector<std::string> missing;
    // "<name>: <reason>" per file that exists but failed its test.
    std::vector<std::string> invalid;
    // "unknown", "v1" or "v2".
    std::string version;

    // The report as lines for a console, the verdict line last.
    std::string text() const;
};

// Why `dir` cannot be a game folder at all, before any file in it is looked
// for: "<dir>: no such folder", "<dir>: not a folder" or
// "<dir>: cannot read (<reason>)", the path's control bytes escaped; nothing
// for a folder that can be listed.
std::optional<std::string> game_dir_problem(const std::filesystem::path& dir);

// Checks the folder. Every problem goes into the report; nothing throws for a
// bad folder, and nothing in it is changed.
ValidationReport validate_game_dir(const GameFs& fs);

}  // namespace kvr
