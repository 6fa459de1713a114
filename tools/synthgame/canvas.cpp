/*
 * Paints simple shapes, gradients and patterns into an in-memory RGBA image and encodes the result
 * as PNG, JPEG or BMP bytes. The drawing methods share one row-by-row buffer of four bytes per
 * pixel, and the shape and pattern fills reach it through one clipped pixel write. Later calls
 * paint over earlier ones, so their order matters. The encoders leave the canvas unchanged and
 * throw when the image library reports failure.
 */
#include "tools/synthgame/canvas.h"

#include <algorithm>
#include <stdexcept>

#include "tools/synthgame/synthgame.h"

// The encoder's implementation is compiled once, in the game data library.
#include <stb_image_write.h>

namespace kvr::synth {

Canvas::Canvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {
    fill_rect(0, 0, w, h, fill);
}

// Pixels off the canvas are dropped, so shapes may overhang its edges. The colour replaces the old
// one, alpha included, with no blending.
void Canvas::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// Unlike the write, this does no clipping: the caller must keep x and y inside the canvas.
Rgba Canvas::get(int x, int y) const {
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The right and bottom edges are exclusive: x from 2 to 5 paints columns 2, 3 and 4.
void Canvas::fill_rect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) set(x, y, c);
}

void Canvas::fill_circle(int cx, int cy, int radius, Rgba c) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) set(x, y, c);
}

void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < height; ++y) {
        // Runs from 0 in the first row to 255 in the last, so both end colours appear exactly; a
        // single row takes the top colour instead of dividing by zero.
        const int t = height > 1 ? y * 255 / (height - 1) : 0;
        auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * (255 - t) + b * t) / 255); };
        const Rgba c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), mix(top.a, bottom.a)};
        for (int x = 0; x < width; ++x) set(x, y, c);
    }
}

void Canvas::horizontal_gradient(Rgba left, Rgba right) {
    for (int x = 0; x < width; ++x) {
        const int t = width > 1 ? x * 255 / (width - 1) : 0;
        auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * (255 - t) + b * t) / 255); };
        const Rgba c{mix(left.r, right.r), mix(left.g, right.g), mix(left.b, right.b), mix(left.a, right.a)};
        for (int y = 0; y < height; ++y) set(x, y, c);
    }
}

void Canvas::stripes(int w, Rgba c) {
    // With w = 4, pixels whose x + y is 0 to 3 are painted and 4 to 7 keep what was there, giving
    // diagonal bands. w must not be zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((x + y) / w) % 2 == 0) set(x, y, c);
}

void Canvas::fill_left_arrow(int x0, int x1, int cy, int half_height, Rgba c) {
    if (x1 <= x0) return;
    for (int x = x0; x <= x1; ++x) {
        // The tip is at x0 and the full height at x1: from 10 to 20 with half height 6, column 15
        // gets h = 3, seven pixels tall.
        const int h = (x - x0) * half_height / (x1 - x0);
        for (int y = cy - h; y <= cy + h; ++y) set(x, y, c);
    }
}

void Canvas::checker(int cell, Rgba a, Rgba b) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) set(x, y, ((x / cell) + (y / cell)) % 2 ? b : a);
}

void Canvas::grain(std::uint32_t seed, int strength) {
    Noise noise(seed);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Strength 2 gives offsets from -2 to 2. The same offset goes to red, green and blue, so
        // the grain changes brightness; alpha is untouched.
        const int d = static_cast<int>(noise.next() % static_cast<std::uint32_t>(2 * strength + 1)) - strength;
        for (int k = 0; k < 3; ++k) pixels[i + k] = static_cast<std::uint8_t>(std::clamp(pixels[i + k] + d, 0, 255));
    }
}

namespace {

// The encoder may deliver its output in several pieces, so each is appended to the vector passed
// as context.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Drops alpha without blending: a transparent pixel keeps its stored colour in JPEG and BMP.
std::vector<std::uint8_t> rgb_of(const Canvas& c) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(c.width) * c.height * 3);
    for (std::size_t i = 0; i < c.pixels.size(); i += 4) rgb.insert(rgb.end(), &c.pixels[i], &c.pixels[i] + 3);
    return rgb;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Canvas& c) {
    std::vector<std::uint8_t> out;
    // The last argument is the row stride in bytes; rows are packed without padding.
    if (!stbi_write_png_to_func(append_bytes, &out, c.width, c.height, 4, c.pixels.data(), c.width * 4))
        throw std::runtime_error("PNG encoding failed");
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const Canvas& c, int quality) {
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> rgb = rgb_of(c);
    if (!stbi_write_jpg_to_func(append_bytes, &out, c.width, c.height, 3, rgb.data(), quality))
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

std::vector<std::uint8_t> encode_bmp(const Canvas& c) {
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> rgb = rgb_of(c);
    if (!stbi_write_bmp_to_func(append_bytes, &out, c.width, c.height, 3, rgb.data()))
        throw std::runtime_error("BMP encoding failed");
    return out;
}

}  // namespace kvr::synth
