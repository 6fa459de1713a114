/*
 * Maps game-relative names to files below one root folder, writes each in full and keeps a list of
 * what was written. write_game_folder passes a single writer through all the content steps, so the
 * list it returns gathers in the order of the put calls.
 */
#include "tools/synthgame/synthgame.h"

#include <fstream>
#include <stdexcept>

namespace kvr::synth {

namespace fs = std::filesystem;

FolderWriter::FolderWriter(fs::path root) : root_(std::move(root)) {}

fs::path FolderWriter::path_of(std::string_view rel) const {
    fs::path p = root_;
    std::string part;
    for (const char ch : rel) {
        if (ch == '\\' || ch == '/') {
            // Empty parts are skipped, so a leading or doubled separator adds nothing;
            // Video\lapsu.avi becomes Video/lapsu.avi below the root.
            if (!part.empty()) p /= part;
            part.clear();
        } else {
            part.push_back(ch);
        }
    }
    if (!part.empty()) p /= part;
    return p;
}

void FolderWriter::put(std::string_view rel, std::span<const std::uint8_t> bytes) {
    const fs::path path = path_of(rel);
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Tested after close(), so a failed open, write or final flush throws and no entry is
    // recorded.
    if (!file) throw std::runtime_error("cannot write " + path.string());
    written_.push_back({std::string(rel), bytes.size()});
}

void FolderWriter::put(std::string_view rel, std::string_view bytes) {
    put(rel, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<FolderWriter::Entry> write_game_folder(const fs::path& dir) {
    FolderWriter out(dir);
    fs::create_directories(dir);
    write_config_files(out);
    write_executable(out);
    write_models(out);
    write_scenery(out);
    write_pictures(out);
    write_sounds(out);
    write_speech(out);
    write_movies(out);
    return out.written();
}

}  // namespace kvr::synth
