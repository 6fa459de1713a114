// Screenshots of input scripts: the letterboxed canvas cut out of the window
// picture and written as PNG into the shots folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "app/letterbox.h"
#include "gamedata/image.h"

namespace kvr {

// Throws std::runtime_error "bad screenshot name: <name>" when a name could
// lead outside the shots folder or into a strange file name: an empty one
// (the hidden file ".png") or one holding "/", "..", or a control byte.
void check_shot_name(std::string_view name);

// The viewport's part of a window picture (top row first) of a window with
// `pixel_size` pixels; the viewport's y counts from the window's bottom edge.
// Nothing when the picture holds fewer pixels than the window, the window has
// no pixels, or the viewport does not lie inside it.
std::optional<Image> cut_viewport(const Image& window, glm::ivec2 pixel_size, const Letterbox& box);

// Writes the viewport's part of the window picture to <shots>/<name>.png and
// logs "screenshot {}" with the path. Nothing happens when `shots` is empty.
// A picture without the viewport logs "screenshot {}: no frame to read" and
// writes nothing. The file is written new beside its name and renamed over
// it, so a link planted at the name is replaced, never written through.
// Throws for a bad name (check_shot_name) and when the file cannot be
// written ("cannot write <path>: <reason>").
void write_screenshot(const std::filesystem::path& shots, const std::string& name, const Image& window,
                      glm::ivec2 pixel_size, const Letterbox& box);

// Makes the shots folder with its missing parents. Throws std::runtime_error
// "cannot make the screenshot folder <path>: <reason>".
void make_shots_folder(const std::filesystem::path& shots);

}  // namespace kvr
