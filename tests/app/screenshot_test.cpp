// Screenshot names, the letterbox cut and the written PNG files.
#include "app/screenshot.h"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/coordinate_picture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// A window picture whose pixel at (x, y from the top) is (x, y, 7, 255).
Image window_picture(int w, int h) { return test::coordinate_picture(w, h, 7); }

TEST(ShotNameTest, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* good : {"title", "menu_1", "a.b", "harita-3", "sürücü"}) {
        EXPECT_EQ(test::error_of([&] { check_shot_name(good); }), "(no error)") << good;
    }
    const std::string bads[] = {"", "../x", "a/b", "/tmp/x", "..", "a..b", "x/", "a\nb", "tab\t", std::string("n\0b", 3),
                                  "del\x7f", "esc\x1b[2J"};
    for (const std::string& bad : bads) {
        // (A zero byte cuts the message short.)
        EXPECT_TRUE(("bad screenshot name: " + bad).starts_with(test::error_of([&] { check_shot_name(bad); })))
            << bad;
        EXPECT_TRUE(test::error_of([&] { check_shot_name(bad); }).starts_with("bad screenshot name: ")) << bad;
    }
}

TEST(CutViewportTest, TakesTheViewportCountedFromTheBottom) {
    const Image window = window_picture(10, 8);
    // Viewport 4 x 3 at x 2, 1 pixel above the bottom edge: window rows 4 to 6.
    const auto cut = cut_viewport(window, {10, 8}, Letterbox{{2, 1}, {4, 3}});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 4);
    EXPECT_EQ(cut->height, 3);
    ASSERT_EQ(cut->rgba.size(), 4u * 3u * 4u);
    EXPECT_EQ(cut->rgba[0], 2);   // first pixel: x 2
    EXPECT_EQ(cut->rgba[1], 4);   //              row 4
    const std::size_t last = (2 * 4 + 3) * 4;
    EXPECT_EQ(cut->rgba[last], 5);
    EXPECT_EQ(cut->rgba[last + 1], 6);
    // The whole window.
    EXPECT_EQ(cut_viewport(window, {10, 8}, Letterbox{{0, 0}, {10, 8}})->rgba, window.rgba);
}

TEST(CutViewportTest, NothingWithoutAWholeFrame) {
    Image short_picture = window_picture(10, 8);
    short_picture.rgba.resize(short_picture.rgba.size() - 4);
    const Letterbox box{{2, 1}, {4, 3}};
    EXPECT_FALSE(cut_viewport(short_picture, {10, 8}, box));
    EXPECT_FALSE(cut_viewport(Image{}, {10, 8}, box));
    EXPECT_FALSE(cut_viewport(window_picture(10, 7), {10, 8}, box));
    // A minimised window and a viewport outside the window.
    EXPECT_FALSE(cut_viewport(Image{}, {0, 0}, fit_canvas({0, 0}, kMenuCanvas)));
    EXPECT_FALSE(cut_viewport(window_picture(10, 8), {10, 8}, Letterbox{{8, 0}, {4, 3}}));
    EXPECT_FALSE(cut_viewport(window_picture(10, 8), {10, 8}, Letterbox{{0, 6}, {4, 3}}));
}

TEST(WriteScreenshotTest, WritesTheCutAsPng) {
    test::TempDir dir;
    const Image window = window_picture(16, 12);
    const Letterbox box = fit_canvas({16, 12}, {8, 8});  // 12 x 12 at x 2
    testing::internal::CaptureStderr();
    write_screenshot(dir.path(), "kare", window, {16, 12}, box);
    const std::string err = testing::internal::GetCapturedStderr();
    const fs::path file = dir.path() / "kare.png";
    EXPECT_NE(err.find("info  screenshot " + file.string() + "\n"), std::string::npos) << err;
    const Image png = load_image(file);
    EXPECT_EQ(png.width, 12);
    EXPECT_EQ(png.height, 12);
    EXPECT_EQ(png.rgba, cut_viewport(window, {16, 12}, box)->rgba);
}

TEST(WriteScreenshotTest, SkipsRefusesOrFailsWithoutWritingElsewhere) {
    test::TempDir dir;
    const fs::path shots = dir.path() / "shots";
    fs::create_directory(shots);
    const Image window = window_picture(16, 12);
    const Letterbox box = fit_canvas({16, 12}, {8, 8});

    // No shots folder given: nothing happens, whatever the name.
    write_screenshot({}, "../kare", window, {16, 12}, box);
    // A short picture: the error line, no file.
    Image cut_short = window;
    cut_short.rgba.resize(10);
    testing::internal::CaptureStderr();
    write_screenshot(shots, "kisa", cut_short, {16, 12}, box);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error screenshot kisa: no frame to read\n"), std::string::npos) << err;
    // A bad name is refused before anything is read or written.
    EXPECT_EQ(test::error_of([&] { write_screenshot(shots, "../kare", window, {16, 12}, box); }),
              "bad screenshot name: ../kare");
    EXPECT_TRUE(fs::is_empty(shots));
    EXPECT_FALSE(fs::exists(dir.path() / "kare.png"));
    // A folder that is not there: the writer's error.
    EXPECT_EQ(test::error_of([&] { write_screenshot(dir.path() / "none", "a", window, {16, 12}, box); }),
              "cannot write " + (dir.path() / "none" / "a.png").string() + ": No such file or directory");
}

// Links, FIFOs and folders planted in the shots folder, at a shot's name or
// at the name of its temporary file: a shot never lands outside the folder,
// never waits on a FIFO, and never leaves a temporary file behind.
TEST(WriteScreenshotTest, PlantedLinksAreReplacedNotWrittenThrough) {
    test::TempDir dir;
    const fs::path shots = dir.path() / "shots";
    fs::create_directory(shots);
    const fs::path outside = dir.write("outside.txt", "not a picture");
    const Image window = window_picture(16, 12);
    const Letterbox box = fit_canvas({16, 12}, {8, 8});
    const auto expected = cut_viewport(window, {16, 12}, box)->rgba;

    fs::create_symlink(outside, shots / "link.png");
    fs::create_symlink(outside, shots / "tmp.png.tmp0");
    ASSERT_EQ(::mkfifo((shots / "fifo.png.tmp0").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "missing.png", shots / "dangling.png");
    testing::internal::CaptureStderr();
    for (const char* name : {"link", "tmp", "fifo", "dangling"}) {
        SCOPED_TRACE(name);
        write_screenshot(shots, name, window, {16, 12}, box);
        const fs::path file = shots / (std::string(name) + ".png");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(load_image(file).rgba, expected);
    }
    EXPECT_EQ(read_text(outside), "not a picture");
    EXPECT_FALSE(fs::exists(dir.path() / "missing.png"));

    // A folder at the name: the error, the folder kept, no temporary file.
    fs::create_directory(shots / "folder.png");
    EXPECT_EQ(test::error_of([&] { write_screenshot(shots, "folder", window, {16, 12}, box); }),
              "cannot write " + (shots / "folder.png").string() + ": Is a directory");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(shots / "folder.png"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shots)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.png", "fifo.png", "fifo.png.tmp0", "folder.png", "link.png",
                                               "tmp.png", "tmp.png.tmp0"}));
}

TEST(ShotsFolderTest, MadeWithItsParentsOrReported) {
    test::TempDir dir;
    make_shots_folder(dir.path() / "a" / "b" / "shots");
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "shots"));
    make_shots_folder(dir.path() / "a");  // already there
    const fs::path file = dir.write("file", "x");
    EXPECT_TRUE(test::error_of([&] { make_shots_folder(file / "shots"); })
                    .starts_with("cannot make the screenshot folder " + (file / "shots").string() + ": "));
    EXPECT_TRUE(test::error_of([&] { make_shots_folder(file); })
                    .starts_with("cannot make the screenshot folder " + file.string() + ": "));
}

}  // namespace
}  // namespace kvr
