/*
 * Checks how a scene loads its vehicle types, first over the whole synthetic game and then over a
 * folder of odd files and numbers. Each test parses a settings tree, lets load_cars fill the scene
 * with a random engine of known seed, and uses a second engine to tell how many numbers were
 * drawn. The scene lives in an inner scope, so its destruction has released the uploads by the
 * time the ids are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::CountingRenderer;
using test::triangle_3ds;
using test::triangle_smd;

TEST(LoadCars, EveryTypeOfTheSyntheticGameAndBalancedReleases) {
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd = parse_vdd(read_text(*fs.find("QV.vdd")));
    CountingRenderer renderer;
    for (int round = 0; round < 2; ++round) {
        renderer.released.clear();
        const std::size_t before = renderer.uploaded.size();
        {
            Scene scene(renderer, fs, vdd);
            std::mt19937 rng(5);
            scene.load_cars(rng);
            for (std::size_t i = 0; i < scene.cars.size(); ++i) {
                const Scene::CarModel& car = scene.cars[i];
                EXPECT_TRUE(car.loaded) << i;
                EXPECT_NE(car.body.id, 0u) << i;
                EXPECT_FLOAT_EQ(car.scale, i == 14 ? 0.008f : 0.007f) << i;
                EXPECT_GE(car.wheel, 0);
                EXPECT_LE(car.wheel, 5);
                EXPECT_GT(car.wheel_scale, 0.0f);
            }
            for (const GpuMesh& w : scene.wheels)
                EXPECT_NE(w.id, 0u);
            EXPECT_NE(scene.bus_stop_sign.id, 0u);
            // One draw per loaded type.
            std::mt19937 after(5);
            // Both engines start from seed 5, so equal next values after skipping 16 mean that
            // loading drew 16 numbers.
            after.discard(16);
            EXPECT_EQ(rng(), after());
        }
        const std::vector<std::uint32_t> all = renderer.ids();
        // The renderer lists the ids of both rounds, so those from before this scene are cut off;
        // the release list was cleared at the start of the round instead.
        const std::vector<std::uint32_t> made(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::sort(renderer.released.begin(), renderer.released.end());
        EXPECT_EQ(renderer.released, made) << "round " << round;
    }
}

TEST(LoadCars, OddFoldersAndNumbers) {
    test::TempDir dir;
    dir.write("Bolumler/Diger/lamba.3ds", triangle_3ds());
    // Found in another letter case, with the body named after the folder.
    dir.write("Arabalar/demko/DEMKO.SMD", triangle_smd("boya.bmp"));
    // This is the only light file in the folder, so lights[0] is filled and lights[1] stays empty.
    dir.write("Arabalar/demko/kirmizi_sag.3DS", triangle_3ds());
    // A file where the folder is expected.
    dir.write("Arabalar/SALKO", "not a folder");
    // A body that cannot be parsed.
    dir.write("Arabalar/ORVEN/ORVEN.smd", "garbage");
    // No body named after the folder.
    dir.write("Arabalar/SEDAN/other.smd", triangle_smd("x.bmp"));
    dir.write("Arabalar/Polis/Polis.smd", triangle_smd("x.bmp"));
    dir.write("Arabalar/CiftTeker/CiftTeker.smd", triangle_smd("x.bmp"));
    // A driver animation with a skeleton but no frames.
    dir.write("Bolumler/Diger/Anim/ref.smd", triangle_smd("gomlek.bmp"));
    dir.write("Bolumler/Diger/Anim/surus.smd", "version 1\nnodes\n0 \"r\" -1\nend\n");
    const GameFs fs(dir.path());
    // Values that are not finite, or that overflow a float like 1e40, give way to defaults, as
    // does the absent third kfar value; 0.3 is kept. A radius of 0.4 gives a wheel scale of 0.4 /
    // 40 = 0.01, while nan and -2 both end at 0.00625.
    const VddNode vdd = parse_vdd(
        "Arabalar=\n"
        "\tDemko=\n\t\tRadius=nan\n\t\tBodyPosY=inf\n\t\tkfarx=0.3\n\t\tkfary=1e40\n"
        "\tPolis=\n\t\tRadius=0.4\n"
        "\tCiftTeker=\n\t\tRadius=-2\n");
    CountingRenderer renderer;
    {
        Scene scene(renderer, fs, vdd);
        std::mt19937 rng(1);
        scene.load_cars(rng);
        const Scene::CarModel& demko = scene.cars[0];
        EXPECT_TRUE(demko.loaded);
        EXPECT_FLOAT_EQ(demko.wheel_scale, 0.00625f);
        EXPECT_FLOAT_EQ(demko.body_y, -0.5f);
        EXPECT_EQ(demko.kfar, glm::vec3(0.3f, 0.1f, 0.1f));
        EXPECT_TRUE(demko.lights[0]);
        EXPECT_FALSE(demko.lights[1]);
        EXPECT_FALSE(scene.cars[1].loaded);  // SALKO: a file
        EXPECT_FALSE(scene.cars[2].loaded);  // ORVEN: bad body
        EXPECT_FALSE(scene.cars[3].loaded);  // SEDAN: no body
        // The wheel scale is set even though this type has no body, and without a settings entry
        // it differs from the 0.00625 above.
        EXPECT_FLOAT_EQ(scene.cars[3].wheel_scale, 0.0065f);
        EXPECT_TRUE(scene.cars[12].loaded);
        EXPECT_FLOAT_EQ(scene.cars[12].wheel_scale, 0.01f);
        EXPECT_FLOAT_EQ(scene.cars[15].wheel_scale, 0.00625f);
        ASSERT_EQ(scene.driver.count("surus"), 1u);
        // An animation without frames still counts as one frame, so the driver has a mesh to show.
        EXPECT_EQ(scene.driver.at("surus").frames, 1);
        EXPECT_NE(scene.driver.at("surus").id, 0u);
        // Draws only for the four types with a body file (ORVEN's fails
        // after its draw).
        std::mt19937 after(1);
        after.discard(4);
        EXPECT_EQ(rng(), after());
    }
    std::sort(renderer.released.begin(), renderer.released.end());
    EXPECT_EQ(renderer.released, renderer.ids());
}

}  // namespace
}  // namespace kvr
