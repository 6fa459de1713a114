// Setup media for testing the import: a setup folder laid out as the game's
// CD lays it out, and archives of such a tree (tar, zip and 7z through
// libarchive, and a stored RAR 4 archive written here, since no RAR writer is
// at hand). Everything in them is made by this project.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::synth {

// Where the installed game tree lies inside the setup folder.
inline constexpr std::string_view kSetupGameRoot = "Kurulum1/Program Files/Orkamet/Velmora Kavrel";

// Writes a setup folder into `dir`: Kurulum1 with the synthetic game folder
// under kSetupGameRoot and a few setup files beside it, and Kurulum2.
void write_setup_folder(const std::filesystem::path& dir);

// One entry of a test archive, its name stored exactly as given.
struct ArchiveEntry {
    enum class Kind { kFile, kFolder, kSymlink, kHardlink };
    std::string name;
    std::string data;  // file content
    Kind kind = Kind::kFile;
    std::string link;  // link target
};

// Every file under `dir` as a file entry named by its path relative to `dir`
// with '/' separators and `prefix` in front, in path order.
std::vector<ArchiveEntry> entries_of(const std::filesystem::path& dir, std::string_view prefix = "");

enum class ArchiveFormat { kTar, kZip, k7z };

// Writes the entries as an archive of the given format (libarchive).
void write_archive(const std::filesystem::path& path, ArchiveFormat format, const std::vector<ArchiveEntry>& entries);

// The bytes of a RAR 4 archive holding the files and folders of `entries`
// uncompressed (method "store"); '/' in names is stored as '\', the way RAR
// writes names. Links are not supported.
std::vector<std::uint8_t> rar4_stored(const std::vector<ArchiveEntry>& entries);

}  // namespace kvr::synth
