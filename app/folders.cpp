/*
 * Works out the per-user and program folders and writes into the profile. pref_dir gives the
 * profile folder, and the remembered file and the imported game are paths derived from it; an
 * empty profile stays empty through these helpers, so nothing is joined to it and lands in the
 * working folder. write_remembered goes through replace_file, which swaps in a finished file, and
 * import_into_profile turns an import's exception into an empty path with a reason. The data
 * folder is independent of the profile and is recognised by its maps.json.
 */
#include "app/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include "gamedata/fs.h"
#include "gamedata/import.h"
#include "gamedata/log.h"

namespace kvr {

namespace fs = std::filesystem;

fs::path pref_dir() {
    // SDL would take a relative XDG_DATA_HOME relative to the working folder
    // and make the profile there, and an empty one as the root folder.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // An empty path is not absolute, so an empty variable takes this branch just like "data/x"; an
    // unset one goes on to SDL.
    if (data_home && !fs::path(data_home).is_absolute()) {
        const char* home = std::getenv("HOME");
        if (!home || !fs::path(home).is_absolute()) return {};
        // The last, empty part ends the path with a separator, as SDL_GetPrefPath's result does.
        const fs::path dir = fs::path(home) / ".local" / "share" / "velmora-kavrel" / "";
        std::error_code ec;
        fs::create_directories(dir, ec);
        // A folder that exists already is no error for create_directories, so later runs pass here
        // too.
        return ec ? fs::path() : dir;
    }
    char* path = SDL_GetPrefPath("", "velmora-kavrel");
    if (!path) return {};
    fs::path result(path);
    SDL_free(path);
    return result;
}

fs::path remembered_path(const fs::path& profile) {
    return profile.empty() ? fs::path() : profile / "gamedir.txt";
}

fs::path imported_game_path(const fs::path& profile) { return profile.empty() ? fs::path() : profile / "game"; }

bool write_remembered(const fs::path& file, const fs::path& game, std::string* reason) {
    return replace_file(file, game.native(), reason);
}

bool replace_file(const fs::path& file, std::string_view text, std::string* reason) {
    // The temporary file lies beside the target so that both are on one file system, which rename
    // needs.
    fs::path tmp = file;
    tmp += ".tmp";
    const auto fail = [&](const fs::path& what, int error) {
        if (reason) *reason = "cannot write " + escape_log_text(what.string()) + ": " + std::generic_category().message(error);
        std::error_code ec;
        fs::remove(tmp, ec);
        return false;
    };
    // O_TRUNC drops what an interrupted run left behind, and O_NOFOLLOW makes the open fail on a
    // symbolic link instead of writing through it.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(tmp, errno);
    // Takes the error as an argument because close may overwrite errno before the message is
    // built.
    const auto fail_open = [&](int error) {
        ::close(fd);
        return fail(tmp, error);
    };
    std::size_t done = 0;
    // write may take only part of the text: after 4096 of 10000 bytes the next call starts at byte
    // 4096. A signal's interruption is retried, while a result of 0 counts as an I/O error, since
    // retrying it could loop forever.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail_open(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // On the disk before it replaces the earlier file; a file system may
    // report a lost write only when the file is closed.
    if (::fsync(fd) != 0) return fail_open(errno);
    // Uses `fail`, not `fail_open`, as the descriptor must not be closed a second time.
    if (::close(fd) != 0) return fail(tmp, errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(file, errno);
    return true;
}

fs::path import_into_profile(const fs::path& source, const fs::path& profile, std::string* reason) {
    if (profile.empty()) {
        const char* why = "no profile folder to import into (the user's data folder is unknown)";
        std::fprintf(stderr, "import failed: %s\n", why);
        if (reason) *reason = why;
        return {};
    }
    const fs::path target = imported_game_path(profile);
    std::fprintf(stderr, "importing %s -> %s\n", escape_log_text(source.string()).c_str(),
                 escape_log_text(target.string()).c_str());
    try {
        import_game(source, target);
        return target;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import failed: %s\n", e.what());
        if (reason) *reason = e.what();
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
        // Looks at the entry itself without following it, so a symbolic link named maps.json
        // counts whatever it points to.
        if (fs::exists(fs::symlink_status(candidate / "maps.json", ec))) return candidate;
    }
    return "data";
}

fs::path default_data_dir(const char* argv0) {
    fs::path program_dir;
    if (const char* base = SDL_GetBasePath()) {
        // SDL's base path ends with a separator, and parent_path takes off just that:
        // "/opt/k/bin/" becomes "/opt/k/bin", whose parent data_dir_for can then search.
        program_dir = fs::path(base).parent_path();
    } else if (argv0) {
        program_dir = fs::path(argv0).parent_path();
    }
    return data_dir_for(program_dir);
}

}  // namespace kvr
