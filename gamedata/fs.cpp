#include "gamedata/fs.h"

#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr {

namespace fs = std::filesystem;

namespace {

bool is_separator(char ch) { return ch == '/' || ch == '\\'; }

// The components of a game-relative name, without empty and "." ones.
std::vector<std::string_view> split_components(std::string_view rel) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rel.size(); ++i) {
        if (i == rel.size() || is_separator(rel[i])) {
            const std::string_view part = rel.substr(start, i - start);
            if (!part.empty() && part != ".") parts.push_back(part);
            start = i + 1;
        }
    }
    return parts;
}

// Says once per process that `dir` holds several names that differ only in
// letter case, and which one is read.
void warn_ambiguous_once(const fs::path& dir, const std::string& lowered, const fs::path& chosen) {
    static std::mutex mutex;
    static std::set<std::pair<fs::path, std::string>> warned;
    {
        const std::lock_guard lock(mutex);
        if (!warned.emplace(dir, lowered).second) return;
    }
    log_warn("{}: several names differ only in letter case from '{}'; using {}", dir.string(), lowered,
             chosen.filename().string());
}

// The entry of `dir` whose name equals `lowered` after ASCII lowering;
// nothing when the folder cannot be listed or no entry matches. Of several
// such entries the one whose name sorts first byte by byte is taken, so that
// the result does not depend on the order of the listing, and the ambiguity
// is reported once. A failure while stepping through an opened listing
// propagates.
std::optional<fs::path> scan_folder(const fs::path& dir, const std::string& lowered) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> found;
    bool ambiguous = false;
    for (const fs::directory_iterator end; it != end; ++it) {
        if (to_lower_ascii(it->path().filename().native()) != lowered) continue;
        if (found) {
            ambiguous = true;
            if (it->path().filename().native() >= found->filename().native()) continue;
        }
        found = it->path();
    }
    if (ambiguous) warn_ambiguous_once(dir, lowered, *found);
    return found;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<fs::path> GameFs::find(std::string_view rel) const {
    fs::path current = root;
    int depth = 0;  // levels below root; ".." may not take it below zero
    for (const std::string_view part : split_components(rel)) {
        if (part == "..") {
            if (depth == 0) return std::nullopt;
            --depth;
        } else {
            ++depth;
        }
        fs::path candidate = current / fs::path(std::string(part));
        std::error_code ec;
        if (fs::exists(fs::status(candidate, ec))) {
            current = std::move(candidate);
            continue;
        }
        auto found = scan_folder(current, to_lower_ascii(part));
        if (!found) return std::nullopt;
        current = std::move(*found);
    }
    return current;
}

fs::path GameFs::need(std::string_view rel) const {
    if (auto found = find(rel)) return *found;
    throw std::runtime_error("game file not found: " + std::string(rel) + " (under " + root.string() + ")");
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the
    // descriptor is then refused unless it is a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw std::runtime_error("cannot open " + path.string());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw std::runtime_error("cannot open " + path.string());
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("cannot open " + path.string() + " (not a regular file)");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot read " + path.string());
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string read_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kvr
