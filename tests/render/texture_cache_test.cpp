/*
 * Checks how pictures have their rows reversed and how the renderer caches textures by file path
 * or by key. The cache tests ask a recording renderer for the same texture more than once, then
 * compare the returned pointers and the list of pictures that reached the back end. A picture that
 * fails gets an entry with the white texture's handle, so callers receive a usable pointer and the
 * warning is not repeated. Warnings are read from captured stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "gamedata/image.h"
#include "render/renderer.h"
#include "tests/render/recording_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::RecordingRenderer;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(FlipRows, ReversesTheRows) {
    const Image img = test::picture_of(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    EXPECT_EQ(flip_rows(img), (std::vector<std::uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(FlipRows, DegenerateSizesGiveZeroBytesOfThePixelSize) {
    struct Case {
        int w, h;
        std::size_t bytes;
    };
    // The result is as long as the pixel bytes and not width times height, which would be negative
    // for -1 by 2. The input is filled with 7, so a byte copied by mistake would show among the
    // zeros.
    for (const Case c : {Case{0, 2, 8}, Case{2, 0, 8}, Case{-1, 2, 8}, Case{2, -3, 4}, Case{0, 0, 0}}) {
        Image img;
        img.width = c.w;
        img.height = c.h;
        img.rgba.assign(c.bytes, 7);
        EXPECT_EQ(flip_rows(img), std::vector<std::uint8_t>(c.bytes, 0)) << c.w << "x" << c.h;
    }
}

TEST(FlipRows, PixelBytesShorterThanTheSizeAreNotReadPast) {
    Image img = test::solid_picture(2, 3, {1, 1, 1, 1});
    img.rgba.resize(2 * 4 * 2);  // two of three rows
    const auto out = flip_rows(img);
    ASSERT_EQ(out.size(), img.rgba.size());
    // Row 0 of the result would be the missing row 2; row 1 is row 1.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 8), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 8, out.end()), std::vector<std::uint8_t>(8, 1));
}

TEST(TextureCache, MissingOrUndecodableFileWarnsOnceAndStandsForWhite) {
    test::TempDir dir;
    const auto garbage = dir.write("bad.jpg", std::string("not a picture"));
    for (const auto& path : {dir.path() / "missing.png", garbage}) {
        // A new renderer for each path starts with an empty cache, so its warnings can be counted
        // on their own.
        RecordingRenderer r;
        testing::internal::CaptureStderr();
        const Texture* a = r.texture(path);
        const Texture* b = r.texture(path);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->handle, r.white.handle);
        EXPECT_EQ(count_of(err, "warn"), 1) << err;
        EXPECT_NE(err.find(path.filename().string()), std::string::npos) << err;
        EXPECT_TRUE(r.made.empty());
    }
}

TEST(TextureCache, FileIsDecodedOnceWithRepeat) {
    test::TempDir dir;
    const auto path = dir.path() / "a.png";
    save_png(path, test::solid_picture(4, 2, {9, 8, 7, 255}));
    RecordingRenderer r;
    const Texture* a = r.texture(path);
    const Texture* b = r.texture(path);
    EXPECT_EQ(a, b);
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_TRUE(r.made[0].repeat);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->height, 2);
    EXPECT_NE(a->handle, r.white.handle);
}

TEST(TextureCache, KeyedPictureKeepsTheFirstPictureAndPointersStayValid) {
    RecordingRenderer r;
    const Texture* first = r.texture_image("glyph", test::solid_picture(1, 1, {1, 2, 3, 255}));
    const Texture copy = *first;
    // Many more entries make the map rehash; the first pointer must survive.
    for (int i = 0; i < 2000; ++i) r.texture_image("k" + std::to_string(i), test::solid_picture(1, 1, {0, 0, 0, 0}));
    // The key alone decides: the 2 by 2 picture is ignored and the width stays 1.
    const Texture* again = r.texture_image("glyph", test::solid_picture(2, 2, {0, 0, 0, 0}));
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->handle, copy.handle);
    EXPECT_EQ(first->width, 1);
    EXPECT_TRUE(r.made[0].repeat);
    // `made[0]` is "glyph", so `made[1]` is "k0". Its key is known, so the empty picture passed
    // here is not looked at.
    EXPECT_TRUE(r.made[1].picture.rgba[3] == 0 && r.texture_image("k0", {})->translucent);
}

TEST(TextureCache, KeyedPictureThatCannotBeMadeWarnsAndStandsForWhite) {
    RecordingRenderer r;
    Image broken = test::solid_picture(2, 2, {1, 1, 1, 255});
    // A 2 by 2 picture needs 16 bytes, so 5 cannot fill it.
    broken.rgba.resize(5);
    testing::internal::CaptureStderr();
    const Texture* t = r.texture_image("broken", broken);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t->handle, r.white.handle);
    EXPECT_EQ(r.texture_image("broken", broken), t);
    EXPECT_EQ(count_of(err, "warn"), 1) << err;
}

}  // namespace
}  // namespace kvr
