/*
 * Checks what a scene builds from a map: which meshes become scenery, where billboards and the
 * train end up, and how pictures are found and shared. The shipped maps are loaded twice each over
 * the synthetic game, with the same seed, to compare random choices and to match uploads with
 * releases. Small hand-made folders and maps then isolate single rules, such as the choice of
 * scenery, the logo setting, repeated placements and picture numbers without a file. Renderers are
 * declared before the scenes that use them, because a scene releases its meshes through its
 * renderer when destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/fs.h"
#include "gamedata/mapdata.h"
#include "gamedata/text.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::CountingRenderer;

TEST(LoadMap, EveryShippedMapOverTheSyntheticGame) {
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd = parse_vdd(read_text(*fs.find("QV.vdd")));
    const std::vector<MapData> maps = load_maps(test::source_dir() / "share" / "maps.json");
    ASSERT_EQ(maps.size(), 4u);
    for (const MapData& map : maps) {
        SCOPED_TRACE("map " + std::to_string(map.index));
        CountingRenderer renderer;
        std::vector<int> ads_chosen[2];
        for (int round = 0; round < 2; ++round) {
            renderer.released.clear();
            const std::size_t before = renderer.uploaded.size();
            {
                Scene scene(renderer, fs, vdd);
                std::mt19937 rng(11);
                scene.load_map(map, rng);
                // The scene keeps a pointer to the map, not a copy, so the map must outlive any
                // use of it through the scene.
                EXPECT_EQ(scene.map, &map);
                // Scenery is what is not placed relative to something, has exactly this class
                // name, and has no "dingding" in its file name in any letter case. The equal count
                // below also shows that each such model could be read.
                const auto eligible = std::count_if(map.meshes.begin(), map.meshes.end(), [](const MapMesh& m) {
                    return !m.relative_to && m.cls == "TGLFreeForm" &&
                           to_lower_ascii(m.file).find("dingding") == std::string::npos;
                });
                EXPECT_EQ(static_cast<std::ptrdiff_t>(scene.scenery.size()), eligible);
                for (const auto& item : scene.scenery)
                    EXPECT_NE(item.mesh.id, 0u);
                // An entry must exist for every picture number, even one holding null, since
                // drawing reads this table and does not look pictures up itself.
                for (const MapSign& s : map.signs)
                    EXPECT_EQ(scene.signs.count(s.tex), 1u);
                ASSERT_EQ(scene.billboards.size(), map.billboards.size());
                if (!map.billboards.empty()) {
                    EXPECT_NE(scene.billboard_stand.id, 0u);
                    EXPECT_NE(scene.billboard_panel.id, 0u);
                    for (const Texture* ad : scene.ads)
                        EXPECT_NE(ad, nullptr);
                }
                // For a billboard given at height 5, the foot is at 5 - 2.5 = 2.5 and the panel at
                // 2.5 + 3.88 = 6.38.
                for (std::size_t i = 0; i < scene.billboards.size(); ++i) {
                    const Scene::Billboard& b = scene.billboards[i];
                    ads_chosen[round].push_back(b.ad);
                    // The panel stands 3.88 above the billboard's foot, 2.5
                    // below its given point.
                    EXPECT_NEAR(b.panel[3].y, map.billboards[i].pos.y - 2.5f + 3.88f, 1e-4f);
                    // Column 1 of the matrix is the panel's own y axis, so 3.07 is its scale in
                    // height.
                    EXPECT_NEAR(b.panel[1].y, 3.07f, 1e-5f);
                }
                const bool crossing = map.index == 3;
                EXPECT_EQ(scene.train.id != 0, crossing);
                EXPECT_EQ(scene.crossing_arm.id != 0, crossing);
                EXPECT_EQ(scene.crossing_post.id != 0, crossing);
                if (crossing) {
                    // Drawn at height 1.15, its lowest point touches the ground.
                    EXPECT_NEAR(scene.train.lo.y, -1.15f, 1e-4f);
                    // Bounds that add up to zero lie equally far on both sides, so the train is
                    // centred along x.
                    EXPECT_NEAR(scene.train.lo.x + scene.train.hi.x, 0.0f, 1e-3f);
                }
            }
            std::vector<std::uint32_t> made;
            // Upload number i has id i + 101, so this lists the ids of the current round in rising
            // order, ready to compare with the sorted releases.
            for (std::size_t i = before; i < renderer.uploaded.size(); ++i)
                made.push_back(static_cast<std::uint32_t>(i + 101));
            std::sort(renderer.released.begin(), renderer.released.end());
            EXPECT_EQ(renderer.released, made);
        }
        // Both rounds seed the engine with 11, so the pictures chosen for the billboards must
        // repeat.
        EXPECT_EQ(ads_chosen[0], ads_chosen[1]);
    }
}

TEST(LoadMap, SceneryChoiceAndLogoFolder) {
    const std::string smd =
        "version 1\nnodes\n0 \"r\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\nt.bmp\n"
        "0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n0 0 1 0 0 0 1 0 1\nend\n";
    test::TempDir dir;
    const GameFs synth(test::synthetic_game_dir());
    dir.write("Bolumler/Diger/lamba.3ds", read_file(*synth.find("Bolumler\\Diger\\Lamba.3DS")));
    // The picture lies only in the logo folder, so the mesh gets a texture just when that folder
    // is searched.
    dir.write("Bolumler/maps/Logo/t.bmp", read_file(*synth.find("Arabalar\\cam.bmp")));
    dir.write("Models/m.smd", smd);
    dir.write("Models/DingDing.smd", smd);
    const GameFs fs(dir.path());
    MapData map;
    const auto mesh = [](std::string file, std::string cls, bool relative) {
        MapMesh m;
        m.file = std::move(file);
        m.cls = std::move(cls);
        m.x_axis = {1, 0, 0};
        m.y_axis = {0, 1, 0};
        m.z_axis = {0, 0, 1};
        m.relative_to = relative;
        return m;
    };
    // Just the first entry qualifies: the second differs in one letter of the class name, the
    // third is relative, the fourth is a DingDing model and the fifth has no file.
    map.meshes = {mesh("Models\\m.smd", "TGLFreeForm", false), mesh("Models\\m.smd", "TGLFreeform", false),
                  mesh("Models\\m.smd", "TGLFreeForm", true), mesh("Models\\DingDing.smd", "TGLFreeForm", false),
                  mesh("Models\\missing.smd", "TGLFreeForm", false)};
    // The word false turns the logo folder off, here in two letter cases; 0, an empty value and no
    // setting at all leave it on.
    const struct {
        const char* logo;
        bool textured;
    } cases[] = {{nullptr, true}, {"FALSE", false}, {"False", false}, {"0", true}, {"", true}};
    for (const auto& c : cases) {
        const VddNode vdd = parse_vdd(c.logo ? std::string("Logo=") + c.logo + "\n" : std::string());
        test::RecordingRenderer renderer;
        Scene scene(renderer, fs, vdd);
        std::mt19937 rng(1);
        scene.load_map(map, rng);
        const std::string what = c.logo ? c.logo : "(none)";
        ASSERT_EQ(scene.scenery.size(), 1u) << what;
        ASSERT_EQ(scene.scenery[0].mesh.draws.size(), 1u) << what;
        EXPECT_EQ(scene.scenery[0].mesh.draws[0].texture != nullptr, c.textured) << what;
        EXPECT_EQ(scene.billboard_panel.id, 0u);
        EXPECT_EQ(scene.train.id, 0u);
    }
}

TEST(LoadMap, AModelPlacedManyTimesIsUploadedForEachPlacement) {
    test::TempDir dir;
    const GameFs synth(test::synthetic_game_dir());
    dir.write("Bolumler/Diger/lamba.3ds", read_file(*synth.find("Bolumler\\Diger\\Lamba.3DS")));
    dir.write("Models/t.bmp", read_file(*synth.find("Arabalar\\cam.bmp")));
    dir.write("Models/m.smd", test::triangle_smd("t.bmp"));
    const GameFs fs(dir.path());
    MapData map;
    const auto placed = [](std::string file, glm::vec3 origin, float x_scale) {
        MapMesh m;
        m.file = std::move(file);
        m.cls = "TGLFreeForm";
        m.x_axis = {x_scale, 0, 0};
        m.y_axis = {0, 1, 0};
        m.z_axis = {0, 0, 1};
        m.origin = origin;
        return m;
    };
    // The triangle spans 0..1 along x and y at z = 0; the third placement
    // is mirrored along x.
    map.meshes = {placed("Models\\m.smd", {10, 0, 0}, 1), placed("Models\\missing.smd", {0, 0, 0}, 1),
                  placed("Models\\m.smd", {0, 20, 0}, 1), placed("Models\\missing.smd", {0, 0, 0}, 1),
                  placed("Models\\m.smd", {0, 0, 30}, -1)};
    const VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene(renderer, fs, vdd);
    std::mt19937 rng(1);
    // Output is captured around the load alone and fetched before the first assertion, because a
    // failed ASSERT leaves the test at once and the capture would stay on.
    testing::internal::CaptureStderr();
    scene.load_map(map, rng);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(scene.scenery.size(), 3u);
    // Bounds include the placement: mirroring turns 0..1 along x into -1..0, so the third low
    // corner is (-1, 0, 30) and its high corner (0, 1, 30).
    const glm::vec3 lows[] = {{10, 0, 0}, {0, 20, 0}, {-1, 0, 30}};
    for (std::size_t i = 0; i < 3; ++i) {
        const GpuMesh& m = scene.scenery[i].mesh;
        EXPECT_NE(m.id, 0u);
        EXPECT_EQ(m.lo, lows[i]) << i;
        EXPECT_EQ(m.hi, lows[i] + glm::vec3(1, 1, 0)) << i;
        ASSERT_EQ(m.draws.size(), 1u);
        EXPECT_NE(m.draws[0].texture, nullptr) << i;
        // Each placement has a mesh with its own bounds, yet all three point to the same texture.
        EXPECT_EQ(m.draws[0].texture, scene.scenery[0].mesh.draws[0].texture) << i;
    }
    // A model that cannot be read fails each of its placements alike.
    const std::string warning = "scenery Models\\missing.smd: game file not found: Models\\missing.smd";
    std::size_t warnings = 0;
    // The search resumes one character past each hit, so both failed placements are counted.
    for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++warnings;
    EXPECT_EQ(warnings, 2u) << log;
}

TEST(LoadMap, SignPicturesAreLookedUpOnce) {
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene(renderer, fs, vdd);
    // A number without a picture still gets an entry, holding null. The second call can then
    // answer from the table instead of searching the game folder again.
    const Texture* none = scene.sign_texture(987654);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(scene.signs.count(987654), 1u);
    EXPECT_EQ(scene.sign_texture(987654), nullptr);
}

}  // namespace
}  // namespace kvr
