// Pictures in memory: 8-bit RGBA, top row first. Decodes the game's BMP, JPEG
// and PNG files, writes PNG files (screenshots) and keys out a picture's
// transparent colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kvr {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // R, G, B, A per pixel; rows without gaps, the top row first.
    std::vector<std::uint8_t> rgba;
};

// Decoding refuses pictures larger than this on either side or in pixel
// count, before any pixel memory is taken: a small hostile file cannot make
// the decoder reserve gigabytes.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 25;  // 128 MiB of RGBA

// Decodes an encoded BMP, JPEG or PNG picture. Throws std::runtime_error
// "image decode failed: <reason>".
Image load_image_mem(const std::uint8_t* data, std::size_t size);

// Decodes a picture file. Throws the errors of read_file, and
// "image decode failed: <path>: <reason>" for every format.
Image load_image(const std::filesystem::path& path);

// The bytes of an 8-bit RGBA PNG file of the picture; nothing when the
// encoder fails. Throws std::runtime_error "image size does not match its
// pixels" for a picture whose pixels do not match its size.
std::optional<std::vector<std::uint8_t>> encode_png(const Image& image);

// Writes an 8-bit RGBA PNG. Throws std::runtime_error "cannot write <path>"
// when the picture cannot be encoded or the file cannot be written in full.
void save_png(const std::filesystem::path& path, const Image& image);

// Makes every pixel whose R, G, B equal the bottom-left pixel's transparent.
// Does nothing to an empty image.
void key_bottom_left(Image& image);

}  // namespace kvr
