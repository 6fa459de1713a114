/*
 * Gives tests their folders: temporary ones that vanish with their TempDir, the synthetic game
 * folder and the source folder. The last two come from environment variables, where an empty value
 * counts as unset, and each has a fallback.
 */
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tools/synthgame/synthgame.h"

namespace kvr::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kvr-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which would end the program
    // inside a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& rel, std::string_view bytes) const {
    const fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

fs::path TempDir::write(const fs::path& rel, const std::vector<std::uint8_t>& bytes) const {
    return write(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path synthetic_game_dir() {
    const char* dir = std::getenv("KVR_TEST_GAME_DIR");
    if (dir && *dir) return dir;
    // Run outside ctest: the folder is written once for this run, into a
    // temporary folder removed at exit.
    static const TempDir made;
    // Initialised after `made`, so the folder exists before it is filled; being static, it fills
    // the folder on the first call only.
    static const bool written = [] {
        std::fprintf(stderr,
                     "KVR_TEST_GAME_DIR is not set: writing the synthetic game folder to %s for this run "
                     "(ctest shares one; or run kvr-synthgame <dir> and set KVR_TEST_GAME_DIR=<dir>)\n",
                     made.path().c_str());
        synth::write_game_folder(made.path());
        return true;
    }();
    (void)written;
    return made.path();
}

fs::path source_dir() {
    const char* dir = std::getenv("KVR_SOURCE_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(KVR_DEFAULT_SOURCE_DIR);
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace kvr::test
