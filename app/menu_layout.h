// Layout arithmetic of the menu screens, shared by their drawing and their
// input: the places where each screen puts the form's components, the
// range-checked reading of the form's numbers, and the texts read from the
// game's executable with their built-in fallbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gamedata/dfm.h"
#include "gamedata/exe_strings.h"

namespace kvr {

// Colours of the menus' own panels.
inline constexpr glm::vec3 kPanel{140 / 255.0f, 174 / 255.0f, 208 / 255.0f};
inline constexpr glm::vec3 kListBg{208 / 255.0f, 253 / 255.0f, 238 / 255.0f};
inline constexpr glm::vec3 kLabelBlue{0.0f, 128 / 255.0f, 1.0f};

// Where each screen's buttons are placed: their form positions are added to
// these origins.
inline constexpr glm::vec2 kDriverOrigin{368, 481};  // DriverList, NewDriver
inline constexpr glm::vec2 kMainOrigin{160, 313};    // Main, MapSelect
inline constexpr glm::vec2 kMapOrigin{280, 480};     // the MapSelect box

// The Main screen's buttons in drawing order: licence quiz, maps,
// information, help document, music, log out.
inline constexpr const char* kMainButtons[] = {"SpeedButton3", "SpeedButton4", "SpeedButton6",
                                               "SpeedButton5", "SpeedButton13", "SpeedButton12"};

// Rows of the driver list.
inline constexpr std::size_t kListRows = 7;

// The first drawn row of a driver list of `count` drivers: the earlier first
// row, moved as little as needed for the selected row (when it exists) to be
// one of the kListRows drawn, and never past the row that fills the last
// page. So the list scrolls with the selection, as a list box does.
std::size_t list_first_row(std::size_t first, int selection, std::size_t count);

// The leave button's glyph on every menu screen, and the Help page's continue
// glyph (x, y, w, h).
inline constexpr glm::vec4 kLeaveRect{975, 718, 41, 41};
inline constexpr glm::vec4 kContinueRect{470, 647, 65, 65};

// Form numbers beyond this magnitude are damage, not layout: they are read as
// absent rather than cut to 32 bits.
inline constexpr std::int64_t kFormNumberLimit = 100000;

// The component's integer property when it is present and within
// +-kFormNumberLimit, else `def`.
int form_number(const DfmObject& component, std::string_view property, int def);

// The component's rectangle (x, y, w, h) on the canvas: its Left and Top plus
// the origin, its Width and Height (each 0 when absent or out of range).
glm::vec4 form_rect(const DfmObject& component, glm::vec2 origin);

// Whether the point lies in the rectangle: left and top edges inside, right
// and bottom edges outside.
bool in_rect(glm::vec4 rect, glm::vec2 point);

// The length-prefixed text at an address of the executable, or the fallback
// (also without an executable).
std::string exe_text(const ExeStrings* exe, std::uint32_t address, std::string_view fallback);
// The zero-terminated text at an address (read from the later build only).
std::string exe_pchar(const ExeStrings* exe, std::uint32_t address, std::string_view fallback);

// Characters of a UTF-8 text: bytes that are not continuation bytes.
std::size_t utf8_length(std::string_view text);
// The text without its last UTF-8 character (its continuation bytes and its
// lead byte); an empty text stays empty.
void utf8_pop_back(std::string& text);

// The text with every byte outside the unreserved characters (letters,
// digits, '-', '.', '_', '~') percent-encoded, and '/' too unless
// `keep_slash`.
std::string percent_encode(std::string_view text, bool keep_slash);

// A "file://" URL of an absolute path, every byte outside the unreserved
// characters and '/' percent-encoded, so that blanks and non-ASCII letters
// reach the browser intact.
std::string file_url(const std::string& path);

}  // namespace kvr
