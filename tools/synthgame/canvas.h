// A procedural RGBA picture and its encoders for the synthetic game folder.
#pragma once

#include <cstdint>
#include <vector>

namespace kvr::synth {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// 8-bit RGBA pixels, first row at the top.
struct Canvas {
    Canvas(int width, int height, Rgba fill = {});

    int width;
    int height;
    std::vector<std::uint8_t> pixels;

    void set(int x, int y, Rgba c);
    Rgba get(int x, int y) const;
    void fill_rect(int x0, int y0, int x1, int y1, Rgba c);
    void fill_circle(int cx, int cy, int radius, Rgba c);
    // Top-to-bottom blend from one colour to another.
    void vertical_gradient(Rgba top, Rgba bottom);
    // Left-to-right blend from one colour to another.
    void horizontal_gradient(Rgba left, Rgba right);
    // Diagonal stripes of `width` pixels in colour `c` over what is there,
    // rising from left to right.
    void stripes(int width, Rgba c);
    // A solid triangle pointing left: tip at (x0, cy), base at x1.
    void fill_left_arrow(int x0, int x1, int cy, int half_height, Rgba c);
    // Squares of two colours, `cell` pixels wide.
    void checker(int cell, Rgba a, Rgba b);
    // Adds deterministic grain of the given strength (0..255).
    void grain(std::uint32_t seed, int strength);
};

std::vector<std::uint8_t> encode_png(const Canvas& c);
std::vector<std::uint8_t> encode_jpeg(const Canvas& c, int quality = 85);
// 24-bit BMP (alpha dropped), as the game's own BMP pictures are.
std::vector<std::uint8_t> encode_bmp(const Canvas& c);

}  // namespace kvr::synth
