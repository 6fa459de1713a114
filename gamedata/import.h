// Import of the game from its setup media: a setup folder (the CD or a copy of
// it, with Kurulum1/Kurulum2) or an archive of it (RAR, zip, tar, 7z, ...).
// The installed game tree inside the media ("program files/Orkamet/Velmora
// Kavrel...", any letter case) is copied into a target folder, which then is a
// game folder the rest of the program can read.
#pragma once

#include <filesystem>

namespace kvr {

// Copies the game out of `source` (a folder or an archive) into `target`.
// The new tree is assembled in the sibling folder `target` + ".import" and
// replaces `target` only once it is complete and holds at least one file; on
// any failure the previous `target` is left as it was. Throws
// std::runtime_error (or std::filesystem::filesystem_error) with the reason.
void import_game(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kvr
