// The logical canvas of a screen, kept at its aspect ratio, fitted into the
// window and centred (the bars stay as the window was cleared), and the way
// back from window coordinates to canvas coordinates.
#pragma once

#include <glm/vec2.hpp>

namespace kvr {

// The canvas of the menu screens (the Loading screen's picture included) and
// of the game screen.
inline constexpr glm::ivec2 kMenuCanvas{1024, 768};
inline constexpr glm::ivec2 kGameCanvas{800, 600};

struct Letterbox {
    glm::ivec2 view_pos{0, 0};   // pixels from the window's left and bottom edges
    glm::ivec2 view_size{1, 1};  // pixels, at least 1 x 1
};

// The canvas `logical` fitted into a window of `pixel_size` pixels: scaled by
// the smaller of the two ratios (single precision), each side truncated and
// at least 1, centred with integer halves. A window without pixels (a
// minimised one) gives a 1 x 1 view at the origin.
Letterbox fit_canvas(glm::ivec2 pixel_size, glm::ivec2 logical);

// Whether a window of that pixel size can be drawn into at all.
inline bool has_pixels(glm::ivec2 pixel_size) { return pixel_size.x > 0 && pixel_size.y > 0; }

// A point in window coordinates (points, `window_size` of them; the window
// has `pixel_size` pixels) on the canvas of the last frame. Points in the
// bars land outside the canvas; nothing is clamped. A window size that is not
// positive counts as 1.
glm::vec2 window_to_logical(glm::vec2 point, glm::ivec2 window_size, glm::ivec2 pixel_size, const Letterbox& box,
                            glm::ivec2 logical);

}  // namespace kvr
