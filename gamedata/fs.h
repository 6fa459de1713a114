// Read access to the user's game folder. The game names its files the Windows
// way (backslashes, any letter case); GameFs resolves such names on a Linux
// disk one component at a time, ignoring ASCII letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // outside the folder by way of "..". Where a folder holds several names
    // that differ only in letter case and none matches exactly, the one that
    // sorts first byte by byte is taken (whatever the listing's order), and a
    // warning names the ambiguity once per process.
    std::optional<std::filesystem::path> find(std::string_view rel) const;

    // As find, but throws std::runtime_error
    // "game file not found: <rel> (under <root>)" when nothing is found.
    std::filesystem::path need(std::string_view rel) const;

    std::filesystem::path root;
};

// An open file descriptor, closed with the object (-1: none).
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) = delete;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole file. Throws "cannot open <path>" when it cannot be opened or is
// not a regular file (a folder, FIFO or device is never read), and
// "cannot read <path>" when fewer bytes than its size can be read.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// The same bytes as a string, unconverted.
std::string read_text(const std::filesystem::path& path);

}  // namespace kvr
