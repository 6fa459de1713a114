#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "gamedata/fs.h"
#include "gamedata/smd.h"
#include "gamedata/tds.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

struct Bounds {
    glm::vec3 lo{std::numeric_limits<float>::max()};
    glm::vec3 hi{std::numeric_limits<float>::lowest()};
    glm::vec3 size() const { return hi - lo; }
};

Bounds bounds_of(const Mesh& mesh) {
    Bounds b;
    for (const auto& o : mesh.objects) {
        for (const auto& p : o.positions) {
            b.lo = glm::min(b.lo, p);
            b.hi = glm::max(b.hi, p);
        }
    }
    return b;
}

Mesh load_model(std::string_view name) {
    const GameFs game(test::synthetic_game_dir());
    return load_3ds(read_file(game.need(name)));
}

SmdModel load_smd(std::string_view name) {
    const GameFs game(test::synthetic_game_dir());
    return parse_smd(read_text(game.need(name)));
}

TEST(SyntheticModels, EveryModelParsesWithTheGamesReaders) {
    int models = 0, animations = 0;
    for (const auto& entry : fs::recursive_directory_iterator(test::synthetic_game_dir())) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = to_lower_ascii(entry.path().extension().string());
        const std::string name = entry.path().string();
        if (ext == ".smd") {
            SmdModel m;
            ASSERT_NO_THROW(m = parse_smd(read_text(entry.path()))) << name;
            EXPECT_FALSE(m.bones.empty()) << name;
            EXPECT_FALSE(m.frames.empty()) << name;
            if (m.mesh.objects.empty()) {
                ++animations;
            } else {
                ++models;
                EXPECT_EQ(m.vertex_bones.size(), m.mesh.objects[0].positions.size()) << name;
            }
        } else if (ext == ".3ds") {
            Mesh m;
            ASSERT_NO_THROW(m = load_3ds(read_file(entry.path()))) << name;
            ASSERT_FALSE(m.objects.empty()) << name;
            for (const auto& o : m.objects) {
                EXPECT_FALSE(o.positions.empty()) << name;
                for (const auto& g : o.groups) EXPECT_GE(g.material, 0) << name;
            }
            ++models;
        }
    }
    // Lamp, 16 bodies with 6 lamps each, 6 wheels, stop sign, driver, 15
    // pedestrians, train, crossing arm and post, billboard; per town nine
    // scenery models and the traffic-light pole, and the sea and the railway.
    EXPECT_EQ(models, 1 + 16 * 7 + 6 + 1 + 1 + 15 + 1 + 2 + 1 + 4 * 10 + 2);
    EXPECT_EQ(animations, 12 + 2);
}

TEST(SyntheticModels, SizesAndAxesAreTheOnesTheSceneExpects) {
    const Bounds lamp = bounds_of(load_model("Bolumler\\Diger\\Lamba.3DS"));
    EXPECT_NEAR(lamp.hi.x, 5.0f, 0.01f);
    EXPECT_NEAR(lamp.lo.z, -5.0f, 0.01f);

    // The player's car: 2.9 m long along y at the body scale 0.007, wider
    // than tall, with its painted parts on null.bmp.
    const SmdModel car = load_smd("Arabalar\\ORVEN\\ORVEN.smd");
    const Bounds body = bounds_of(car.mesh);
    EXPECT_NEAR(body.size().y * 0.007f, 2.9f, 0.15f);
    EXPECT_GT(body.size().y, body.size().x);
    EXPECT_GE(car.mesh.material_index("null.bmp"), 0);
    // Headlights at the front, towards -y.
    const int lights = car.mesh.material_index("far.bmp");
    ASSERT_GE(lights, 0);
    for (const auto i : car.mesh.objects[0].groups[static_cast<std::size_t>(lights)].indices) {
        EXPECT_LT(car.mesh.objects[0].positions[i].y, 0.0f);
    }

    const Bounds wheel = bounds_of(load_model("Arabalar\\Teker\\Teker1.3ds"));
    EXPECT_NEAR((wheel.lo.x + wheel.hi.x) / 2, -22.75f, 0.01f);
    EXPECT_NEAR(wheel.size().z, 80.0f, 0.01f);

    // A pedestrian stands on z = 0, 175 units tall, its feet pointing to -y.
    const Bounds walker = bounds_of(load_smd("Insanlar\\a1.smd").mesh);
    EXPECT_NEAR(walker.lo.z, 0.0f, 0.01f);
    EXPECT_NEAR(walker.hi.z, 175.0f, 2.0f);
    EXPECT_LT(walker.lo.y, -walker.hi.y);

    const Bounds train = bounds_of(load_smd("Arabalar\\tren.smd").mesh);
    EXPECT_GT(train.size().y, 5 * train.size().x);

    // The crossing arm reaches from its pivot at the origin along -x, which
    // the scene turns towards the middle of the road.
    const Bounds arm = bounds_of(load_model("Bolumler\\Diger\\DingDing.3ds"));
    EXPECT_NEAR(arm.hi.x, 0.0f, 0.01f);
    EXPECT_NEAR(arm.lo.x, -380.0f, 0.01f);
    EXPECT_NEAR(arm.lo.z + arm.hi.z, 0.0f, 0.01f);

    // The traffic-light pole, at its true size: from the ground up past the
    // top lamp, which the scene draws 2.89 m up at most, and narrow.
    const Bounds pole = bounds_of(load_model("Bolumler\\Sehir1\\direk.3ds"));
    EXPECT_NEAR(pole.lo.z, 0.0f, 0.01f);
    EXPECT_GT(pole.hi.z, 289.0f);
    EXPECT_LT(pole.hi.z, 320.0f);
    EXPECT_LT(pole.size().x, 40.0f);
}

TEST(SyntheticModels, PedestriansSwingTheirLegsAndKeepTheirShape) {
    const SmdModel walk = load_smd("Insanlar\\yuru.smd");
    EXPECT_EQ(walk.frames.size(), 30u);
    for (const char* name : {"Insanlar\\a1.smd", "Insanlar\\k3.smd", "Insanlar\\ak5.smd"}) {
        const SmdModel person = load_smd(name);
        const MeshObject& rest = person.mesh.objects.at(0);
        const MeshObject still = smd_pose(person, walk, 0).objects.at(0);
        const MeshObject stride = smd_pose(person, walk, 7).objects.at(0);
        ASSERT_EQ(stride.positions.size(), rest.positions.size());
        float still_moved = 0, foot_moved = 0;
        for (std::size_t v = 0; v < rest.positions.size(); ++v) {
            still_moved = std::max(still_moved, glm::length(still.positions[v] - rest.positions[v]));
            if (rest.positions[v].z < 10) {
                foot_moved = std::max(foot_moved, std::abs(stride.positions[v].y - rest.positions[v].y));
            }
        }
        EXPECT_LT(still_moved, 2.5f) << name;  // frame 0 only bobs the hips
        EXPECT_GT(foot_moved, 30.0f) << name;
    }
}

TEST(SyntheticModels, DriverAnimationsUseTheReferenceBones) {
    const SmdModel ref = load_smd("Bolumler\\Diger\\Anim\\ref.smd");
    for (const char* anim : {"surus", "konus", "sag_03", "sag_06", "sag_09", "sag_12", "sag_15", "sola_03", "sola_06",
                             "sola_09", "sola_12", "sola_15"}) {
        const SmdModel a = load_smd(std::string("Bolumler\\Diger\\Anim\\") + anim + ".smd");
        ASSERT_FALSE(a.frames.empty()) << anim;
        for (const auto& bone : a.bones) {
            EXPECT_TRUE(std::any_of(ref.bones.begin(), ref.bones.end(),
                                    [&](const SmdBone& b) { return b.name == bone.name; }))
                << anim << " " << bone.name;
        }
        EXPECT_EQ(smd_pose(ref, a, 3).objects.at(0).positions.size(), ref.mesh.objects.at(0).positions.size());
    }
}

}  // namespace
}  // namespace kvr
