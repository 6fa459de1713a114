// Helpers shared by the tests: temporary folders, small files, and the
// synthetic game folder that the test run writes once.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file under the folder (parents made) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const;
    std::filesystem::path write(const std::filesystem::path& rel, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

// The synthetic game folder of this test run (KVR_TEST_GAME_DIR, which
// ctest sets); when it is not set, the folder is written once per process to
// a temporary folder (removed at exit), with a note on standard error.
std::filesystem::path synthetic_game_dir();

// The repository root (KVR_SOURCE_DIR, else the folder the tests were built from).
std::filesystem::path source_dir();

// The message of the exception that `run` throws, or "(no error)" when it
// returns. Only exceptions of type E are caught: a reader that throws another
// type still fails the test.
template <typename E = std::exception>
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const E& e) {
        return e.what();
    }
    return "(no error)";
}

// Bytes of a string literal that may hold zero bytes: bytes("a\0b", 3).
std::vector<std::uint8_t> bytes_of(std::string_view s);

}  // namespace kvr::test
