// The driver-profiles file UserData.dat of the save folder: read at start-up
// (the game's own copy seeds a new save folder) and written whole after every
// change, so that no failure in between can cost a driver's record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "gamedata/fs.h"
#include "gamedata/userdata.h"

namespace kvr {

// The profiles at start-up: those of `profiles_path` when it exists, else
// those of the game's "Data\UserData.dat", else none. A failure is the
// warning "profiles ignored: {}" and gives no profiles. A save-folder file
// that cannot be read as profiles is moved aside (move_aside) at once, so
// that the first save cannot overwrite it; the log names its new place.
std::vector<Profile> load_profiles(const std::filesystem::path& profiles_path, const GameFs& game);

// Renames a file that is not usable as profiles to "<path>.damaged" (or
// ".damaged.2", ".damaged.3", ... when taken) and returns the new path.
// Throws std::runtime_error when no free name is found or the rename fails.
std::filesystem::path move_aside(const std::filesystem::path& path);

// Writes the profiles to `path`: into "<path>.tmp", flushed to the disk, then
// renamed over `path`. A file at `path` that does not hold whole profile
// records is moved aside first rather than replaced. Throws "cannot write
// <tmp>" (cannot open, flush or close), "short write <tmp>", or the file
// system's error of the rename; `path` then stays as it was and the
// temporary file is removed.
void write_profiles(const std::filesystem::path& path, const std::vector<Profile>& profiles);

// Merges `profile` into `list` (kvr::save_profile with `code` and `score`)
// and writes the list to `path`. Every failure, the merge's own included, is
// logged as the error "saving profiles: {}" and gives false; the list keeps a
// merge that succeeded.
bool store_profile(const std::filesystem::path& path, std::vector<Profile>& list, Profile& profile,
                   std::string_view code, std::int32_t score);

}  // namespace kvr
