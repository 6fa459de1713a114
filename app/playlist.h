// The music playlist file playlist.m3u (one entry a line, CR LF written,
// '#' lines ignored) and the layout of its editor, the Playlist screen.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace kvr {

// The entries of a playlist text: lines split at '\n', one trailing '\r'
// dropped, empty lines and lines beginning with '#' skipped; every other line
// unchanged (blanks kept).
std::vector<std::string> parse_playlist(std::string_view text);

// The file's bytes: each entry followed by "\r\n", nothing else.
std::string format_playlist(const std::vector<std::string>& entries);

// Whether an entry can be written as one line of the file: no '\r' or '\n'
// in it, and not empty.
bool storable_entry(std::string_view entry);

// Whether a file name ends in ".mp3", any letter case.
bool is_mp3_name(std::string_view name);

// A rectangle of the editor, relative to its origin.
struct PlRect {
    float x, y, w, h;
    // x <= p.x < x + w and y <= p.y < y + h.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// The editor's origin on the 1024x768 menu canvas.
inline constexpr glm::vec2 kPlOrigin{144.0f, 85.0f};
// The three list boxes: sub-folders, MP3 files, the list being edited.
inline constexpr PlRect kDirBox{8, 32, 289, 233};
inline constexpr PlRect kFileBox{8, 272, 289, 313};
inline constexpr PlRect kListBox{304, 8, 377, 545};
// The height of a row of the list boxes, and the first row's offset inside
// the box.
inline constexpr float kPlRowHeight = 16.0f;
inline constexpr float kPlRowTop = 2.0f;

struct PlButton {
    const char* label;
    PlRect rect;
};

// The buttons, in the order of PlAction.
enum class PlAction { clear, reload, add, remove, save, close, up, down };
inline constexpr std::array<PlButton, 8> kBtns = {{
    {"Yeni", {304, 560, 57, 25}},
    {"Yükle", {368, 560, 57, 25}},
    {"Ekle", {432, 560, 57, 25}},
    {"Çıkar", {496, 560, 57, 25}},
    {"Kaydet", {560, 560, 57, 25}},
    {"Kapat", {624, 560, 57, 25}},
    {"^", {688, 216, 41, 49}},
    {"v", {688, 272, 41, 49}},
}};

// The rows a box shows at once: the whole rows of its height less 4.
int shown_rows(const PlRect& box);

// The item index under a point relative to the editor's origin in a box
// scrolled to `scroll`: the row drawn there, that is the row's place plus the
// whole part of the scroll. -1 below the last shown row.
int row_at(const PlRect& box, float scroll, glm::vec2 p);

// A scroll moved by `steps` of the wheel (3 rows a step, up for positive
// steps) and kept in 0 .. max(0, items - box height / 16); unchanged for
// steps that are not finite.
float scrolled(const PlRect& box, float scroll, float steps, std::size_t items);

}  // namespace kvr
