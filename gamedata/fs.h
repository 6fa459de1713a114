// Read access to the user's game folder. The game names its files the Windows
// way (backslashes, any letter case); GameFs resolves such names on a Linux
// disk one component at a time, ignoring ASCII letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/log.h"
#include "gamedata/text.h"

namespace kvr {

class GameFs {
public:
    explicit GameFs(std::filesystem::path root) : root(std::move(root)) {}

    // The real path of a game-relative name ('/' or '\' separated, any ASCII
    // letter case), or nothing when a component does not exist. A ".." that
    // would climb above the game folder is refused: the result never lies
    // outside the folder by way of "..".
    std::optional<std::filesystem::path> find(std::string_view rel) const;

    // As find, but throws std::runtime_error
    // "game file not found: <rel> (under <root>)" when nothing is found.
    std::filesystem::path need(std::string_view rel) const;

    std::filesystem::path root;
};

// The whole file. Throws "cannot open <path>" when it cannot be opened or is
// not a regular file (a folder, FIFO or device is never read), and
// "cannot read <path>" when fewer bytes than its size can be read.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// The same bytes as a string, unconverted.
std::string read_text(const std::filesystem::path& path);

}  // namespace kvr
