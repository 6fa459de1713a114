#include "gamedata/image.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <stb_image.h>
#include <stb_image_write.h>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"

namespace kvr {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The encoder hands its finished file in one piece.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The JPEG decoder trusts the symbol counts of a Huffman table: a table of
// more than 256 symbols overruns its arrays. Every table of the file (they
// may also stand between the scans of a progressive JPEG) is checked first.
bool jpeg_tables_fit(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 0xFF) return true;  // not a JPEG (fill bytes may precede its start)
    std::size_t pos = 0;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) {  // entropy-coded data
            ++pos;
            continue;
        }
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length field
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || pos + 4 > size) break;
        const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (marker == 0xC4) {
            // As the decoder does: a table starts wherever the segment has
            // bytes left, and its counts may run past the segment's end.
            std::size_t table = pos + 4;
            const std::size_t end = pos + 2 + length;
            while (table < end && table < size) {
                std::size_t symbols = 0;
                for (std::size_t i = 1; i <= 16 && table + i < size; ++i) symbols += data[table + i];
                if (symbols > 256) return false;
                table += 17 + symbols;
            }
        }
        pos += 2 + length;  // the scan header of SOS too; its data follows
    }
    return true;
}

// PNG chunks must lie inside the file: the decoder reserves a chunk's
// claimed length before reading it. Empty image-data chunks carry nothing
// and are left out (the decoder mishandles one that comes first); `copy`
// then receives the file without them. Returns false for a chunk that runs
// past the end.
bool png_chunks_fit(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& copy) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || !std::equal(kSignature, kSignature + 8, data)) return true;
    std::size_t pos = 8;
    bool empty_data_chunk = false;
    while (pos + 8 <= size) {
        const std::size_t length = (std::size_t{data[pos]} << 24) | (std::size_t{data[pos + 1]} << 16) |
                                   (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (length > size - pos - 8) return false;
        const bool idat = std::equal(data + pos + 4, data + pos + 8, "IDAT");
        if (idat && length == 0) empty_data_chunk = true;
        if (std::equal(data + pos + 4, data + pos + 8, "IEND")) break;
        pos += 12 + length;
    }
    if (!empty_data_chunk) return true;
    copy.assign(data, data + 8);
    pos = 8;
    while (pos + 12 <= size) {
        const std::size_t length = (std::size_t{data[pos]} << 24) | (std::size_t{data[pos + 1]} << 16) |
                                   (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        const bool idat = std::equal(data + pos + 4, data + pos + 8, "IDAT");
        if (!(idat && length == 0)) copy.insert(copy.end(), data + pos, data + std::min(size, pos + 12 + length));
        if (std::equal(data + pos + 4, data + pos + 8, "IEND")) break;
        pos += 12 + length;
    }
    return true;
}

// An uncompressed BMP must hold its rows: the decoder fills missing pixels
// with zeros, so a file of a few bytes could claim a picture of a hundred
// megabytes. Returns false only for a readable header whose rows cannot fit
// in the file; anything else is left to the decoder.
bool bmp_rows_fit(const std::uint8_t* data, std::size_t size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return true;
    const ByteReader bmp({data, size}, "image decode failed: ", "truncated BMP");
    const std::int64_t header = bmp.i32_at(14);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) {
        width = bmp.i16_at(18);
        height = bmp.i16_at(20);
        bits = bmp.i16_at(24);
    } else if (header >= 40) {
        // A header cut short holds no rows at all (the decoder would read
        // its missing fields as zeros and ones).
        if (size < 34) return false;
        width = bmp.i32_at(18);
        height = bmp.i32_at(22);
        bits = bmp.i16_at(28);
        compression = bmp.i32_at(30);
    } else {
        return true;
    }
    // The decoder reads the compression as a signed number and takes a
    // negative one for uncompressed rows, as it does 0.
    if ((compression > 0 && compression != 3) || bits <= 0 || bits > 32) return true;
    width = std::llabs(width);
    height = std::llabs(height);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return true;  // decoder refuses
    // Rows are padded to four bytes; the last row's padding may be left out.
    const std::int64_t row = (width * bits + 31) / 32 * 4;
    const std::int64_t last_row = (width * bits + 7) / 8;
    return 14 + header + row * (height - 1) + last_row <= static_cast<std::int64_t>(size);
}

// The bounds on a picture's size; a BMP stored top-down gives its height
// as a negative number, so both sides count by their size.
bool beyond_bounds(std::int64_t width, std::int64_t height) {
    width = std::llabs(width);
    height = std::llabs(height);
    return width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels;
}

// Decodes into `out`; on failure returns the decoder's reason text.
std::optional<std::string> decode(const std::uint8_t* data, std::size_t size, Image& out) {
    if (size > static_cast<std::size_t>(INT_MAX)) return std::string("too large");
    int length = static_cast<int>(size);
    if (!jpeg_tables_fit(data, size)) return std::string("bad DHT header");
    std::vector<std::uint8_t> copy;
    if (!png_chunks_fit(data, size, copy)) return std::string("outofdata");
    if (!copy.empty()) {
        data = copy.data();
        length = static_cast<int>(copy.size());
    }
    // The header is checked first so that no pixel memory is taken for a
    // picture beyond the bounds. When the header cannot be read, decoding
    // itself gives the reason.
    int w = 0, h = 0, comp = 0;
    if (stbi_info_from_memory(data, length, &w, &h, &comp) && beyond_bounds(w, h)) return std::string("too large");
    if (!bmp_rows_fit(data, static_cast<std::size_t>(length))) return std::string("truncated BMP");
    std::unique_ptr<stbi_uc, FreeDeleter> pixels(stbi_load_from_memory(data, length, &w, &h, &comp, 4));
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return std::string(reason ? reason : "unknown error");
    }
    // The BMP reader accepts a header of width or height 0 and hands back a
    // picture without pixels; the PNG reader refuses the same with this text.
    if (w < 1 || h < 1) return std::string("0-pixel image");
    if (beyond_bounds(w, h)) return std::string("too large");
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels.get(), pixels.get() + bytes);
    return std::nullopt;
}

}  // namespace

Image load_image_mem(const std::uint8_t* data, std::size_t size) {
    Image image;
    if (auto reason = decode(data, size, image)) throw std::runtime_error("image decode failed: " + *reason);
    return image;
}

Image load_image(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    // Every format's failure names the file, BMP too: a warning about a
    // damaged texture must say which one it is.
    Image image;
    if (auto reason = decode(bytes.data(), bytes.size(), image))
        throw std::runtime_error("image decode failed: " + path.string() + ": " + *reason);
    return image;
}

std::optional<std::vector<std::uint8_t>> encode_png(const Image& image) {
    // The encoder works with int sizes and reads width x height x 4 bytes:
    // a picture whose pixels do not match its size is refused.
    const std::int64_t stride = std::int64_t{image.width} * 4;
    const std::int64_t bytes = stride * image.height;
    if (image.width < 1 || image.height < 1 || bytes > INT_MAX ||
        static_cast<std::uint64_t>(bytes) != image.rgba.size())
        throw std::runtime_error("image size does not match its pixels");
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(append_bytes, &png, image.width, image.height, 4, image.rgba.data(),
                                static_cast<int>(stride)) ||
        png.empty())
        return std::nullopt;
    return png;
}

void save_png(const std::filesystem::path& path, const Image& image) {
    const std::string fail = "cannot write " + path.string();
    std::optional<std::vector<std::uint8_t>> png;
    try {
        png = encode_png(image);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fail + ": " + e.what());
    }
    if (!png) throw std::runtime_error(fail);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error(fail);
    const std::size_t written = std::fwrite(png->data(), 1, png->size(), file.get());
    // The close flushes the buffered tail: its failure means a short file too.
    const bool closed = std::fclose(file.release()) == 0;
    if (written != png->size() || !closed) throw std::runtime_error(fail);
}

void key_bottom_left(Image& image) {
    if (image.width < 1 || image.height < 1 || image.rgba.empty()) return;
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.rgba.size() < pixels * 4) return;  // malformed: pixels missing
    const std::size_t key = (static_cast<std::size_t>(image.height) - 1) * static_cast<std::size_t>(image.width) * 4;
    const std::uint8_t r = image.rgba[key], g = image.rgba[key + 1], b = image.rgba[key + 2];
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        if (image.rgba[i] == r && image.rgba[i + 1] == g && image.rgba[i + 2] == b) image.rgba[i + 3] = 0;
    }
}

}  // namespace kvr
