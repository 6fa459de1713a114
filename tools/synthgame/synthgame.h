// The synthetic game folder generator: writes a whole game folder in the
// game's own formats, made from nothing of the original game (simple shapes,
// procedural pictures, generated tones, Turkish placeholder texts of our own).
// The output depends only on kSynthVersion: two runs give identical bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::synth {

// Raised whenever the generator's output changes.
inline constexpr int kSynthVersion = 11;

// Writes files under a folder, by game-relative names with backslashes as the
// game writes them ("maps\giris.jpg"); folders are made as needed. Keeps a
// list of what it wrote, in order.
class FolderWriter {
public:
    explicit FolderWriter(std::filesystem::path root);

    void put(std::string_view rel, std::span<const std::uint8_t> bytes);
    void put(std::string_view rel, std::string_view bytes);

    // The real path of a game-relative name under the root.
    std::filesystem::path path_of(std::string_view rel) const;

    struct Entry {
        std::string name;
        std::uint64_t size = 0;
    };
    const std::vector<Entry>& written() const { return written_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<Entry> written_;
};

// Writes the complete synthetic game folder into `dir` (made when missing;
// files already there are replaced) and returns what was written.
std::vector<FolderWriter::Entry> write_game_folder(const std::filesystem::path& dir);

// The parts of the folder, each writing its own files.
void write_pictures(FolderWriter& out);
// Number of traffic sign pictures Bolumler\Diger\TIsaret\Levha1.jpg ... LevhaN.jpg: one
// for each kind of sign the question bank asks about.
inline constexpr int kSignPictures = 30;
void write_sounds(FolderWriter& out);
// The speech clips and the movies (tools/synthgame/media.h describes them).
void write_speech(FolderWriter& out);
void write_movies(FolderWriter& out);
// QV.vdd, Data\SoruBank.dat, Data\UserData.dat and the help document bilgi.html.
void write_config_files(FolderWriter& out);
// 3DS and SMD models.
void write_models(FolderWriter& out);
// The town scenery the maps place (Bolumler\SehirN) and their loading pictures.
void write_scenery(FolderWriter& out);
// Kavrel.exe with its forms and texts.
void write_executable(FolderWriter& out);

// A small deterministic generator (xorshift) for procedural content; the
// standard distributions are not used because their results may differ
// between library versions.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A value in [0, 1).
    double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }

private:
    std::uint32_t state_;
};

}  // namespace kvr::synth
