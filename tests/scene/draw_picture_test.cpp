// Pictures of the four shipped maps drawn with the OpenGL renderer at
// 320x240, checked by regions: the sky above, the ground below, a car in its
// paint, a sign showing its picture, a pedestrian in its clothes. With
// KVR_PICTURE_DIR set, each picture is also written there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gamedata/image.h"
#include "render/gl.h"
#include "tests/render/gl_window.h"
#include "tests/scene/draw_picture.h"
#include "tests/scene/scene_world.h"

namespace kvr {
namespace {

using test::Region;
using test::mean_color;
using test::share_of;

class MapPictures : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::picture_window().ok()) << test::picture_window().error();
        test::picture_window().make_current();
        renderer = make_gl_renderer();
        ASSERT_NE(renderer, nullptr);
        world = std::make_unique<test::World>(*renderer, GetParam());
        world->run(0.5);
    }
    void TearDown() override {
        world.reset();
        if (renderer) renderer->shutdown();
    }

    Image shot(const std::string& name, glm::vec3 eye, glm::vec3 target) {
        if (auto v = look_at(eye, target, {0, 1, 0})) world->scene->view = *v;
        return test::draw_picture(*renderer, *world->scene, *world->sim,
                                  "map" + std::to_string(GetParam()) + "_" + name + ".png");
    }

    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<test::World> world;
};

TEST_P(MapPictures, SkyAboveGroundBelow) {
    Sim& sim = *world->sim;
    const Car& car = sim.cars[static_cast<std::size_t>(sim.player)];
    // High above the player's car, looking a little down along its road.
    const glm::vec3 eye = car.body->position() + glm::vec3(0, 40.0f, 0);
    const Image img = shot("view", eye, eye + 300.0f * car.body->forward() - glm::vec3(0, 30.0f, 0));
    ASSERT_EQ(img.width, test::kPictureWidth);
    // The top rows are sky: bright, with more blue than red.
    const glm::vec3 sky = mean_color(img, {0, 0, 320, 20});
    EXPECT_GT(sky.b, sky.r + 10.0f) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(sky.b, 120.0f);
    // The bottom rows are the town, not sky.
    const glm::vec3 ground = mean_color(img, {0, 200, 320, 240});
    EXPECT_GT(glm::length(ground - sky), 40.0f) << ground.r << " " << ground.g << " " << ground.b;

    // An empty view draws nothing over the black window.
    for (glm::ivec2 size : {glm::ivec2(0, 0), glm::ivec2(320, 0), glm::ivec2(-5, -5)}) {
        renderer->begin_window(test::kPictureWidth, test::kPictureHeight);
        renderer->viewport = {0, 0, std::max(size.x, 0), std::max(size.y, 0)};
        world->scene->draw(sim, size.x, size.y, std::nullopt, false);
        renderer->end_window();
        const Image black = renderer->read_pixels(test::kPictureWidth, test::kPictureHeight);
        EXPECT_EQ(share_of(black, {0, 0, 320, 240}, [](glm::vec3 c) { return c == glm::vec3(0.0f); }), 1.0)
            << size.x << "x" << size.y;
    }
}

TEST_P(MapPictures, CarInItsPaint) {
    Sim& sim = *world->sim;
    Car& car = sim.cars[static_cast<std::size_t>(sim.player)];
    car.color = {1.0f, 0.0f, 1.0f};
    const glm::vec3 at = car.body->position();
    const Image img = shot("car", at - 7.0f * car.body->forward() + glm::vec3(0, 2.0f, 0), at);
    // The car fills the middle of the picture in its paint: magenta pixels,
    // and none at the top.
    EXPECT_GT(share_of(img, {120, 90, 200, 170}, test::is_magenta), 0.2);
    EXPECT_EQ(share_of(img, {0, 0, 320, 20}, test::is_magenta), 0.0);
}

TEST_P(MapPictures, SignShowsItsPicture) {
    const MapData& map = world->map;
    ASSERT_FALSE(map.signs.empty());
    const MapSign& sign = map.signs[0];
    const glm::vec3 face = sign.pos + glm::vec3(0, 0.35f, 0);
    const glm::vec3 front = glm::normalize(glm::vec3(sign.facing.x, 0, sign.facing.z));
    // Picked from straight in front, 1.6 m away: the face fills the middle.
    const Image img = shot("sign", face + 1.6f * front, face);
    const Texture* picture = world->scene->signs.at(sign.tex);
    ASSERT_NE(picture, nullptr);
    const Image source = load_image(*world->fs.find("Bolumler\\Diger\\TIsaret\\Levha" + std::to_string(sign.tex) + ".jpg"));
    // The middle of the face has the colour of the middle of the picture,
    // darkened or brightened by the light: compare the colour's shares.
    const glm::vec3 drawn = mean_color(img, {150, 110, 170, 130});
    const glm::vec3 expected =
        mean_color(source, {source.width * 9 / 20, source.height * 9 / 20, source.width * 11 / 20, source.height * 11 / 20});
    EXPECT_LT(glm::length(test::chroma(drawn) - test::chroma(expected)), 0.08f)
        << "drawn " << drawn.r << " " << drawn.g << " " << drawn.b << ", picture " << expected.r << " " << expected.g << " "
        << expected.b;
}

TEST_P(MapPictures, MarkerAboveTheAskedSign) {
    const MapData& map = world->map;
    ASSERT_FALSE(map.signs.empty());
    const MapSign& sign = map.signs[0];
    const glm::vec3 front = glm::normalize(glm::vec3(sign.facing.x, 0, sign.facing.z));
    const glm::vec3 eye = sign.pos + glm::vec3(0, 0.8f, 0) + 4.0f * front;
    world->scene->view = *look_at(eye, sign.pos + glm::vec3(0, 0.8f, 0), {0, 1, 0});
    // Where the middle of the marker bar lands on the screen.
    const glm::vec4 clip = world->scene->proj(test::kPictureWidth, test::kPictureHeight) * world->scene->view *
                           glm::vec4(sign.pos + glm::vec3(0, 1.3f, 0), 1.0f);
    const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * test::kPictureWidth);
    const int y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * test::kPictureHeight);
    ASSERT_GT(y, 5);
    const test::Region bar{x - 2, y - 4, x + 3, y + 5};
    const std::string name = "map" + std::to_string(GetParam());
    Image img = test::draw_picture(*renderer, *world->scene, *world->sim, name + "_unmarked.png");
    EXPECT_LT(share_of(img, bar, test::is_red), 0.5);
    img = test::draw_picture(*renderer, *world->scene, *world->sim, name + "_marked.png", 0);
    EXPECT_GT(share_of(img, bar, test::is_red), 0.9);
    // Another sign's mark leaves this one bare.
    img = test::draw_picture(*renderer, *world->scene, *world->sim, name + "_other_marked.png", 1);
    EXPECT_LT(share_of(img, bar, test::is_red), 0.5);
}

TEST_P(MapPictures, PedestrianInItsClothes) {
    Sim& sim = *world->sim;
    Pedestrian* walker = nullptr;
    for (Pedestrian& p : sim.pedestrians)
        if (p.active) {
            walker = &p;
            break;
        }
    ASSERT_NE(walker, nullptr);
    walker->color = {0.0f, 1.0f, 0.0f};
    // From the side, 3 m away, at chest height.
    const glm::vec3 side = glm::normalize(glm::vec3(walker->dir.z, 0, -walker->dir.x));
    const glm::vec3 chest = walker->pos + glm::vec3(0, 1.1f, 0);
    const Image img = shot("pedestrian", chest + 3.0f * side, chest);
    EXPECT_GT(share_of(img, {140, 80, 180, 160}, test::is_green), 0.1);
}

TEST_P(MapPictures, TrainAtTheCrossing) {
    Sim& sim = *world->sim;
    if (!sim.has_crossing) {
        EXPECT_TRUE(sim.gates.empty());
        return;
    }
    ASSERT_FALSE(sim.gates.empty());
    const CrossingGate& gate = sim.gates[0];
    // Down the road from the first gate, looking at the track where the
    // road crosses it.
    const glm::vec3 crossing(sim.train_x, 1.5f, gate.pos.z);
    const glm::vec3 eye = gate.pos + 14.0f * gate.dir + glm::vec3(0, 3.0f, 0);
    sim.train_running = false;
    const Image empty = shot("crossing_empty", eye, crossing);
    sim.train_running = true;
    sim.train_z = gate.pos.z;
    const Image train = shot("crossing_train", eye, crossing);
    // The train stands across the middle of the picture; the sky above it
    // stays as it was.
    EXPECT_GT(test::mean_difference(train, empty, {120, 100, 200, 140}), 30.0);
    EXPECT_LT(test::mean_difference(train, empty, {0, 0, 320, 10}), 2.0);
}

INSTANTIATE_TEST_SUITE_P(EveryShippedMap, MapPictures, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "map" + std::to_string(info.param); });

}  // namespace
}  // namespace kvr
