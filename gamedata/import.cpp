#include "gamedata/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "gamedata/fs.h"
#include "gamedata/log.h"
#include "gamedata/text.h"
#include "gamedata/validate.h"

namespace kvr {

ImportSwapHook import_swap_hook = nullptr;

namespace fs = std::filesystem;

namespace {

// Read block size of the archive reader and size of the one copy buffer.
constexpr std::size_t kBlockSize = 65536;

// A path or name for a message: control bytes escaped, so that a name taken
// from an archive cannot drive the terminal the message is shown on.
std::string shown(const fs::path& p) { return escape_log_text(p.string()); }

std::string system_reason(int error) { return std::generic_category().message(error); }

fs::path sibling(const fs::path& target, const char* suffix) {
    fs::path p = target;
    p += suffix;
    return p;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// An archive reader over a file descriptor of its own; the reader goes
// before the descriptor.
struct Archive {
    UniqueFd fd;
    ArchivePtr reader;
    archive* get() const { return reader.get(); }
};

std::string archive_error(archive* a) {
    const char* text = archive_error_string(a);
    return text ? escape_log_text(text) : "";
}

[[noreturn]] void throw_archive_error(const fs::path& source, archive* a) {
    throw std::runtime_error(shown(source) + ": " + archive_error(a));
}

[[noreturn]] void throw_not_file_or_folder(const fs::path& source) {
    throw std::runtime_error(shown(source) + ": not a folder or a regular file");
}

// Every archive format libarchive reads except mtree: an mtree "archive" is a
// manifest whose entries take their contents from files already on this
// disk, so importing one could copy any file the user can read.
void enable_archive_formats(archive* a) {
    archive_read_support_format_7zip(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_empty(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_warc(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_zip(a);
}

// Opens the archive through a descriptor that is checked to be a regular
// file first: a FIFO or a device would block the reader or never end.
// O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
Archive open_archive(const fs::path& path) {
    Archive a{UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), nullptr};
    if (a.fd.get() < 0) throw std::runtime_error(shown(path) + ": " + system_reason(errno));
    struct stat st {};
    if (::fstat(a.fd.get(), &st) != 0) throw std::runtime_error(shown(path) + ": " + system_reason(errno));
    if (!S_ISREG(st.st_mode)) throw_not_file_or_folder(path);
    ::fcntl(a.fd.get(), F_SETFL, ::fcntl(a.fd.get(), F_GETFL) & ~O_NONBLOCK);
    a.reader.reset(archive_read_new());
    if (!a.reader) throw std::runtime_error(shown(path) + ": cannot create an archive reader");
    enable_archive_formats(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_fd(a.get(), a.fd.get(), kBlockSize) != ARCHIVE_OK) throw_archive_error(path, a.get());
    return a;
}

// The next header of the archive, or null at its end. A header that cannot be
// read means a damaged or truncated archive: that is an error, so that a
// partial import is never taken for a whole one. More than
// kMaxImportEntries headers are refused: no setup CD holds that many.
archive_entry* next_header(archive* a, const fs::path& source, std::uint64_t& count) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) throw_archive_error(source, a);
    if (++count > kMaxImportEntries) {
        throw std::runtime_error(shown(source) + ": the archive holds more than " + std::to_string(kMaxImportEntries) +
                                 " entries");
    }
    return entry;
}

// The non-empty components of a path.
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> parts;
    for (const fs::path& part : p) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// A name stored in an archive as a relative, lexically normal path. The
// media come from Windows, so a backslash separates folders just as a slash
// does; a leading root is dropped. "./a" and "x/../a" become "a"; a name that
// climbs out of the archive ("../a") keeps its leading "..".
fs::path archive_name(const char* utf8, const char* raw) {
    const char* name = utf8 ? utf8 : raw;
    if (!name) return {};
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return fs::path(text.substr(first)).lexically_normal();
}

fs::path entry_path(archive_entry* entry) {
    return archive_name(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
}

// The earlier entry a hard link entry names, or nothing for other entries.
std::optional<fs::path> hardlink_path(archive_entry* entry) {
    if (!archive_entry_hardlink(entry)) return std::nullopt;
    return archive_name(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry));
}

// The prefix of `rel` up to the first ".../program files/orkamet/velmora
// kavrel*" (letter case ignored), or nothing.
std::optional<fs::path> game_root(const fs::path& rel) {
    const std::vector<fs::path> parts = components(rel);
    if (parts.size() < 3 || parts.front() == "..") return std::nullopt;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (to_lower_ascii(parts[i - 2].string()) == "program files" &&
            to_lower_ascii(parts[i - 1].string()) == "orkamet" &&
            to_lower_ascii(parts[i].string()).starts_with("velmora kavrel")) {
            fs::path root;
            for (std::size_t k = 0; k <= i; ++k) root /= parts[k];
            return root;
        }
    }
    return std::nullopt;
}

// Game roots found in the media. Roots reached through a symbolic link are
// kept apart: a link named like the later build must never win over the
// real tree it stands beside.
struct Candidates {
    std::set<fs::path> real;
    std::set<fs::path> linked;
};

// The game root to import, from the real roots when there are any: the first
// (in path order) whose title folder ends in "v2" (the later build), else
// the first of all.
fs::path pick(const Candidates& candidates, const fs::path& source) {
    const std::set<fs::path>& from = candidates.real.empty() ? candidates.linked : candidates.real;
    if (from.empty()) {
        throw std::runtime_error("no 'program files/Orkamet/Velmora Kavrel' folder in " + shown(source));
    }
    for (const fs::path& candidate : from) {
        if (to_lower_ascii(candidate.filename().string()).ends_with("v2")) return candidate;
    }
    return *from.begin();
}

// Whether the canonical path `p` lies inside (or is) the canonical `base`.
bool inside(const fs::path& p, const fs::path& base) {
    const std::vector<fs::path> b = components(base), q = components(p);
    return q.size() >= b.size() && std::equal(b.begin(), b.end(), q.begin());
}

// Where a folder entry really leads: itself, or for a symbolic link its
// canonical target when that lies inside the source; nothing for a link that
// dangles or leads out of the source, which is never followed.
std::optional<fs::path> resolve_inside(const fs::directory_entry& e, const fs::path& source_canon) {
    std::error_code ec;
    if (!e.is_symlink(ec)) return e.path();
    fs::path target = fs::canonical(e.path(), ec);
    if (ec || !inside(target, source_canon)) return std::nullopt;
    return target;
}

// Whether a folder on the way from `source` down to `source / rel` is a
// symbolic link.
bool reached_through_link(const fs::path& source, const fs::path& rel) {
    fs::path p = source;
    for (const fs::path& part : components(rel)) {
        p /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(p, ec))) return true;
    }
    return false;
}

// Game roots of a setup folder: folders at most four levels below it.
Candidates scan_folder(const fs::path& source, const fs::path& source_canon) {
    std::set<fs::path> roots;
    fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied);
    for (const fs::recursive_directory_iterator end; it != end; ++it) {
        if (it.depth() >= 3) it.disable_recursion_pending();
        std::error_code ec;
        if (!it->is_directory(ec) || !resolve_inside(*it, source_canon)) continue;
        if (auto root = game_root(it->path().lexically_relative(source))) roots.insert(*root);
    }
    Candidates candidates;
    for (const fs::path& root : roots) {
        (reached_through_link(source, root) ? candidates.linked : candidates.real).insert(root);
    }
    return candidates;
}

void write_all(int fd, const char* data, std::size_t size, const fs::path& out) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write " + shown(out) + ": " + system_reason(n < 0 ? errno : EIO));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Creates the file `out` for writing; it must not exist yet.
UniqueFd create_file(const fs::path& out) {
    UniqueFd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) throw std::runtime_error("cannot write " + shown(out) + ": " + system_reason(errno));
    return fd;
}

// Copies the regular file `from` to the new file `out`, telling each piece
// to `count` before it is written. Errors carry the system's reason (a full
// disk says "No space left on device").
template <typename Count>
void copy_file(const fs::path& from, const fs::path& out, std::vector<char>& buffer, Count count) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        throw std::runtime_error("cannot read " + shown(from) + ": " + system_reason(errno));
    }
    if (!S_ISREG(st.st_mode)) return;  // swapped for a FIFO or device since it was listed: not a game file
    const UniqueFd fd = create_file(out);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read " + shown(from) + ": " + system_reason(errno));
        if (n == 0) break;
        count(static_cast<std::uint64_t>(n));
        write_all(fd.get(), buffer.data(), static_cast<std::size_t>(n), out);
    }
}

// The entries of a folder in name order, so that the outcome never depends
// on the order in which the file system lists them.
std::vector<fs::directory_entry> sorted_entries(const fs::path& dir) {
    std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), fs::directory_iterator{});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return entries;
}

// Copies the folder `from` into `to` (created, or merged into when it
// exists). Entries go in name order; a name that equals one already in `to`
// after lowering the letters A to Z is skipped, or merged into that folder
// when both are folders. Symbolic links are followed only while they stay
// inside the source, each folder at most once along a branch (a link to an
// enclosing folder is not a loop); FIFOs, sockets and devices are not game
// files and are skipped unread.
void copy_tree(const fs::path& from, const fs::path& to, const fs::path& source_canon, std::vector<fs::path>& branch,
               std::vector<char>& buffer) {
    fs::create_directories(to);
    std::map<std::string, fs::path> taken;  // lowered name -> the entry of `to`
    for (const fs::directory_entry& e : fs::directory_iterator(to)) {
        taken.emplace(to_lower_ascii(e.path().filename().string()), e.path());
    }
    for (const fs::directory_entry& e : sorted_entries(from)) {
        const auto real = resolve_inside(e, source_canon);
        if (!real) continue;
        const fs::file_status st = fs::status(*real);
        const std::string key = to_lower_ascii(e.path().filename().string());
        const auto it = taken.find(key);
        if (fs::is_directory(st)) {
            if (it != taken.end() && !fs::is_directory(fs::symlink_status(it->second))) continue;
            const fs::path out = it != taken.end() ? it->second : to / e.path().filename();
            taken.emplace(key, out);
            fs::path canon = fs::canonical(*real);
            if (std::find(branch.begin(), branch.end(), canon) != branch.end()) continue;
            branch.push_back(canon);
            copy_tree(*real, out, source_canon, branch, buffer);
            branch.pop_back();
        } else if (fs::is_regular_file(st) && it == taken.end()) {
            const fs::path out = to / e.path().filename();
            taken.emplace(key, out);
            copy_file(*real, out, buffer, [](std::uint64_t) {});
        }
    }
}

void import_folder(const fs::path& source, const fs::path& tmp) {
    const fs::path source_canon = fs::canonical(source);
    const fs::path root = pick(scan_folder(source, source_canon), source);
    const fs::path from = fs::canonical(source / root);
    if (!inside(from, source_canon)) throw std::runtime_error(shown(source) + ": the game folder lies outside it");
    std::vector<fs::path> branch{from};
    std::vector<char> buffer(kBlockSize);
    copy_tree(from, tmp, source_canon, branch, buffer);
}

// Whether an entry stands for a file: a regular one, or a hard link to an
// earlier one (whose type some formats leave unset).
bool is_file_entry(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG || archive_entry_hardlink(entry) != nullptr;
}

// A regular file entry (hard links included) that lies inside a game root
// makes that root a candidate. A link, an empty folder or the root's own
// entry does not: a root must hold a file to be chosen.
Candidates scan_archive(const fs::path& source) {
    Candidates candidates;
    const Archive a = open_archive(source);
    std::uint64_t count = 0;
    while (archive_entry* entry = next_header(a.get(), source, count)) {
        if (!is_file_entry(entry)) continue;
        const fs::path p = entry_path(entry);
        if (auto root = game_root(p); root && *root != p) candidates.real.insert(*root);
    }
    return candidates;
}

// Whether a path relative to the game root names something inside it.
bool stays_inside(const fs::path& rel) {
    if (rel.empty() || rel == "." || rel.has_root_path()) return false;
    return *rel.begin() != "..";
}

// The bytes an extraction may still write: the caller's bound, and the free
// space of the file system the tree is assembled on, so that a
// decompression bomb stops before it fills the disk.
class Budget {
public:
    Budget(const fs::path& source, const fs::path& tmp, std::uint64_t max_bytes) : source_(source), max_(max_bytes) {
        struct statvfs vfs {};
        if (::statvfs(tmp.c_str(), &vfs) == 0) {
            free_ = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
            if (vfs.f_frsize > 0) block_ = vfs.f_frsize;
        }
    }

    // Before each file: the file system gives a file whole blocks, so a
    // file may take up to one block more than its bytes. Without this, many
    // small files fill the disk before the free space is seen to run out.
    void new_file() {
        slack_ += block_;
        check(written_);
    }

    // Before an entry: the size its header declares, when it declares one.
    void expect(std::uint64_t size) const { check(written_ + size); }

    // Before a piece is written.
    void add(std::uint64_t n) {
        written_ += n;
        check(written_);
    }

private:
    void check(std::uint64_t total) const {
        if (total > max_) {
            throw std::runtime_error(shown(source_) + ": the archive unpacks to more than " + std::to_string(max_) +
                                     " bytes");
        }
        if (total > free_ || free_ - total < slack_) {
            throw std::runtime_error(shown(source_) + ": the game does not fit the free space on the disk (" +
                                     std::to_string(free_) + " bytes free)");
        }
    }

    const fs::path& source_;
    std::uint64_t max_;
    std::uint64_t free_ = UINT64_MAX;
    std::uint64_t block_ = 4096;
    std::uint64_t written_ = 0;
    std::uint64_t slack_ = 0;
};

// Where the files of an archive go inside the tree: the first entry of a
// name (letter case ignored) wins, and folders keep their first spelling.
class Layout {
public:
    // The path, relative to the tree, for a file entry; nothing when the
    // name is taken already or a folder on its way is a file.
    std::optional<fs::path> place_file(const fs::path& rel) {
        fs::path out;
        std::string key;
        const std::vector<fs::path> parts = components(rel);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            key += (i ? "/" : "") + to_lower_ascii(parts[i].string());
            const bool last = i + 1 == parts.size();
            const auto it = spelled_.find(key);
            if (it == spelled_.end()) {
                out /= parts[i];
                spelled_.emplace(key, out);
                if (last) files_.insert(key);
            } else if (last || files_.contains(key)) {
                return std::nullopt;
            } else {
                out = it->second;
            }
        }
        return out;
    }

    // The path of a file placed earlier under the name `rel`, if any.
    std::optional<fs::path> placed(const fs::path& rel) const {
        std::string key;
        for (const fs::path& part : components(rel)) key += (key.empty() ? "" : "/") + to_lower_ascii(part.string());
        if (!files_.contains(key)) return std::nullopt;
        return spelled_.at(key);
    }

private:
    std::map<std::string, fs::path> spelled_;  // lowered path -> path in the tree
    std::set<std::string> files_;              // lowered paths of the files
};

void extract_archive(const fs::path& source, const fs::path& root, const fs::path& tmp, std::uint64_t max_bytes) {
    fs::create_directories(tmp);
    const Archive a = open_archive(source);
    std::vector<char> buffer(kBlockSize);
    Budget budget(source, tmp, max_bytes);
    Layout layout;
    std::uint64_t count = 0;
    while (archive_entry* entry = next_header(a.get(), source, count)) {
        // Only files are written: folders come as their parents, and no
        // symbolic link is made. A hard link without data of its own becomes
        // a copy of the file it names, when that one was taken.
        if (!is_file_entry(entry)) continue;
        const fs::path rel = entry_path(entry).lexically_relative(root);
        if (!stays_inside(rel)) continue;
        std::optional<fs::path> linked_from;
        const bool has_data = !archive_entry_size_is_set(entry) || archive_entry_size(entry) > 0;
        if (const auto link = hardlink_path(entry); link && !has_data) {
            linked_from = layout.placed(link->lexically_relative(root));
            if (!linked_from) continue;
        }
        const auto placed = layout.place_file(rel);
        if (!placed) continue;
        const fs::path out = tmp / *placed;
        fs::create_directories(out.parent_path());
        budget.new_file();
        if (linked_from) {
            copy_file(tmp / *linked_from, out, buffer, [&budget](std::uint64_t n) { budget.add(n); });
            continue;
        }
        if (archive_entry_size_is_set(entry)) budget.expect(static_cast<std::uint64_t>(archive_entry_size(entry)));
        const UniqueFd fd = create_file(out);
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n < 0) throw_archive_error(source, a.get());
            if (n == 0) break;
            // Counted before writing, so that no more than the bound reaches the disk.
            budget.add(static_cast<std::uint64_t>(n));
            write_all(fd.get(), buffer.data(), static_cast<std::size_t>(n), out);
        }
    }
}

// Refuses a tree that is no usable game, with the check's report.
void check_tree(const fs::path& tmp, const fs::path& source) {
    const ValidationReport report = validate_game_dir(GameFs(tmp));
    if (report.missing.empty() && report.invalid.empty()) return;
    std::string message = shown(source) + ": no usable game in it, the game folder is left as it was";
    const std::string text = report.text();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        message += "\n" + escape_log_text(std::string_view(text).substr(start, end - start));
    }
    throw std::runtime_error(message);
}

// Writes the file system holding `dir` to the disk, so that a power loss
// after the swap cannot leave a game of empty files.
void sync_file_system(const fs::path& dir) {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::syncfs(fd.get()) != 0) {
        throw std::runtime_error("cannot write " + shown(dir) + " to the disk: " + system_reason(errno));
    }
}

// Makes the renames in a folder durable. The swap is done by then, so a
// failure here changes nothing the caller could act on.
void sync_folder(const fs::path& dir) {
    const UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

void swap_step(std::string_view step) {
    if (import_swap_hook) import_swap_hook(step);
}

// Puts the finished tree in place of the target: the old target is renamed
// aside, the new one renamed in, and only then the old one removed. When the
// second rename fails the old target is put back; a kill between the two is
// repaired by restore_interrupted_import.
void replace_target(const fs::path& tmp, const fs::path& target) {
    if (!fs::exists(fs::symlink_status(target))) {
        swap_step("in");
        fs::rename(tmp, target);
        return;
    }
    const fs::path old = sibling(target, ".old");
    fs::remove_all(old);
    swap_step("aside");
    fs::rename(target, old);
    try {
        swap_step("in");
        fs::rename(tmp, target);
    } catch (...) {
        std::error_code ec;
        fs::rename(old, target, ec);
        throw;
    }
    swap_step("clean");
    std::error_code ec;
    fs::remove_all(old, ec);  // a leftover is cleared by the next import
}

// The exclusive lock of the imports into one target, held by an open
// descriptor of the target's ".lock" file. The file stays: removing it
// while another process waits to open it would let two imports hold
// different locks.
std::optional<UniqueFd> try_lock(const fs::path& target) {
    const fs::path file = sibling(target, ".lock");
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) throw std::runtime_error("cannot open " + shown(file) + ": " + system_reason(errno));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) throw std::runtime_error("cannot lock " + shown(file) + ": " + system_reason(errno));
    }
    return fd;
}

// restore_interrupted_import's work, for a caller holding the lock.
void restore_locked(const fs::path& target) {
    const fs::path old = sibling(target, ".old");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec)) && fs::is_directory(fs::symlink_status(old, ec))) {
        fs::rename(old, target, ec);
    } else {
        fs::remove_all(old, ec);
    }
    fs::remove_all(sibling(target, ".import"), ec);
}

void import_locked(const fs::path& source, const fs::path& target, std::uint64_t max_bytes) {
    const fs::path tmp = sibling(target, ".import");
    if (tmp.has_parent_path()) fs::create_directories(tmp.parent_path());
    const std::optional<UniqueFd> lock = try_lock(target);
    if (!lock) throw std::runtime_error("another import is running");
    restore_locked(target);
    fs::remove_all(tmp);
    try {
        std::error_code ec;
        const fs::file_status st = fs::status(source, ec);
        if (fs::is_directory(st)) {
            import_folder(source, tmp);
        } else {
            // A missing source goes the archive way and fails to open there.
            if (fs::exists(st) && !fs::is_regular_file(st)) throw_not_file_or_folder(source);
            const fs::path root = pick(scan_archive(source), source);
            extract_archive(source, root, tmp, max_bytes);
        }
        check_tree(tmp, source);
        sync_file_system(tmp);
        replace_target(tmp, target);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
        throw;
    }
    sync_folder(target.parent_path());
}

}  // namespace

void import_game(const fs::path& source, const fs::path& target) { import_game(source, target, kMaxImportBytes); }

void import_game(const fs::path& source, const fs::path& target, std::uint64_t max_bytes) {
    if (target.empty() || !target.has_filename()) {
        throw std::runtime_error("import target '" + shown(target) + "' is not a folder name");
    }
    try {
        import_locked(source, target, max_bytes);
    } catch (const fs::filesystem_error& e) {
        // Its text holds the paths unescaped.
        throw std::runtime_error(escape_log_text(e.what()));
    }
}

void restore_interrupted_import(const fs::path& target) {
    if (target.empty() || !target.has_filename()) return;
    std::error_code ec;
    const bool leftover = fs::exists(fs::symlink_status(sibling(target, ".old"), ec)) ||
                          fs::exists(fs::symlink_status(sibling(target, ".import"), ec));
    if (!leftover) return;
    try {
        if (const std::optional<UniqueFd> lock = try_lock(target)) restore_locked(target);
    } catch (const std::exception&) {
        // Left for the next import, which repairs it under the lock.
    }
}

}  // namespace kvr
