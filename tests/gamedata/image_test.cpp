#include "gamedata/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

// --- Small encoders for hand-made fixtures -------------------------------

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG whose image data is one stored (uncompressed) deflate block. `rows`
// holds each row's bytes without the filter byte.
Bytes make_png(int width, int height, int depth, int colour_type, const std::vector<Bytes>& rows,
               const Bytes& palette = {}, const Bytes& trns = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(width));
    put_be32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    if (!palette.empty()) png_chunk(out, "PLTE", palette);
    if (!trns.empty()) png_chunk(out, "tRNS", trns);
    Bytes raw;
    for (const Bytes& row : rows) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), row.begin(), row.end());
    }
    Bytes z = {0x78, 0x01, 0x01};
    ByteWriter(z).u16(static_cast<std::uint16_t>(raw.size()));
    ByteWriter(z).u16(static_cast<std::uint16_t>(~raw.size() & 0xFFFF));
    z.insert(z.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, (b << 16) | a);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

// A 24-bit BMP stored bottom-up (positive height), rows padded to 4 bytes.
// `top_rows` holds RGB triples, top row first.
Bytes make_bmp24(int width, const std::vector<Bytes>& top_rows, int claimed_height = 0) {
    const int height = claimed_height ? claimed_height : static_cast<int>(top_rows.size());
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    Bytes out = {'B', 'M'};
    ByteWriter w(out);
    w.u32(54 + stride * static_cast<std::uint32_t>(top_rows.size()));
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(24);
    w.zeros(6 * 4);
    for (auto row = top_rows.rbegin(); row != top_rows.rend(); ++row) {
        for (std::size_t i = 0; i < row->size(); i += 3) out.insert(out.end(), {(*row)[i + 2], (*row)[i + 1], (*row)[i]});
        for (std::uint32_t pad = static_cast<std::uint32_t>(row->size()); pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

// A baseline one-component (grey) JPEG of 2 x 16 pixels: the upper 8x8 block
// is uniformly 192, the lower one 64. Each block holds only its DC value, so
// two tiny Huffman tables suffice.
Bytes make_grey_jpeg() {
    Bytes out = {0xFF, 0xD8};
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 67, 0x00});
    out.insert(out.end(), 64, 8);  // quantiser 8: a block of value p has DC p - 128
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 11, 8, 0x00, 16, 0x00, 2, 1, 1, 0x11, 0});
    // DC table: category 7 -> "0", category 8 -> "10". AC table: EOB -> "0".
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 21, 0x00, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8});
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 63, 0});
    std::uint32_t acc = 0;
    int count = 0;
    Bytes scan;
    auto put = [&](std::uint32_t bits, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((bits >> i) & 1u);
            if (++count == 8) {
                scan.push_back(static_cast<std::uint8_t>(acc));
                if (acc == 0xFF) scan.push_back(0);
                acc = 0;
                count = 0;
            }
        }
    };
    put(0b0, 1), put(64, 7), put(0b0, 1);           // DC +64, end of block
    put(0b10, 2), put(-128 + 255, 8), put(0b0, 1);  // DC diff -128, end of block
    while (count != 0) put(1, 1);
    out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::string error_of(const std::function<void()>& f) { return test::error_of<std::exception>(f); }

// --- Decoding ---------------------------------------------------------------

TEST(LoadImage, DecodesEachFormatToRgbaTopRowFirst) {
    const Bytes red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* name;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"24-bit bottom-up BMP", make_bmp24(2, {cat(red, green), cat(blue, white)}),
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"palette PNG with transparency",
         make_png(2, 2, 8, 3, {{0, 1}, {2, 3}}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, {0}),
         {10, 20, 30, 0, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}},
        {"16-bit RGBA PNG",
         make_png(2, 2, 16, 6,
                  {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x7F, 0xFE, 0xFF, 0x00, 0x00},
                   {0xAB, 0x00, 0xCD, 0x00, 0xEF, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00}}),
         {0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80, 0xFE, 0x00, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"RGB PNG without alpha", make_png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"grey PNG", make_png(2, 2, 8, 0, {{0, 100}, {200, 255}}),
         {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Image from_mem = load_image_mem(c.file.data(), c.file.size());
        EXPECT_EQ(from_mem.width, 2) << c.name;
        EXPECT_EQ(from_mem.height, 2) << c.name;
        EXPECT_EQ(from_mem.rgba, c.expected) << c.name;
        const Image from_file = load_image(dir.write(std::string(c.name) + ".pic", c.file));
        EXPECT_EQ(from_file.rgba, c.expected) << c.name;
    }
}

TEST(LoadImage, GreyJpegBecomesOpaqueGreyRgbTopBlockFirst) {
    const Bytes jpeg = make_grey_jpeg();
    const Image image = load_image_mem(jpeg.data(), jpeg.size());
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 16);
    ASSERT_EQ(image.rgba.size(), 2u * 16u * 4u);
    for (int y = 0; y < 16; ++y) {
        const int want = y < 8 ? 192 : 64;
        for (int x = 0; x < 2; ++x) {
            const std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * 2 + x) * 4];
            EXPECT_NEAR(p[0], want, 2) << "row " << y;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(LoadImage, FailuresNameThePath) {
    TempDir dir;
    const Bytes gif = test::bytes_of("GIF89a\x02\x00\x02\x00\x00\x00\x00;");
    const fs::path gif_path = dir.write("a.gif", gif);
    const fs::path bad_bmp = dir.write("bad.bmp", std::string("BM\x01\x02garbage", 11));
    const fs::path just_bm = dir.write("bm.bin", std::string("BM"));
    const Bytes whole_bmp = make_bmp24(2, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
    const fs::path cut_bmp = dir.write("cut.bmp", Bytes(whole_bmp.begin(), whole_bmp.end() - 8));
    const fs::path missing = dir.path() / "missing.jpg";
    const struct {
        const char* name;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"gif file", [&] { load_image(gif_path); }, "image decode failed: " + gif_path.string() + ": unknown image type"},
        {"gif bytes", [&] { load_image_mem(gif.data(), gif.size()); }, "image decode failed: unknown image type"},
        {"two-byte BM file takes the general branch", [&] { load_image(just_bm); },
         "image decode failed: " + just_bm.string() + ": "},
        {"missing file", [&] { load_image(missing); }, "cannot open " + missing.string()},
        {"bmp file with rows missing", [&] { load_image(cut_bmp); },
         "image decode failed: " + cut_bmp.string() + ": truncated BMP"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call).rfind(c.expected, 0), 0u) << c.name << ": " << error_of(c.call);

    // A damaged BMP names its file as the other formats do, with the same
    // reason as from memory.
    const std::string bmp_reason =
        error_of([&] { load_image_mem(test::bytes_of(std::string("BM\x01\x02garbage", 11)).data(), 11); });
    ASSERT_EQ(bmp_reason.rfind("image decode failed: ", 0), 0u) << bmp_reason;
    EXPECT_EQ(error_of([&] { load_image(bad_bmp); }),
              "image decode failed: " + bad_bmp.string() + ": " + bmp_reason.substr(21));
}

TEST(LoadImage, RefusesHugeDimensionsBeforeTakingMemory) {
    // Headers that claim huge pictures in files of a few dozen bytes.
    const Bytes wide_png = make_png(static_cast<int>(kMaxImageSide) + 1, 1, 8, 0, {{0}});
    const Bytes big_bmp = make_bmp24(12000, {{1, 2, 3}}, 12000);  // 144 M pixels, within the side bound
    const Bytes tall_bmp = make_bmp24(1, {{1, 2, 3}}, 1 << 20);
    // A negative height stores the rows top-down: the bounds hold for its size.
    const Bytes big_top_down_bmp = make_bmp24(12000, {{1, 2, 3}}, -12000);
    const Bytes tall_top_down_bmp = make_bmp24(1, {{1, 2, 3}}, -(1 << 20));
    // Found by fuzzing: 6405 x 11265 pixels top-down, with a header cut short
    // and with a negative compression field.
    const fs::path corpus = test::source_dir() / "fuzz" / "corpus" / "image";
    const Bytes cut = read_file(corpus / "regression-bmp-header-cut-short.bmp");
    const Bytes negative_compression = read_file(corpus / "regression-bmp-top-down-negative-compression.bmp");
    for (const Bytes* file :
         {&wide_png, &big_bmp, &tall_bmp, &big_top_down_bmp, &tall_top_down_bmp, &cut, &negative_compression}) {
        EXPECT_EQ(error_of([&] { load_image_mem(file->data(), file->size()); }), "image decode failed: too large");
    }
}

TEST(LoadImage, HostileFilesFailCleanly) {
    // Inputs found by fuzzing: a JPEG Huffman table of more than 256
    // symbols (before and after fill bytes), a PNG chunk that claims
    // 1.4 GB, and an empty first image-data chunk.
    const fs::path corpus = test::source_dir() / "fuzz" / "corpus" / "image";
    const struct {
        const char* file;
        std::string expected;
    } cases[] = {
        {"dht-overlong.jpg", "image decode failed: bad DHT header"},
        {"dht-fill-bytes.jpg", "image decode failed: bad DHT header"},
        {"png-huge-chunk.png", "image decode failed: outofdata"},
    };
    for (const auto& c : cases) {
        const Bytes file = read_file(corpus / c.file);
        EXPECT_EQ(error_of([&] { load_image_mem(file.data(), file.size()); }), c.expected) << c.file;
    }
    const Bytes empty_idat = read_file(corpus / "png-empty-idat.png");
    const std::string error = error_of([&] { load_image_mem(empty_idat.data(), empty_idat.size()); });
    EXPECT_TRUE(error == "(no error)" || error.rfind("image decode failed: ", 0) == 0) << error;

    // An empty image-data chunk in a valid picture changes nothing.
    Bytes png = make_png(2, 2, 8, 0, {{0, 100}, {200, 255}});
    const Bytes empty_chunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    png.insert(png.begin() + 33, empty_chunk.begin(), empty_chunk.end());  // right after IHDR
    EXPECT_EQ(load_image_mem(png.data(), png.size()).rgba,
              (Bytes{0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}));
}

TEST(LoadImage, DamagedJpegEntropyDataStaysInsideTheDecodersTables) {
    // Found by fuzzing or made for it: a bit stream that runs out of bits
    // mid-code (the bit buffer was shifted past its width), a code that no
    // table entry matches, and a scan naming a table the file never defines.
    // Each is either decoded or refused, with no read outside the tables.
    const fs::path corpus = test::source_dir() / "fuzz" / "corpus" / "image";
    const struct {
        const char* file;
        std::string expected;  // empty: decoded
        int width, height;
    } cases[] = {
        {"regression-jpeg-shift.jpg", "", 128, 128},
        {"regression-jpeg-code-not-found.jpg", "image decode failed: bad huffman code", 0, 0},
        {"regression-jpeg-undefined-table.jpg", "image decode failed: bad huffman code", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = read_file(corpus / c.file);
        if (c.expected.empty()) {
            const Image image = load_image_mem(file.data(), file.size());
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        } else {
            EXPECT_EQ(error_of([&] { load_image_mem(file.data(), file.size()); }), c.expected);
        }
    }
}

TEST(LoadImage, RefusesBmpFilesWhoseRowsAreMissing) {
    // The decoder would make up the missing pixels: a 58-byte file found by
    // fuzzing claims 8272 x 3329 pixels.
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    const Bytes whole = make_bmp24(2, {rgb, rgb});  // rows of 6 bytes padded to 8
    Bytes top_down = whole;
    top_down[25] = 0xFF;  // height -2 (top row first)
    top_down[22] = 0xFE;
    top_down[23] = top_down[24] = 0xFF;
    const Bytes fuzzed = read_file(test::source_dir() / "fuzz" / "corpus" / "image" / "regression-bmp-rows-missing.bmp");
    Bytes padded = whole;
    padded.push_back(0);
    // The decoder reads the compression field as a signed number and takes
    // a negative one for uncompressed rows.
    Bytes negative_compression = top_down;
    std::fill(negative_compression.begin() + 30, negative_compression.begin() + 34, 0xFF);
    const struct {
        const char* name;
        Bytes file;
        bool decoded;
    } cases[] = {
        {"whole", whole, true},
        {"trailing byte", padded, true},
        {"top-down whole", top_down, true},
        {"last row's padding missing", Bytes(whole.begin(), whole.end() - 2), true},
        {"last pixel byte missing", Bytes(whole.begin(), whole.end() - 3), false},
        {"top-down, a row missing", Bytes(top_down.begin(), top_down.end() - 8), false},
        {"negative compression, whole", negative_compression, true},
        {"negative compression, a row missing",
         Bytes(negative_compression.begin(), negative_compression.end() - 8), false},
        {"found by fuzzing", fuzzed, false},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 31), false},
    };
    for (const auto& c : cases) {
        if (c.decoded) {
            EXPECT_EQ(load_image_mem(c.file.data(), c.file.size()).rgba.size(), 16u) << c.name;
        } else {
            EXPECT_EQ(error_of([&] { load_image_mem(c.file.data(), c.file.size()); }),
                      "image decode failed: truncated BMP")
                << c.name;
        }
    }
}

// --- Writing ----------------------------------------------------------------

TEST(SavePng, RoundTripsEveryByte) {
    TempDir dir;
    Image image;
    image.width = 5;
    image.height = 3;
    for (int i = 0; i < 5 * 3 * 4; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const fs::path path = dir.path() / "shot.png";
    save_png(path, image);
    const Bytes file = read_file(path);
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(file[24], 8) << "bit depth";
    EXPECT_EQ(file[25], 6) << "colour type RGBA";
    EXPECT_EQ(file[28], 0) << "not interlaced";
    const Image back = load_image(path);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgba, image.rgba);

    // Writing again replaces the file.
    image.rgba.assign(image.rgba.size(), 7);
    save_png(path, image);
    EXPECT_EQ(load_image(path).rgba, image.rgba);
}

TEST(SavePng, ReportsFilesThatCannotBeWrittenInFull) {
    TempDir dir;
    Image image{2, 2, Bytes(16, 200)};
    const fs::path no_folder = dir.path() / "no" / "such" / "shot.png";
    EXPECT_EQ(error_of([&] { save_png(no_folder, image); }), "cannot write " + no_folder.string());
    EXPECT_FALSE(fs::exists(no_folder));
    // A device that is always full: the open succeeds, the write does not.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(error_of([&] { save_png("/dev/full", image); }), "cannot write /dev/full");
    }
}

TEST(SavePng, RefusesImagesWhosePixelsDoNotMatchTheirSize) {
    TempDir dir;
    const fs::path path = dir.path() / "bad.png";
    const Image cases[] = {
        {2, 2, Bytes(15, 0)},
        {2, 2, Bytes(20, 0)},
        {0, 0, {}},
        {-1, 4, Bytes(16, 0)},
        {1 << 20, 1 << 20, Bytes(16, 0)},
    };
    for (const Image& image : cases) {
        EXPECT_EQ(error_of([&] { save_png(path, image); }).rfind("cannot write " + path.string(), 0), 0u)
            << image.width << "x" << image.height;
        EXPECT_FALSE(fs::exists(path));
    }
}

// --- Colour keys ------------------------------------------------------------

TEST(KeyBottomLeft, ClearsAlphaOfEveryPixelOfTheKeyColour) {
    // 3 x 2, bottom-left magenta. Pixels: magenta (alpha 128), magenta - 1 in
    // red, grey; magenta (bottom-left), magenta with another blue, magenta.
    Image image{3, 2, {255, 0, 255, 128, 254, 0, 255, 255, 9, 9, 9, 255,  //
                       255, 0, 255, 255, 255, 0, 254, 77, 255, 0, 255, 0}};
    key_bottom_left(image);
    const Bytes expected{255, 0, 255, 0, 254, 0, 255, 255, 9, 9, 9, 255,  //
                         255, 0, 255, 0, 255, 0, 254, 77, 255, 0, 255, 0};
    EXPECT_EQ(image.rgba, expected);
}

TEST(KeyBottomLeft, LeavesEmptyAndMalformedImagesAlone) {
    const Image cases[] = {
        {0, 0, {}},
        {0, 2, Bytes(8, 1)},
        {2, 0, Bytes(8, 1)},
        {2, 2, {}},
        {2, 2, Bytes(12, 1)},  // one pixel short
    };
    for (Image image : cases) {
        const Image before = image;
        key_bottom_left(image);
        EXPECT_EQ(image.rgba, before.rgba) << image.width << "x" << image.height;
    }
}

}  // namespace
}  // namespace kvr
