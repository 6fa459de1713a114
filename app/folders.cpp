#include "app/folders.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <system_error>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include "gamedata/import.h"

namespace kvr {

namespace fs = std::filesystem;

fs::path pref_dir() {
    char* path = SDL_GetPrefPath("", "velmora-kavrel");
    if (!path) return {};
    fs::path result(path);
    SDL_free(path);
    return result;
}

fs::path remembered_path(const fs::path& profile) {
    return profile.empty() ? fs::path() : profile / "gamedir.txt";
}

bool write_remembered(const fs::path& file, const fs::path& game) {
    fs::path tmp = file;
    tmp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << game.native();
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

fs::path import_into_profile(const fs::path& source, const fs::path& profile) {
    if (profile.empty()) {
        std::fprintf(stderr, "import failed: %s\n", "no profile folder to import into (the user's data folder is unknown)");
        return {};
    }
    const fs::path target = profile / "game";
    std::fprintf(stderr, "importing %s -> %s\n", source.c_str(), target.c_str());
    try {
        import_game(source, target);
        return target;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import failed: %s\n", e.what());
        return {};
    }
}

fs::path data_dir_for(const fs::path& program_dir) {
    const fs::path candidates[] = {
        program_dir / "data",
        program_dir.parent_path() / "data",
        program_dir.parent_path() / "share" / "velmora-kavrel",
        fs::path(KVR_SOURCE_SHARE_DIR),
    };
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate / "maps.json", ec))) return candidate;
    }
    return "data";
}

fs::path default_data_dir(const char* argv0) {
    fs::path program_dir;
    if (const char* base = SDL_GetBasePath()) {
        program_dir = fs::path(base).parent_path();
    } else if (argv0) {
        program_dir = fs::path(argv0).parent_path();
    }
    return data_dir_for(program_dir);
}

}  // namespace kvr
