#include "gamedata/import.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "gamedata/text.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Read block size of the archive reader and size of the one copy buffer.
constexpr std::size_t kBlockSize = 65536;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string archive_error(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "";
}

[[noreturn]] void throw_archive_error(const fs::path& source, archive* a) {
    throw std::runtime_error(source.string() + ": " + archive_error(a));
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

ArchivePtr open_archive(const fs::path& path) {
    ArchivePtr a(archive_read_new());
    if (!a) throw std::runtime_error(path.string() + ": cannot create an archive reader");
    enable_archive_formats(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), kBlockSize) != ARCHIVE_OK) throw_archive_error(path, a.get());
    return a;
}

// The next header of the archive, or null at its end. A header that cannot be
// read means a damaged or truncated archive: that is an error, so that a
// partial import is never taken for a whole one.
archive_entry* next_header(archive* a, const fs::path& source) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) throw_archive_error(source, a);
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

// An entry's name as a relative, lexically normal path. The media come from
// Windows, so a backslash separates folders just as a slash does; a leading
// root is dropped. "./a" and "x/../a" become "a"; a name that climbs out of
// the archive ("../a") keeps its leading "..".
fs::path entry_path(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    if (!name) return {};
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return fs::path(text.substr(first)).lexically_normal();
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

// The game root to import: the first (in path order) whose title folder ends
// in "v2" (the later build), else the first of all.
fs::path pick(const std::set<fs::path>& candidates, const fs::path& source) {
    if (candidates.empty()) {
        throw std::runtime_error("no 'program files/Orkamet/Velmora Kavrel' folder in " + source.string());
    }
    for (const fs::path& candidate : candidates) {
        if (to_lower_ascii(candidate.filename().string()).ends_with("v2")) return candidate;
    }
    return *candidates.begin();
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

// Game roots of a setup folder: folders at most four levels below it.
std::set<fs::path> scan_folder(const fs::path& source, const fs::path& source_canon) {
    std::set<fs::path> candidates;
    fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied);
    for (const fs::recursive_directory_iterator end; it != end; ++it) {
        if (it.depth() >= 3) it.disable_recursion_pending();
        std::error_code ec;
        if (!it->is_directory(ec) || !resolve_inside(*it, source_canon)) continue;
        if (auto root = game_root(it->path().lexically_relative(source))) candidates.insert(*root);
    }
    return candidates;
}

// Copies the folder `from` into `to` (created). Symbolic links are followed
// only while they stay inside the source, each folder at most once along a
// branch (a link to an enclosing folder is not a loop); FIFOs, sockets and
// devices are not game files and are skipped unread.
void copy_tree(const fs::path& from, const fs::path& to, const fs::path& source_canon,
               std::vector<fs::path>& branch) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        const auto real = resolve_inside(e, source_canon);
        if (!real) continue;
        const fs::file_status st = fs::status(*real);
        const fs::path out = to / e.path().filename();
        if (fs::is_directory(st)) {
            fs::path canon = fs::canonical(*real);
            if (std::find(branch.begin(), branch.end(), canon) != branch.end()) continue;
            branch.push_back(canon);
            copy_tree(*real, out, source_canon, branch);
            branch.pop_back();
        } else if (fs::is_regular_file(st)) {
            fs::copy_file(*real, out, fs::copy_options::overwrite_existing);
        }
    }
}

void import_folder(const fs::path& source, const fs::path& tmp) {
    const fs::path source_canon = fs::canonical(source);
    const fs::path root = pick(scan_folder(source, source_canon), source);
    const fs::path from = fs::canonical(source / root);
    if (!inside(from, source_canon)) throw std::runtime_error(source.string() + ": the game folder lies outside it");
    std::vector<fs::path> branch{from};
    copy_tree(from, tmp, source_canon, branch);
}

std::set<fs::path> scan_archive(const fs::path& source) {
    std::set<fs::path> candidates;
    const ArchivePtr a = open_archive(source);
    while (archive_entry* entry = next_header(a.get(), source)) {
        if (auto root = game_root(entry_path(entry))) candidates.insert(*root);
    }
    return candidates;
}

// Whether a path relative to the game root names something inside it.
bool stays_inside(const fs::path& rel) {
    if (rel.empty() || rel == "." || rel.has_root_path()) return false;
    return *rel.begin() != "..";
}

void extract_archive(const fs::path& source, const fs::path& root, const fs::path& tmp, std::uint64_t max_bytes) {
    const ArchivePtr a = open_archive(source);
    std::vector<char> buffer(kBlockSize);
    std::uint64_t written = 0;
    while (archive_entry* entry = next_header(a.get(), source)) {
        // Only plain files are written: folders come as their parents, and
        // neither symbolic nor hard links are made.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) continue;
        const fs::path rel = entry_path(entry).lexically_relative(root);
        if (!stays_inside(rel)) continue;
        const fs::path out = tmp / rel;
        fs::create_directories(out.parent_path());
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n < 0) throw_archive_error(source, a.get());
            if (n == 0) break;
            // Counted before writing, so that no more than the bound reaches the disk.
            written += static_cast<std::uint64_t>(n);
            if (written > max_bytes)
                throw std::runtime_error(source.string() + ": the archive unpacks to more than " +
                                         std::to_string(max_bytes) + " bytes");
            file.write(buffer.data(), static_cast<std::streamsize>(n));
        }
        file.close();
        if (!file) throw std::runtime_error("cannot write " + out.string());
    }
}

bool holds_a_file(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) return true;
    }
    return false;
}

// Puts the finished tree in place of the target: the old target is renamed
// aside, the new one renamed in, and only then the old one removed. When the
// second rename fails the old target is put back.
void replace_target(const fs::path& tmp, const fs::path& target) {
    if (!fs::exists(fs::symlink_status(target))) {
        fs::rename(tmp, target);
        return;
    }
    fs::path old = target;
    old += ".old";
    fs::remove_all(old);
    fs::rename(target, old);
    try {
        fs::rename(tmp, target);
    } catch (...) {
        std::error_code ec;
        fs::rename(old, target, ec);
        throw;
    }
    std::error_code ec;
    fs::remove_all(old, ec);  // a leftover is cleared by the next import
}

}  // namespace

void import_game(const fs::path& source, const fs::path& target) { import_game(source, target, kMaxImportBytes); }

void import_game(const fs::path& source, const fs::path& target, std::uint64_t max_bytes) {
    if (target.empty() || !target.has_filename()) {
        throw std::runtime_error("import target '" + target.string() + "' is not a folder name");
    }
    fs::path tmp = target;
    tmp += ".import";
    fs::remove_all(tmp);
    if (tmp.has_parent_path()) fs::create_directories(tmp.parent_path());
    try {
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            import_folder(source, tmp);
        } else {
            const fs::path root = pick(scan_archive(source), source);
            extract_archive(source, root, tmp, max_bytes);
        }
        if (!holds_a_file(tmp)) throw std::runtime_error(source.string() + ": its game folder holds no files");
        replace_target(tmp, target);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
        throw;
    }
}

}  // namespace kvr
