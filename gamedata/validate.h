// The check of a game folder: the required files that are missing, the key
// files that exist but cannot be read or parsed (with the reason), and the
// data version of the game build.
#pragma once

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

// Checks the folder. Every problem goes into the report; nothing throws for a
// bad folder, and nothing in it is changed.
ValidationReport validate_game_dir(const GameFs& fs);

}  // namespace kvr
