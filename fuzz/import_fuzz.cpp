// Import from an archive of the setup media: any archive gives either a game
// folder or an error, and nothing is ever written outside the folder that
// the import assembles, whatever names, links or folders the archive holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "gamedata/import.h"

using kvr::fuzz::check;
namespace fs = std::filesystem;

namespace {

// The only names a folder may hold after an import.
void check_only(const fs::path& folder, std::initializer_list<std::string_view> names) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        check(std::find(names.begin(), names.end(), name) != names.end(), "nothing written beside the import");
    }
}

}  // namespace

// A smaller bound than the program's: a decompression bomb is refused all
// the same, without writing gigabytes per input.
constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kvr::fuzz::ScratchDir scratch("import");
    // The archive lies beside the chain that leads to the target, so that a
    // name climbing out of the target with ".." lands in a folder checked
    // below.
    const fs::path source = scratch.write("setup.rar", data, size);
    const fs::path outer = scratch.path() / "outer";
    const fs::path target = outer / "inner" / "game";
    try {
        kvr::import_game(source, target, kMaxBytes);
        check(fs::is_directory(target), "a successful import leaves the game folder");
        std::uint64_t total = 0;
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            if (e.is_regular_file()) total += e.file_size();
        }
        check(total <= kMaxBytes, "no more than the bound unpacked");
    } catch (const std::runtime_error&) {
    }
    check_only(scratch.path(), {"setup.rar", "outer"});
    if (fs::exists(outer)) {
        check_only(outer, {"inner"});
        // The import's lock file stays; its work folder is removed whatever
        // the outcome.
        check_only(outer / "inner", {"game", "game.lock"});
        // Only folders and regular files: links in the archive are not made.
        if (fs::exists(target)) {
            for (const auto& e : fs::recursive_directory_iterator(target)) {
                check(!e.is_symlink() && (e.is_directory() || e.is_regular_file()), "only files and folders");
            }
        }
    }
    std::error_code ec;
    fs::remove_all(outer, ec);
    return 0;
}
