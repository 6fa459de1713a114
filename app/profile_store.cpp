/*
 * Loads and saves the driver profiles, replacing the saved file by a rename rather than writing
 * into it. Loading takes the save folder's file or the game's seed copy and turns failures into an
 * empty list. Saving merges one profile into the list, then writes the whole list to a temporary
 * file, syncs it and renames it into place. Both ways set an unusable file aside under a free name
 * first. The helpers report failure by throwing; load_profiles and store_profile catch and log it.
 */
#include "app/profile_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "gamedata/log.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// How many ".damaged" names move_aside tries.
constexpr int kMaxAsideNames = 1000;

// Whether the file at `path` is a profiles file: readable, whole records.
bool holds_profiles(const fs::path& path) {
    // Only the size is tested, not the contents; an empty file passes, as zero records.
    try {
        return read_file(path).size() % kProfileSize == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Only "not found" may count as absent. Any other error throws, so that a file which cannot be
    // examined is not taken for a missing one. A dangling link counts as present, because
    // symlink_status does not follow it.
    if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot examine", path, ec);
    return fs::exists(status);
}

// Writes all bytes to a file and flushes it to the disk. A file it opened
// and could not fill is removed again.
void write_synced(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path.string());
    const auto give_up = [&](const std::string& why) {
        ::close(fd);
        ::unlink(path.c_str());
        throw std::runtime_error(why + path.string());
    };
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 600 of 1000 go out, the next call starts at byte
    // 600. A call interrupted by a signal is repeated, and a result of 0 is a failure, which keeps
    // the loop from running forever.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) give_up("short write ");
        done += static_cast<std::size_t>(n);
    }
    // The sync must come before the caller's rename; otherwise a power cut could leave the final
    // name on a file whose data never reached the disk.
    if (::fsync(fd) != 0) give_up("cannot write ");
    // give_up is not used here because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

fs::path move_aside(const fs::path& path) {
    for (int i = 1; i <= kMaxAsideNames; ++i) {
        fs::path aside = path;
        aside += i == 1 ? std::string(".damaged") : ".damaged." + std::to_string(i);
        // rename would silently replace an earlier damaged file, so taken names are passed over.
        if (entry_exists(aside)) continue;
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (ec) throw std::runtime_error("cannot move " + path.string() + " aside: " + ec.message());
        return aside;
    }
    throw std::runtime_error("cannot move " + path.string() + " aside: every .damaged name is taken");
}

std::vector<Profile> load_profiles(const fs::path& profiles_path, const GameFs& game) {
    try {
        // A failure in this block returns at once and moves nothing; only a failed read of the
        // existing file below goes on to move_aside.
        if (!entry_exists(profiles_path)) {
            const auto seed = game.find("Data\\UserData.dat");
            return seed ? parse_profiles(read_file(*seed)) : std::vector<Profile>{};
        }
    } catch (const std::exception& e) {
        log_warn("profiles ignored: {}", e.what());
        return {};
    }
    try {
        return parse_profiles(read_file(profiles_path));
    } catch (const std::exception& e) {
        log_warn("profiles ignored: {}", e.what());
    }
    try {
        const fs::path aside = move_aside(profiles_path);
        log_warn("the unreadable profiles file was moved to {}; the next save starts a new one", aside.string());
    } catch (const std::exception& e) {
        log_error("profiles: {}; saving will try again before it writes", e.what());
    }
    return {};
}

void write_profiles(const fs::path& path, const std::vector<Profile>& profiles) {
    if (path.empty()) throw std::runtime_error("no save folder");
    // Checked at every save, since the move at start-up may have failed or the file may have
    // changed since.
    if (entry_exists(path) && !holds_profiles(path)) {
        const fs::path aside = move_aside(path);
        log_warn("the unreadable profiles file was moved to {}", aside.string());
    }
    fs::path tmp = path;
    tmp += ".tmp";
    write_synced(tmp, serialize_profiles(profiles));
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        // A separate code keeps the rename's own error for the exception.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw fs::filesystem_error("cannot rename", tmp, path, ec);
    }
}

bool store_profile(const fs::path& path, std::vector<Profile>& list, Profile& profile, std::string_view code,
                   std::int32_t score) {
    try {
        save_profile(list, profile, code, score);
        write_profiles(path, list);
        return true;
    } catch (const std::exception& e) {
        log_error("saving profiles: {}", e.what());
        return false;
    }
}

}  // namespace kvr
