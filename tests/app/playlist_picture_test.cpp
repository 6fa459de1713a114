// The playlist editor drawn by the real application (OpenGL on a headless
// window) and read back: the window's parts, the selected row and the button
// under the pointer in their colours, and texts where the layout puts them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/playlist.h"
#include "gamedata/image.h"
#include "tests/support/child_test.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 512, kHeight = 384;  // half the 1024x768 canvas

// The pixel at a point of the 1024x768 canvas.
glm::ivec3 at(const Image& img, float cx, float cy) {
    const int x = static_cast<int>(cx * kWidth / 1024.0f), y = static_cast<int>(cy * kHeight / 768.0f);
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
}

testing::AssertionResult near(glm::ivec3 got, glm::ivec3 want, const char* what) {
    const glm::ivec3 d = glm::abs(got - want);
    if (d.x <= 3 && d.y <= 3 && d.z <= 3) return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << ": (" << got.x << ", " << got.y << ", " << got.z << ") instead of ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

// Pixels of a canvas rectangle darker than 100 in every channel: text.
int dark_pixels(const Image& img, float x, float y, float w, float h) {
    int n = 0;
    for (int py = static_cast<int>(y * kHeight / 768.0f); py < static_cast<int>((y + h) * kHeight / 768.0f); ++py) {
        for (int px = static_cast<int>(x * kWidth / 1024.0f); px < static_cast<int>((x + w) * kWidth / 1024.0f); ++px) {
            const std::size_t i =
                (static_cast<std::size_t>(py) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(px)) * 4;
            if (img.rgba[i] < 100 && img.rgba[i + 1] < 100 && img.rgba[i + 2] < 100) ++n;
        }
    }
    return n;
}

// Draws the editor with the application on a headless OpenGL window into a
// PNG. Runs in a child process: Mesa's EGL display outlives its driver
// library, which SDL unloads at its end, so the leak check cannot tell that
// memory from the program's own.
void draw_editor(const fs::path& png) {
    test::TempDir dir;
    const fs::path music = dir.path() / "muzik";
    for (const char* name : {"bir.mp3", "iki.mp3"}) dir.write(music / name, "x");
    Options options;
    options.game = test::synthetic_game_dir();
    options.data = test::source_dir() / "share";
    options.save = dir.path() / "save";
    options.renderer = "gl";
    options.mute = true;
    options.fixed_step = true;
    options.width = kWidth;
    options.height = kHeight;
    App app(std::move(options));
    ASSERT_TRUE(app.init());

    app.editor.dir = music;
    app.playlist_open();  // the game's own two entries, the first selected
    app.editor.file_sel = 1;
    const PlRect save = kBtns[static_cast<std::size_t>(PlAction::save)].rect;
    app.pointer = kPlOrigin + glm::vec2(save.x + 3, save.y + 3);

    app.pixel_size = {kWidth, kHeight};
    app.renderer->begin_window(kWidth, kHeight);
    app.compute_viewport(1024, 768);
    app.renderer->begin_2d(1024, 768);
    app.playlist_draw();
    app.renderer->end_window();
    save_png(png, app.renderer->read_pixels(kWidth, kHeight));
}

constexpr const char* kPictureVariable = "KVR_PLAYLIST_PICTURE";

TEST(PlaylistPictureTest, EditorWindowAsDrawn) {
    if (const char* out = std::getenv(kPictureVariable)) {
        draw_editor(out);
        return;
    }
    test::TempDir dir;
    const fs::path png = dir.path() / "playlist_editor.png";
    const test::ProgramRun run =
        test::run_this_test_in_child(kPictureVariable, png.string(), dir.path(), std::chrono::seconds(90));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Image img = load_image(png);
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    if (const char* keep = std::getenv("KVR_KEEP_PICTURES"))
        fs::copy_file(png, fs::path(keep) / png.filename(), fs::copy_options::overwrite_existing);

    const PlRect save = kBtns[static_cast<std::size_t>(PlAction::save)].rect;
    EXPECT_TRUE(near(at(img, 800, 74), {10, 36, 107}, "title bar"));
    EXPECT_TRUE(near(at(img, 860, 660), {0, 64, 128}, "body"));
    EXPECT_TRUE(near(at(img, 800, 300), {255, 255, 255}, "list box"));
    // Selected rows: list row 0 (x 448, y 93) and file row 1 (x 152, y 357).
    EXPECT_TRUE(near(at(img, 820, 103), {0, 0, 128}, "selected list row"));
    EXPECT_TRUE(near(at(img, 430, 357 + 2 + 16 + 8), {0, 0, 128}, "selected file row"));
    EXPECT_TRUE(near(at(img, 430, 357 + 2 + 8), {255, 255, 255}, "other file row"));
    // The button under the pointer is lighter yellow than the others.
    EXPECT_TRUE(near(at(img, 144 + save.x + 4, 85 + save.y + 4), {255, 255, 217}, "button under the pointer"));
    EXPECT_TRUE(near(at(img, 144 + 304 + 4, 85 + 560 + 4), {230, 230, 224}, "other button"));
    // Texts: black file names and button labels, the title in white on blue.
    EXPECT_GT(dark_pixels(img, 152, 357 + 2, 200, 16), 5);        // "bir.mp3"
    EXPECT_GT(dark_pixels(img, 144 + 304, 85 + 560, 57, 25), 5);  // "Yeni"
    EXPECT_GT(dark_pixels(img, 152, 93, 289, 19), 5);             // the folder's path
    EXPECT_EQ(dark_pixels(img, 700, 300, 100, 100), 0);           // empty list rows
}

}  // namespace
}  // namespace kvr
