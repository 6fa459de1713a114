// Import of the game from its setup media: a setup folder (the CD or a copy of
// it, with Kurulum1/Kurulum2) or an archive of it (RAR, zip, tar, 7z, ...).
// The installed game tree inside the media ("program files/Orkamet/Velmora
// Kavrel...", any letter case) is copied into a target folder, which then is a
// game folder the rest of the program can read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kvr {

// Copies the game out of `source` (a folder or a regular file holding an
// archive) into `target`.
//
// The new tree is assembled in the sibling folder `target` + ".import",
// checked with validate_game_dir, synced to the disk and only then swapped in
// for `target` (the old one is renamed to `target` + ".old" for the moment of
// the swap, then removed). A tree that fails the check is refused with the
// check's report, and on any failure the previous `target` is left as it was.
//
// The whole import holds an exclusive lock on the file `target` + ".lock";
// while another import holds it, this one fails with "another import is
// running". At its start it first puts back what an interrupted import left
// (see restore_interrupted_import).
//
// Inside one archive the first entry of a name wins: later entries whose
// path equals an earlier one after lowering the letters A to Z are skipped,
// and folders keep the spelling they were first seen with, since the game
// looks its files up without regard to letter case. A setup folder is read
// in name order with the same rule.
//
// Throws std::runtime_error with the reason (the system's own for a failed
// write, such as "No space left on device"); names and paths in the message
// have their control bytes escaped.
void import_game(const std::filesystem::path& source, const std::filesystem::path& target);

// The most the files taken from an archive may add up to. A setup CD holds
// about 700 MB; an archive that unpacks to more is damaged or a
// decompression bomb, and is refused before it fills the disk.
inline constexpr std::uint64_t kMaxImportBytes = std::uint64_t{4} << 30;

// The most entries an archive may hold; the game has a few thousand files.
inline constexpr std::uint64_t kMaxImportEntries = 100000;

// import_game with another bound on the bytes taken from an archive: more
// fails with "<source>: the archive unpacks to more than <max_bytes> bytes".
// Whatever the bound, an archive whose files do not fit the free space of the
// target's file system fails with "<source>: the game does not fit the free
// space on the disk (<n> bytes free)" before the disk is full.
void import_game(const std::filesystem::path& source, const std::filesystem::path& target, std::uint64_t max_bytes);

// Repairs what an import killed in the middle of its work leaves beside
// `target`: a `target` + ".old" without `target` (the swap was cut between
// its two renames) is renamed back, a leftover ".old" beside a `target` is
// removed, and so is a stale `target` + ".import". Does nothing while an
// import into `target` is running, and nothing when there is nothing to
// repair. Failures are not reported: the next import tries again.
void restore_interrupted_import(const std::filesystem::path& target);

// For tests only: when set, called at each step of the swap, before it is
// done: "aside" (target -> .old), "in" (.import -> target) and "clean"
// (removing .old). Null in the program.
using ImportSwapHook = void (*)(std::string_view step);
extern ImportSwapHook import_swap_hook;

}  // namespace kvr
