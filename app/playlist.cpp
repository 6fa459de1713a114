// The active music playlist: reading playlist.m3u, saving the editor's list
// over it, and the music file each entry names.
#include "app/playlist.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

#include "app/app.h"
#include "app/folders.h"
#include "gamedata/log.h"
#include "gamedata/text.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlaylistFile = "playlist.m3u";

}  // namespace

// For "a\r\n\r\n#b\nc" the result is "a" and "c". A last line without a line feed counts too: its
// end is the text's size, and the step past it ends the loop.
std::vector<std::string> parse_playlist(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') entries.emplace_back(line);
        at = end + 1;
    }
    return entries;
}

// Writes entries unescaped, so each must satisfy storable_entry first; one with a line feed inside
// would be read back as two.
std::string format_playlist(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

bool storable_entry(std::string_view entry) {
    return !entry.empty() && entry.find_first_of("\r\n") == std::string_view::npos;
}

bool is_mp3_name(std::string_view name) {
    if (name.size() < 4) return false;
    std::string ext(name.substr(name.size() - 4));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return ext == ".mp3";
}

// The cast drops a partly visible row: kListBox gives (545 - 4) / 16 = 33.8, so 33 rows.
int shown_rows(const PlRect& box) { return static_cast<int>((box.h - 4.0f) / kPlRowHeight); }

// In kDirBox at scroll 2.5, a point at y 70 is in place (70 - 32 - 2) / 16 = 2, which is item 4.
// The index may lie past the last item, and points above the box aren't refused, so callers have
// to check both.
int row_at(const PlRect& box, float scroll, glm::vec2 p) {
    const int place = static_cast<int>((p.y - box.y - kPlRowTop) / kPlRowHeight);
    if (place >= shown_rows(box)) return -1;
    return place + static_cast<int>(scroll);
}

float scrolled(const PlRect& box, float scroll, float steps, std::size_t items) {
    // A wheel value that is no number leaves the list where it is.
    if (!std::isfinite(steps)) return scroll;
    // The lower limit of 0 also keeps the clamp's bounds in order when the list is shorter than
    // the box.
    const float most = std::max(0.0f, static_cast<float>(items) - box.h / kPlRowHeight);
    return std::clamp(scroll - 3.0f * steps, 0.0f, most);
}

// A saved playlist wins over the game's own, even when it is empty. It is read as it stands, while
// the game's copy is converted from code page 1254.
void App::playlist_load() {
    playlist.clear();
    std::string text;
    try {
        // Without a save folder nothing is looked for relative to the
        // working folder.
        const fs::path own = profiles_path.empty() ? fs::path() : profiles_path.parent_path() / kPlaylistFile;
        // With the error code, a failing lookup counts as no file instead of throwing.
        std::error_code ec;
        if (!own.empty() && fs::exists(own, ec)) {
            text = read_text(own);
        } else if (const auto game = fs ? fs->find(kPlaylistFile) : std::nullopt) {
            text = cp1254_to_utf8(read_text(*game));
        }
    } catch (const std::exception& e) {
        log_warn("playlist: {}", e.what());
        text.clear();
    }
    playlist = parse_playlist(text);
}

bool App::playlist_save() {
    if (profiles_path.empty()) {
        log_error("playlist: no save folder to save into");
        return false;
    }
    const fs::path file = profiles_path.parent_path() / kPlaylistFile;
    std::string reason;
    if (!replace_file(file, format_playlist(editor.list), &reason)) {
        log_error("playlist: {}", reason);
        return false;
    }
    // Reached only once the file is replaced, so a failed save leaves the current list and track
    // alone. The track restarts at 0 because its old index belonged to the old list.
    playlist = editor.list;
    track = 0;
    return true;
}

// Tries a rooted path on disk first, then the game's files. A relative entry is never looked up in
// the working folder.
std::optional<fs::path> App::track_path(const std::string& entry) const {
    std::optional<fs::path> found;
    const fs::path as_path(entry);
    std::error_code ec;
    if (as_path.has_root_directory() && fs::exists(as_path, ec)) {
        found = as_path;
    } else if (fs) {
        found = fs->find(entry);
        const std::size_t slash = entry.find_last_of("/\\");
        // The last resort keeps just the file name: "C:\Muzik\a.mp3" is looked up as
        // "playlist\a.mp3".
        if (!found && slash != std::string::npos) found = fs->find("playlist\\" + entry.substr(slash + 1));
    }
    if (!found) return std::nullopt;
    // Only regular files are played: a folder, FIFO or device could block
    // or never end.
    if (!fs::is_regular_file(*found, ec)) {
        log_warn("playlist: {} is not a regular file; skipped", escape_log_text(found->string()));
        return std::nullopt;
    }
    return found;
}

}  // namespace kvr
