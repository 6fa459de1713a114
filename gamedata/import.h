// Import of the game from its setup media: a setup folder (the CD or a copy of
// it, with Kurulum1/Kurulum2) or an archive of it (RAR, zip, tar, 7z, ...).
// The installed game tree inside the media ("program files/Orkamet/Velmora
// Kavrel...", any letter case) is copied into a target folder, which then is a
// game folder the rest of the program can read.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kvr {

// Copies the game out of `source` (a folder or an archive) into `target`.
// The new tree is assembled in the sibling folder `target` + ".import" and
// replaces `target` only once it is complete and holds at least one file; on
// any failure the previous `target` is left as it was. Throws
// std::runtime_error (or std::filesystem::filesystem_error) with the reason.
void import_game(const std::filesystem::path& source, const std::filesystem::path& target);

// The most the files taken from an archive may add up to. A setup CD holds
// about 700 MB; an archive that unpacks to more is damaged or a
// decompression bomb, and is refused before it fills the disk.
inline constexpr std::uint64_t kMaxImportBytes = std::uint64_t{4} << 30;

// import_game with another bound on the bytes taken from an archive: more
// fails with "<source>: the archive unpacks to more than <max_bytes> bytes".
void import_game(const std::filesystem::path& source, const std::filesystem::path& target, std::uint64_t max_bytes);

}  // namespace kvr
