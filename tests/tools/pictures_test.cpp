/*
 * Checks that the pictures of the synthetic game folder decode, carry the expected names, keep
 * their one-sided marks and can be keyed. The first test takes its list of names from a fresh
 * write into a scratch folder but loads the pixels from the shared test folder, so both must come
 * from the same generator. The other two look up fixed names in the shared folder only.
 */
#include <gtest/gtest.h>

#include <string>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/text.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/synthgame.h"

namespace kvr {
namespace {

// The length test wants at least one character before the extension, and keeps size() - 4 from
// wrapping around on short names.
bool is_picture(const std::string& name) {
    const std::string lower = to_lower_ascii(name);
    for (const char* ext : {".jpg", ".bmp", ".png"})
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ext) == 0) return true;
    return false;
}

// Column x takes its four bytes from column width - 1 - x of the same row: in a picture 3 wide,
// column 0 gets column 2 and column 1 stays.
Image mirrored(const Image& image) {
    Image out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < 4; ++k)
                out.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + k] =
                    image.rgba[(static_cast<std::size_t>(y) * image.width + (image.width - 1 - x)) * 4 + k];
    return out;
}

TEST(SyntheticPictures, EveryPictureDecodesAndTheNewOnesShowMirroring) {
    const GameFs game(test::synthetic_game_dir());
    test::TempDir scratch;
    int pictures = 0;
    int one_sided_pictures = 0;
    for (const auto& entry : synth::write_game_folder(scratch.path())) {
        if (!is_picture(entry.name)) continue;
        ++pictures;
        const Image image = load_image(game.need(entry.name));
        ASSERT_GT(image.width, 0) << entry.name;
        ASSERT_GT(image.height, 0) << entry.name;
        // Pictures whose orientation matters carry a one-sided mark.
        const std::string lower = to_lower_ascii(entry.name);
        bool one_sided = false;
        // These fragments are sought in the lowered name, so they must be written in lower case
        // themselves. The sky face "ust" is not among them.
        for (const char* part : {"gokyuzu\\dogu", "gokyuzu\\bati", "gokyuzu\\alt", "gokyuzu\\guney",
                                 "gokyuzu\\kuzey", "tisaret\\levha", "diger\\0", "giris_alt_s", "levha_puan",
                                 "ihlal_", "maps\\araba"})
            one_sided = one_sided || lower.find(part) != std::string::npos;
        if (!one_sided) continue;
        ++one_sided_pictures;
        EXPECT_NE(mirrored(image).rgba, image.rgba) << entry.name << " looks the same mirrored";
    }
    EXPECT_GE(pictures, 40);
    // The terms are five sky faces, the numbered signs, three "diger\0" pictures, six from
    // giris_alt_s, levha_puan and the four ihlal_ names, and twelve cars. A new picture whose name
    // contains one of the fragments changes this sum.
    EXPECT_EQ(one_sided_pictures, 5 + synth::kSignPictures + 3 + 6 + 12);
}

TEST(SyntheticPictures, GameNamesTheProgramLooksFor) {
    const GameFs game(test::synthetic_game_dir());
    for (const char* face : {"dogu", "bati", "ust", "alt", "guney", "kuzey"})
        EXPECT_TRUE(game.find(std::string("Bolumler\\Diger\\GokYuzu\\") + face + ".jpg")) << face;
    for (int n = 1; n <= synth::kSignPictures; ++n)
        EXPECT_TRUE(game.find("Bolumler\\Diger\\TIsaret\\Levha" + std::to_string(n) + ".jpg")) << n;
    for (const char* name : {"Bolumler\\Diger\\01_02.jpg", "Bolumler\\Diger\\03_04.jpg", "Bolumler\\Diger\\05_06.jpg",
                             "maps\\giris_alt_s.jpg", "maps\\levha_puan.jpg", "maps\\ihlal_isik.jpg",
                             "maps\\ihlal_cop.JPG", "maps\\ihlal_park.jpg", "maps\\ihlal_yaya.jpg"})
        EXPECT_TRUE(game.find(name)) << name;
}

TEST(SyntheticPictures, KeyedPicturesKeepTheirKeyInTheBottomLeftPixel) {
    const GameFs game(test::synthetic_game_dir());
    std::vector<std::string> keyed = {"maps\\direksiyon_k.bmp", "maps\\lambakirmizi.bmp", "maps\\lambasari.bmp",
                                      "maps\\lambayesil.bmp"};
    for (int n = 1; n <= 12; ++n) keyed.push_back("maps\\araba" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".bmp");
    for (const std::string& name : keyed) {
        Image image = load_image(game.need(name));
        key_bottom_left(image);
        std::size_t clear = 0;
        // Alpha is every fourth byte, starting at byte 3; each comparison adds 1 for a fully
        // transparent pixel.
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) clear += image.rgba[i] == 0;
        const std::size_t pixels = image.rgba.size() / 4;
        // For a picture of 10000 pixels, between 1001 and 8999 must have become transparent.
        EXPECT_GT(clear, pixels / 10) << name << ": the background is keyed out";
        EXPECT_LT(clear, pixels * 9 / 10) << name << ": the picture itself stays";
    }
}

}  // namespace
}  // namespace kvr
