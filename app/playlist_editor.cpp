// The playlist editor's state and input: browsing folders for MP3 files,
// building and ordering the list, saving it.
#include <algorithm>
#include <system_error>

#include <SDL3/SDL_filesystem.h>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/playlist.h"
#include "gamedata/log.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// A second click counts as a double click only under both limits, compared strictly in
// playlist_click: less than 0.4 on clock after the last click and less than 4 units away from it.
constexpr double kDoubleClickTime = 0.4;
constexpr float kDoubleClickDistance = 4.0f;

// The browsed folder the editor starts in: the home folder's Music when it
// has one, else the home folder, else the working folder.
fs::path start_folder() {
    // SDL_GetUserFolder gives null when it knows no home folder. current_path then stands in, and
    // a failure there ends at "/", so the result is never empty.
    fs::path dir;
    if (const char* home = SDL_GetUserFolder(SDL_FOLDER_HOME)) {
        dir = home;
    } else {
        std::error_code ec;
        dir = fs::current_path(ec);
        if (ec) dir = "/";
    }
    std::error_code ec;
    // The error-code form returns false on failure instead of throwing, so a missing or unreadable
    // Music folder simply leaves dir as it is.
    if (fs::is_directory(dir / "Music", ec)) dir /= "Music";
    return dir;
}

// Appends file i of the browsed folder to the list and selects it. A path
// that cannot be one line of the playlist file is refused.
void add_file(App::PlEditor& e, int i) {
    // The add button passes file_sel, which is -1 after a scan until a file is clicked; this test
    // makes that do nothing.
    if (i < 0 || i >= static_cast<int>(e.files.size())) return;
    const std::string entry = (e.dir / e.files[static_cast<std::size_t>(i)]).string();
    if (!storable_entry(entry)) {
        log_warn("playlist: {} holds a line break and cannot be listed", escape_log_text(entry));
        return;
    }
    e.list.push_back(entry);
    e.list_sel = static_cast<int>(e.list.size()) - 1;
}

}  // namespace

void App::PlEditor::scan() {
    // The ".." row must stay at index 0, because playlist_click takes row 0 as the way to the
    // parent folder.
    folders = {".."};
    files.clear();
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be listed shows only "..".
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names starting with a dot are left out of both boxes, hidden files and folders alike.
        if (name.empty() || name.front() == '.') continue;
        // An entry whose kind cannot be read tests false both times and is skipped, without ending
        // the loop as an error in ec does.
        std::error_code kind;
        if (it->is_directory(kind)) {
            folders.push_back(name);
        } else if (is_mp3_name(name) && it->is_regular_file(kind)) {
            // Only regular files are tracks: a FIFO or device named .mp3
            // would block the player.
            files.push_back(name);
        }
    }
    // Sorting starts after the first element to keep ".." on top.
    std::sort(folders.begin() + 1, folders.end());
    std::sort(files.begin(), files.end());
    // The old row numbers mean nothing in the new folder, so both selections and scroll positions
    // start afresh.
    folder_sel = file_sel = -1;
    folder_scroll = file_scroll = 0;
}

void App::playlist_open() {
    // The editor works on a copy: adding, removing and moving entries change editor.list, not
    // playlist. The folder browsed last is kept from one opening to the next but scanned again, so
    // new files appear.
    editor.list = playlist;
    if (editor.dir.empty()) editor.dir = start_folder();
    editor.scan();
    editor.list_sel = editor.list.empty() ? -1 : 0;
    goto_screen(Screen::Playlist);
}

void App::playlist_wheel(float steps) {
    // The boxes are placed relative to kPlOrigin, so the pointer is shifted before it is tested.
    const glm::vec2 p = pointer - kPlOrigin;
    if (kDirBox.contains(p)) {
        editor.folder_scroll = scrolled(kDirBox, editor.folder_scroll, steps, editor.folders.size());
    } else if (kFileBox.contains(p)) {
        editor.file_scroll = scrolled(kFileBox, editor.file_scroll, steps, editor.files.size());
    } else if (kListBox.contains(p)) {
        editor.list_scroll = scrolled(kListBox, editor.list_scroll, steps, editor.list.size());
    }
}

void App::playlist_click(glm::vec2 point, bool /*right*/) {
    PlEditor& e = editor;
    // A click 3 across and 2 down from the last is about 3.6 away and counts; 3 and 3 is about 4.2
    // and does not. The last click must be stored after this test, or every click would be
    // compared with itself.
    const bool double_click = clock - e.last_click_time < kDoubleClickTime &&
                              glm::length(point - e.last_click_pos) < kDoubleClickDistance;
    e.last_click_time = clock;
    e.last_click_pos = point;
    const glm::vec2 p = point - kPlOrigin;
    const int list_size = static_cast<int>(e.list.size());

    if (kDirBox.contains(p)) {
        const int row = row_at(kDirBox, e.folder_scroll, p);
        if (row < 0 || row >= static_cast<int>(e.folders.size())) return;
        // The row must also be the selected one, since two close clicks can fall on neighbouring
        // rows. The scan clears folder_sel, so a third quick click selects a row of the new folder
        // instead of entering it.
        if (double_click && row == e.folder_sel) {
            e.dir = row == 0 ? e.dir.parent_path() : e.dir / e.folders[static_cast<std::size_t>(row)];
            e.scan();
        } else {
            e.folder_sel = row;
        }
        return;
    }
    if (kFileBox.contains(p)) {
        const int row = row_at(kFileBox, e.file_scroll, p);
        if (double_click && row >= 0 && row == e.file_sel) {
            add_file(e, row);
        } else if (row >= 0 && row < static_cast<int>(e.files.size())) {
            e.file_sel = row;
        }
        return;
    }
    if (kListBox.contains(p)) {
        const int row = row_at(kListBox, e.list_scroll, p);
        if (row >= 0 && row < list_size) e.list_sel = row;
        return;
    }
    const auto button = std::find_if(kBtns.begin(), kBtns.end(), [&](const PlButton& b) { return b.rect.contains(p); });
    if (button == kBtns.end()) return;
    // The button's index in kBtns becomes the action, so the order of kBtns must match that of
    // PlAction.
    switch (static_cast<PlAction>(button - kBtns.begin())) {
    case PlAction::clear:
        e.list.clear();
        e.list_sel = -1;
        break;
    case PlAction::reload:
        // playlist_load must come before the copy, which takes its entries from playlist.
        playlist_load();
        e.list = playlist;
        e.list_sel = -1;
        break;
    case PlAction::add:
        add_file(e, e.file_sel);
        break;
    case PlAction::remove:
        if (e.list_sel >= 0 && e.list_sel < list_size) {
            e.list.erase(e.list.begin() + e.list_sel);
            // list_size was taken before the erase, so the new last index is list_size - 2.
            // Removing index 2 of three entries selects 1; removing the only entry gives -1, no
            // selection.
            e.list_sel = std::min(e.list_sel, list_size - 2);
        }
        break;
    case PlAction::save:
        if (!e.list.empty()) {
            message_box(playlist_save() ? "Müzik listesi kaydedildi." : "Müzik listesi kaydedilemedi.", "Bilgi");
        }
        break;
    case PlAction::close:
        goto_screen(Screen::Main);
        break;
    case PlAction::up:
        if (e.list_sel >= 1 && e.list_sel < list_size) {
            std::swap(e.list[static_cast<std::size_t>(e.list_sel)], e.list[static_cast<std::size_t>(e.list_sel - 1)]);
            // The selection follows the moved entry, so repeated clicks carry it further up.
            --e.list_sel;
        }
        break;
    case PlAction::down:
        if (e.list_sel >= 0 && e.list_sel + 1 < list_size) {
            std::swap(e.list[static_cast<std::size_t>(e.list_sel)], e.list[static_cast<std::size_t>(e.list_sel + 1)]);
            ++e.list_sel;
        }
        break;
    }
}

}  // namespace kvr
