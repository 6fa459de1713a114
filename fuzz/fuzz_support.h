// Helpers shared by the fuzz targets: invariant checks that stop the run with
// a message, and a scratch file for readers that take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kvr::fuzz {

// The messages go to standard output: scripts/fuzz closes standard error,
// where the readers log their warnings, and libFuzzer keeps its own reports
// on a copy of it.

// Stops the run (libFuzzer records the input) when an invariant fails.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("invariant broken: %s\n", what);
        std::fflush(stdout);
        std::abort();
    }
}

// A reader's documented failure: the message must begin with `prefix`.
inline void expect_message(const std::exception& e, std::string_view prefix) {
    if (std::string_view(e.what()).rfind(prefix, 0) != 0) {
        std::printf("unexpected error text: %s\n", e.what());
        std::fflush(stdout);
        std::abort();
    }
}

// A folder of this process under the system's temporary folder, emptied when
// made and removed at exit; fuzz runs in parallel do not share it.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view tag)
        : path_(std::filesystem::temp_directory_path() /
                ("kvr-fuzz-" + std::string(tag) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file under the folder (parents made) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, const std::uint8_t* data, std::size_t size) const {
        const auto file = path_ / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (size != 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(static_cast<bool>(out), "scratch file written");
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace kvr::fuzz
