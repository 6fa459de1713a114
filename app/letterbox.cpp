/*
 * Scales a fixed canvas into a window at its aspect ratio and maps window points back onto that
 * canvas. Neither function keeps state: the box from fit_canvas has to reach window_to_logical
 * with the same pixel and logical sizes, or points miss the drawn picture.
 */
#include "app/letterbox.h"

#include <algorithm>

namespace kvr {

Letterbox fit_canvas(glm::ivec2 pixel_size, glm::ivec2 logical) {
    // A 1920x1080 window and a 1024x768 canvas give min(1.40625, 1.875), so the view is 1440x1080
    // at (240, 0).
    const float scale = std::min(static_cast<float>(pixel_size.y) / static_cast<float>(logical.y),
                                 static_cast<float>(pixel_size.x) / static_cast<float>(logical.x));
    Letterbox box;
    box.view_size = {std::max(1, static_cast<int>(static_cast<float>(logical.x) * scale)),
                     std::max(1, static_cast<int>(static_cast<float>(logical.y) * scale))};
    // Without pixels the view is still 1 wide, and -1 / 2 truncates to 0, which keeps it at the
    // origin.
    box.view_pos = {(pixel_size.x - box.view_size.x) / 2, (pixel_size.y - box.view_size.y) / 2};
    return box;
}

glm::vec2 window_to_logical(glm::vec2 point, glm::ivec2 window_size, glm::ivec2 pixel_size, const Letterbox& box,
                            glm::ivec2 logical) {
    const float ww = window_size.x > 0 ? static_cast<float>(window_size.x) : 1.0f;
    const float wh = window_size.y > 0 ? static_cast<float>(window_size.y) : 1.0f;
    const float px = point.x * static_cast<float>(pixel_size.x) / ww;
    const float py = point.y * static_cast<float>(pixel_size.y) / wh;
    // Window points count from the top edge, the viewport from the bottom:
    // with an odd bar height the top bar is the taller one.
    const int top = pixel_size.y - box.view_pos.y - box.view_size.y;
    return {(px - static_cast<float>(box.view_pos.x)) * static_cast<float>(logical.x) /
                static_cast<float>(box.view_size.x),
            (py - static_cast<float>(top)) * static_cast<float>(logical.y) / static_cast<float>(box.view_size.y)};
}

}  // namespace kvr
