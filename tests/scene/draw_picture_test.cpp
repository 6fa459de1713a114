// Pictures of the four shipped maps drawn with the OpenGL renderer at
// 320x240, checked by regions: the sky above, the ground below, a car in its
// paint, a sign showing its picture, a pedestrian in its clothes. With
// KVR_PICTURE_DIR set, each picture is also written there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/image.h"
#include "gamedata/text.h"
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

    // The region of a few pixels around where a world point lands in the
    // current view; nothing when it lies behind the eye or off the picture.
    std::optional<Region> around(glm::vec3 p) const {
        const glm::vec4 clip =
            world->scene->proj(test::kPictureWidth, test::kPictureHeight) * world->scene->view * glm::vec4(p, 1.0f);
        if (clip.w <= 0.0f) return std::nullopt;
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * test::kPictureWidth);
        const int y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * test::kPictureHeight);
        if (x < 1 || y < 1 || x >= test::kPictureWidth - 2 || y >= test::kPictureHeight - 2) return std::nullopt;
        return Region{x - 1, y - 1, x + 2, y + 2};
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

TEST_P(MapPictures, LightsStandOnTheirPoles) {
    const MapData& map = world->map;
    Scene& scene = *world->scene;
    // The scenery items in map order: every placed model loads from the
    // synthetic game folder, so item i is the i-th model the scene takes.
    std::vector<const MapMesh*> placed;
    for (const MapMesh& m : map.meshes)
        if (m.cls == "TGLFreeForm" && !m.relative_to && to_lower_ascii(m.file).find("dingding") == std::string::npos)
            placed.push_back(&m);
    ASSERT_EQ(placed.size(), scene.scenery.size());
    ASSERT_FALSE(map.lights.empty());
    const MapLight& light = map.lights[0];
    const glm::vec3 foot(light.pos.x, 0.0f, light.pos.z);
    const glm::vec3 front = glm::normalize(glm::vec3(light.facing.x, 0.0f, light.facing.z));
    const glm::vec3 side(front.z, 0.0f, -front.x);
    // The scenery without the model standing at the light's foot.
    std::vector<Scene::SceneryItem> without_pole;
    int poles = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (glm::distance(placed[i]->origin, foot) < 0.01f) {
            ++poles;
        } else {
            without_pole.push_back(scene.scenery[i]);
        }
    }
    ASSERT_EQ(poles, 1) << "one model stands under the light";

    // All three lamps lit.
    ASSERT_FALSE(world->sim->light_states.empty());
    LightState& lamps = world->sim->light_states[0];
    lamps.red = lamps.yellow = lamps.green = true;
    const std::array<glm::vec3, 3> lamp_at{foot + glm::vec3(0, 2.78f, 0) + 0.05f * front, foot + glm::vec3(0, 2.5f, 0) + 0.05f * front,
                                           foot + glm::vec3(0, 2.22f, 0) + 0.05f * front};
    const std::array<std::function<bool(glm::vec3)>, 3> lamp_colour{
        test::is_red, [](glm::vec3 c) { return c.r > 180.0f && c.g > 180.0f && c.b < 80.0f; }, test::is_green};
    const std::string name = "map" + std::to_string(GetParam());
    const auto pictures = [&](const std::string& view) {
        std::pair<Image, Image> out;
        out.first = test::draw_picture(*renderer, scene, *world->sim, name + "_light_" + view + ".png");
        std::swap(scene.scenery, without_pole);
        out.second = test::draw_picture(*renderer, scene, *world->sim, name + "_light_" + view + "_bare.png");
        std::swap(scene.scenery, without_pole);
        return out;
    };

    // From behind and to the side, 4 m away.
    scene.view = *look_at(foot - 3.5f * front + 2.0f * side + glm::vec3(0, 1.8f, 0), foot + glm::vec3(0, 1.5f, 0), {0, 1, 0});
    const auto [behind, behind_bare] = pictures("behind");
    // The post stands from the ground up to the housing, grey.
    for (const float h : {0.3f, 0.9f, 1.5f, 1.9f}) {
        const auto r = around(foot + glm::vec3(0, h, 0));
        ASSERT_TRUE(r.has_value()) << h;
        EXPECT_GT(test::mean_difference(behind, behind_bare, *r), 15.0) << "no post " << h << " m up";
        const glm::vec3 post = mean_color(behind, *r);
        EXPECT_LT(glm::length(test::chroma(post) - glm::vec3(1.0f / 3.0f)), 0.05f)
            << h << ": " << post.r << " " << post.g << " " << post.b;
    }
    // The dark housing hides the lamps from behind.
    for (std::size_t k = 0; k < 3; ++k) {
        const auto r = around(lamp_at[k]);
        ASSERT_TRUE(r.has_value()) << k;
        EXPECT_GT(share_of(behind_bare, *r, lamp_colour[k]), 0.5) << "lamp " << k;
        const glm::vec3 housing = mean_color(behind, *r);
        EXPECT_LT(housing.r + housing.g + housing.b, 3 * 70.0f) << "lamp " << k << " seen through the housing";
    }
    // A metre beside it the picture is as it was.
    const auto beside = around(foot + side + glm::vec3(0, 1.2f, 0));
    ASSERT_TRUE(beside.has_value());
    EXPECT_LT(test::mean_difference(behind, behind_bare, *beside), 2.0);

    // From the front and to the side, the lamps shine out of the housing.
    scene.view = *look_at(foot + 3.5f * front - 1.0f * side + glm::vec3(0, 1.8f, 0), foot + glm::vec3(0, 2.0f, 0), {0, 1, 0});
    const Image ahead = pictures("front").first;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto r = around(lamp_at[k]);
        ASSERT_TRUE(r.has_value()) << k;
        EXPECT_GT(share_of(ahead, *r, lamp_colour[k]), 0.5) << "lamp " << k << " hidden in the housing";
    }
}

TEST_P(MapPictures, GateArmsLieAcrossTheLaneClosedAndStandUpOpen) {
    Sim& sim = *world->sim;
    if (!sim.has_crossing) return;
    ASSERT_FALSE(sim.gates.empty());
    CrossingGate& gate = sim.gates[0];
    // A train on its way, its front 100 m before the crossing, at 60 m/s: the
    // gate closes and the simulation puts its barrier box across the lane.
    sim.train_running = true;
    sim.train_speed = 60.0f;
    sim.train_z = gate.pos.z + 128.0f;
    world->run(1.5);
    ASSERT_EQ(gate.angle, 0.0f);
    ASSERT_NE(gate.barrier, nullptr);
    const dReal* c = dGeomGetPosition(gate.barrier);
    const glm::vec3 barrier(static_cast<float>(c[0]), 0.0f, static_cast<float>(c[2]));
    sim.train_running = false;

    // From 10 m down the road, looking at the barrier.
    const glm::vec3 toward = glm::normalize(glm::vec3(gate.dir.x, 0.0f, gate.dir.z));  // the arriving traffic
    const glm::vec3 across(toward.z, 0.0f, -toward.x);  // away from the road, as the gate's model x
    world->scene->view = *look_at(barrier + 10.0f * toward + glm::vec3(0, 1.6f, 0), barrier + glm::vec3(0, 2.2f, 0), {0, 1, 0});
    const std::string map = "map" + std::to_string(GetParam());
    gate.angle = 0.0f;
    const Image closed = test::draw_picture(*renderer, *world->scene, sim, map + "_gate_closed.png");
    gate.angle = -70.0f;
    const Image open = test::draw_picture(*renderer, *world->scene, sim, map + "_gate_open.png");
    GpuMesh arm;
    std::swap(arm, world->scene->crossing_arm);
    const Image none = test::draw_picture(*renderer, *world->scene, sim, map + "_gate_none.png");
    std::swap(arm, world->scene->crossing_arm);

    // Lowered, the arm runs 0.9 m up across the barrier box, which spans the
    // lane; raised, nothing of it is left there.
    for (const float t : {-1.2f, -0.6f, 0.0f, 0.6f, 1.2f}) {
        const auto r = around(barrier + t * across + glm::vec3(0, 0.9f, 0));
        ASSERT_TRUE(r.has_value()) << t;
        EXPECT_GT(test::mean_difference(closed, none, *r), 40.0) << "no lowered arm " << t << " m across the barrier";
        EXPECT_LT(test::mean_difference(open, none, *r), 5.0) << "raised arm still across the lane at " << t;
    }
    // Raised, it stands up from its pivot (0.9 m up, 0.4 m beside the
    // gate's foot), leaning a little over the road.
    const glm::vec3 pivot = gate.pos + 0.4f * across + glm::vec3(0, 0.9f, 0);
    const glm::vec3 up = -0.34202f * across + glm::vec3(0, 0.93969f, 0);
    for (const float s : {1.2f, 2.2f, 3.2f}) {
        const auto r = around(pivot + s * up);
        ASSERT_TRUE(r.has_value()) << s;
        EXPECT_GT(test::mean_difference(open, none, *r), 40.0) << "no raised arm " << s << " m up";
        EXPECT_LT(test::mean_difference(closed, none, *r), 5.0) << "lowered arm standing up at " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShippedMap, MapPictures, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "map" + std::to_string(info.param); });

}  // namespace
}  // namespace kvr
