// Drawing the scene into a picture with the OpenGL renderer, and the region
// measures the picture tests check with.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "gamedata/image.h"
#include "scene/scene.h"
#include "tests/render/gl_window.h"

namespace kvr::test {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 240;

// The window of the picture tests, made once and kept to the end of the
// process (the OpenGL driver does not free everything it made).
inline GlWindow& picture_window() {
    static GlWindow* window = new GlWindow(kPictureWidth, kPictureHeight);
    return *window;
}

// One frame of the scene through its current view, read back. With
// KVR_PICTURE_DIR set, the picture is also written there under `name`.
inline Image draw_picture(Renderer& renderer, Scene& scene, Sim& sim, const std::string& name,
                          std::optional<int> marked_sign = std::nullopt) {
    renderer.begin_window(kPictureWidth, kPictureHeight);
    renderer.viewport = {0, 0, kPictureWidth, kPictureHeight};
    scene.draw(sim, kPictureWidth, kPictureHeight, marked_sign, false);
    renderer.end_window();
    Image img = renderer.read_pixels(kPictureWidth, kPictureHeight);
    if (const char* dir = std::getenv("KVR_PICTURE_DIR"); dir && *dir)
        save_png(std::filesystem::path(dir) / name, img);
    return img;
}

// A rectangle [x0, x1) x [y0, y1) of a picture, y counted from the top.
struct Region {
    int x0, y0, x1, y1;
};

inline glm::vec3 rgb_at(const Image& img, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
    return {img.rgba.at(at), img.rgba.at(at + 1), img.rgba.at(at + 2)};
}

// The mean colour (0..255 per channel) over the region.
inline glm::vec3 mean_color(const Image& img, Region r) {
    glm::vec3 sum(0.0f);
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x, ++n) sum += rgb_at(img, x, y);
    return n ? sum / static_cast<float>(n) : sum;
}

// The share of the region's pixels for which `test` holds.
inline double share_of(const Image& img, Region r, const std::function<bool(glm::vec3)>& test) {
    int hits = 0, n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x, ++n) hits += test(rgb_at(img, x, y)) ? 1 : 0;
    return n ? static_cast<double>(hits) / n : 0.0;
}

// The mean absolute difference of the colour channels of two pictures of
// one size over the region.
inline double mean_difference(const Image& a, const Image& b, Region r) {
    double sum = 0.0;
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x, n += 3) {
            const glm::vec3 d = glm::abs(rgb_at(a, x, y) - rgb_at(b, x, y));
            sum += d.r + d.g + d.b;
        }
    return n ? sum / n : 0.0;
}

inline bool is_magenta(glm::vec3 c) { return c.r > c.g + 60.0f && c.b > c.g + 60.0f; }
inline bool is_green(glm::vec3 c) { return c.g > c.r + 50.0f && c.g > c.b + 50.0f; }
inline bool is_red(glm::vec3 c) { return c.r > c.g + 60.0f && c.r > c.b + 60.0f; }
inline bool is_blue(glm::vec3 c) { return c.b > c.r + 60.0f && c.b > c.g + 60.0f; }

// The colour's shares of its sum: the same for a colour and a lighter or
// darker one.
inline glm::vec3 chroma(glm::vec3 c) {
    const float sum = c.r + c.g + c.b;
    return sum > 0.0f ? c / sum : glm::vec3(1.0f / 3.0f);
}

}  // namespace kvr::test
