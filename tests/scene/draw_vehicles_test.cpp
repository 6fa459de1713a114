// The vehicle pass: parts, keys, lamps, roof lights, the stop sign, wheels
// and the cockpit driver, over the synthetic game folder's vehicle models.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "tests/scene/draw_recorder.h"
#include "tests/scene/scene_world.h"

namespace kvr {
namespace {

using test::DrawRecorder;
using Call = DrawRecorder::Call;
using test::matrices_near;

// A car's draw keys fill a block of kStride starting at kBase + (slot + 1) * kStride, so slot 0
// starts at 0x10100 and slot 2 at 0x10300. Within a block, the parts count up from 0 and the six
// lamps sit at kLamps + 0 to kLamps + 5.
constexpr std::uint64_t kBase = 0x10000;
constexpr std::uint64_t kStride = 0x100;
constexpr std::uint64_t kLamps = 0x40;

// Each test sets the player's car by hand, draws one frame into the recorder and reads back the
// calls in that car's key block. The world runs only in SetUp, so flags, speeds and times written
// by a test are still in place when the frame is drawn.
class DrawVehicles : public testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<test::World>(renderer, 1);
        world->run(0.5);
        // Only the player's car and one other stay on the road.
        Sim& s = *world->sim;
        // Cars are switched off, not erased: the vector keeps its size, so the player's index, and
        // with it the key block, stays the same.
        for (std::size_t i = 0; i < s.cars.size(); ++i)
            if (static_cast<int>(i) != s.player) s.cars[i].active = false;
        // The tests dereference the body freely; a fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(player().body);
        // Half a second of simulation may have switched lamps on. Clearing them leaves a frame of
        // just body and wheels for a plain car, which the tests that index calls by position rely
        // on.
        player().brake_lamp = player().reverse_lamp = player().signal_left = player().signal_right = false;
        player().roof_lamp = player().bus_stopping = false;
        s.total = 0.0;
    }

    Car& player() { return world->sim->cars[static_cast<std::size_t>(world->sim->player)]; }
    std::uint64_t player_base() const { return kBase + static_cast<std::uint64_t>(world->sim->player + 1) * kStride; }
    // Kinds count from 1 and the models from 0, so kind 14 is cars[13]. A kind of 0 would wrap to
    // a huge index.
    Scene::CarModel& type(int kind) { return world->scene->cars[static_cast<std::size_t>(kind - 1)]; }

    // The calls of the player's car in this frame, key relative to its base.
    std::vector<std::pair<std::uint64_t, Call>> draw(bool talking = false) {
        // The recorder empties its list in begin_frame. The calls are therefore copied into the
        // result, which stays valid when a test draws again.
        world->scene->draw(*world->sim, 320, 240, std::nullopt, talking);
        std::vector<std::pair<std::uint64_t, Call>> out;
        for (const Call& c : renderer.calls)
            if (c.opts.key >= player_base() && c.opts.key < player_base() + kStride)
                out.push_back({c.opts.key - player_base(), c});
        return out;
    }

    // Keys stay in the order of the draw calls, so comparing this list checks the drawing order as
    // well as which parts were drawn.
    std::vector<std::uint64_t> keys(bool talking = false) {
        std::vector<std::uint64_t> out;
        for (const auto& [key, call] : draw(talking)) out.push_back(key);
        return out;
    }

    // Declared before the world, which is built on it: members are destroyed in reverse order, so
    // the renderer outlives the world.
    DrawRecorder renderer;
    std::unique_ptr<test::World> world;
};

TEST_F(DrawVehicles, PartsAndKeysOfEachKind) {
    // Every lamp on, at a time the turn signals show.
    Car& car = player();
    car.brake_lamp = car.reverse_lamp = car.signal_left = car.signal_right = car.roof_lamp = true;
    // The reverse lamps need a positive wheel speed besides their flag; at 0 the keys kLamps + 4
    // and kLamps + 5 would be missing.
    car.body->wheel_speed = 2.0f;
    world->sim->total = 0.2;
    const std::vector<std::uint64_t> lamps{kLamps + 0, kLamps + 1, kLamps + 2, kLamps + 3, kLamps + 4, kLamps + 5};
    struct Case {
        int kind;
        std::vector<std::uint64_t> parts;  // body, wheels, roof lights, stop sign
    };
    const Case cases[] = {
        {1, {0, 1, 2, 3, 4}},
        {12, {0, 1, 2, 3, 4, 5, 6}},     // two roof lights
        {13, {0, 1, 2, 3, 4, 5, 6, 7}},  // three roof lights
        {14, {0, 1, 2, 3, 4, 5}},        // stop sign
        {16, {0}},                       // no wheels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        car.kind = c.kind;
        // The lamps are drawn between the wheels and the extras, although the extras have lower
        // keys. Kind 13 thus expects 0, 1 to 4, 0x40 to 0x45, then 5, 6, 7. Kind 16 has neither
        // wheels nor extras, so its last insert adds an empty range.
        std::vector<std::uint64_t> expected{c.parts.front()};
        const bool wheels = c.kind != 16;
        if (wheels) expected.insert(expected.end(), c.parts.begin() + 1, c.parts.begin() + 5);
        expected.insert(expected.end(), lamps.begin(), lamps.end());
        expected.insert(expected.end(), c.parts.begin() + (wheels ? 5 : 1), c.parts.end());
        EXPECT_EQ(keys(), expected);
        // Lamps and roof lights cast no shadow; the body, wheels and stop
        // sign do.
        for (const auto& [key, call] : draw()) {
            // The kind has to be asked as well as the key: 5 is a roof light on kinds 12 and 13
            // but the stop sign on kind 14, which does cast a shadow.
            const bool roof_light = (c.kind == 12 || c.kind == 13) && key >= 5 && key < kLamps;
            EXPECT_EQ(call.opts.casts_shadow, key < kLamps && !roof_light) << key;
        }
    }
    // The base belongs to the slot: the inactive cars before it keep theirs.
    EXPECT_EQ(player_base(), kBase + 0x300);
    // The recorder still holds the last frame, that of kind 16. No call in it, from any part of
    // the scene, may have a key beyond the player's block.
    for (const Call& c : renderer.calls) EXPECT_LT(c.opts.key, kBase + 0x300 + kStride);
}

TEST_F(DrawVehicles, BodyInItsPaintOnItsHeight) {
    Car& car = player();
    car.kind = 3;
    car.color = {0.9f, 0.1f, 0.2f};
    const auto calls = draw();
    ASSERT_FALSE(calls.empty());
    const Call& body = calls.front().second;
    EXPECT_EQ(calls.front().first, 0u);
    EXPECT_EQ(body.id, type(3).body.id);
    EXPECT_TRUE(body.opts.tint);
    EXPECT_FALSE(body.opts.force_tint);
    EXPECT_EQ(body.opts.color, car.color);
    EXPECT_TRUE(body.opts.casts_shadow);
    // The translation is multiplied on the right, so body_y lifts the body along the car's own up
    // axis, even when the car is tilted.
    EXPECT_TRUE(matrices_near(body.model, glm::translate(car.body->transform(), {0, type(3).body_y, 0})));
}

TEST_F(DrawVehicles, LampsFollowTheirFlagsAndTheBlink) {
    struct Case {
        const char* name;
        double total;
        bool brake, left, right, reverse;
        float wheel_speed;
        std::set<std::uint64_t> lamps;
    };
    // The turn signals are dark at 0.1 s, lit at 0.2 s and dark again at 0.7 s, while the brake
    // and reverse lamps show at 0.1 s regardless. Positive wheel speed means rolling backwards
    // here: 1.5 lights the reverse lamps, 0 and -3 do not.
    const Case cases[] = {
        {"braking", 0.1, true, false, false, false, 0.0f, {0, 1}},
        {"right signal, on phase", 0.2, false, false, true, false, 0.0f, {2}},
        {"right signal, off phase", 0.1, false, false, true, false, 0.0f, {}},
        {"left signal, on phase", 0.2, false, true, false, false, 0.0f, {3}},
        {"both signals, 0.5 s later", 0.7, false, true, true, false, 0.0f, {}},
        {"reversing", 0.1, false, false, false, true, 1.5f, {4, 5}},
        {"reverse flag, standing", 0.1, false, false, false, true, 0.0f, {}},
        {"reverse flag, rolling forward", 0.1, false, false, false, true, -3.0f, {}},
    };
    Car& car = player();
    car.kind = 1;
    const Scene::CarModel& t = type(1);
    // Indexed by lamp number, like the model's lights. The reverse lamps 4 and 5 share the places
    // of the signals 2 and 3.
    const glm::vec3 places[6] = {t.kfar, t.k1far, t.sfar, t.s1far, t.sfar, t.s1far};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->sim->total = c.total;
        car.brake_lamp = c.brake;
        car.signal_left = c.left;
        car.signal_right = c.right;
        car.reverse_lamp = c.reverse;
        car.body->wheel_speed = c.wheel_speed;
        // A set, so the lamps' order is not checked here. An empty set is a real expectation: no
        // lamp may be drawn.
        std::set<std::uint64_t> lit;
        for (const auto& [key, call] : draw()) {
            if (key < kLamps) continue;
            const std::uint64_t k = key - kLamps;
            lit.insert(k);
            EXPECT_EQ(call.id, t.lights[k]->id);
            EXPECT_TRUE(call.opts.unlit);
            EXPECT_FALSE(call.opts.casts_shadow);
            EXPECT_FALSE(call.opts.tint);
            EXPECT_TRUE(matrices_near(call.model, glm::translate(car.body->transform(), places[k])));
        }
        EXPECT_EQ(lit, c.lamps);
    }
}

TEST_F(DrawVehicles, MissingLampModelLeavesTheOthersAndTheirKeys) {
    Car& car = player();
    car.kind = 1;
    car.brake_lamp = car.reverse_lamp = car.signal_left = car.signal_right = true;
    car.body->wheel_speed = 1.0f;
    world->sim->total = 0.2;
    std::optional<GpuMesh> kept = std::move(type(1).lights[2]);
    // Moving from an optional leaves it holding a moved-from mesh, so it must be reset before the
    // scene sees the lamp as missing.
    type(1).lights[2].reset();
    const auto k = keys();
    type(1).lights[2] = std::move(kept);  // released with the scene
    // Only kLamps + 2 drops out. The later lamps keep their own numbers instead of moving up to
    // close the gap.
    EXPECT_EQ(k, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, kLamps + 0, kLamps + 1, kLamps + 3, kLamps + 4, kLamps + 5}));
}

TEST_F(DrawVehicles, RoofLightsFlashInTurn) {
    // Each dim colour is a quarter of its lit one. Dividing by four is exact in binary floating
    // point, so the colours can be compared with == below.
    const glm::vec3 red_lit{1, 0.1f, 0.1f}, red_dim{0.25f, 0.025f, 0.025f};
    const glm::vec3 blue_lit{0.1f, 0.3f, 1}, blue_dim{0.025f, 0.075f, 0.25f};
    struct Case {
        int kind;
        bool flag;
        double total;  // blink8: the nearest integer of 8 x total, mod 2
        std::vector<glm::vec3> colors;
    };
    // With the flag set, even-numbered lights are lit when blink8 is 1 and odd ones when it is 0:
    // at 0.125 s, 8 x 0.125 = 1 lights the outer two of three. Without the flag all stay dim.
    const Case cases[] = {
        {13, true, 0.125, {blue_lit, red_dim, blue_lit}},  // blink8 = 1
        {13, true, 0.25, {blue_dim, red_lit, blue_dim}},   // blink8 = 0
        {13, false, 0.125, {blue_dim, red_dim, blue_dim}},
        {12, true, 0.125, {red_lit, red_dim}},
        {12, true, 0.0, {red_dim, red_lit}},
    };
    Car& car = player();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag << " at " << c.total);
        car.kind = c.kind;
        car.roof_lamp = c.flag;
        world->sim->total = c.total;
        const Scene::CarModel& t = type(c.kind);
        // The index about which the row is centred: two lights stand at -0.175 and 0.175, three at
        // -0.35, 0 and 0.35.
        const float middle = c.kind == 12 ? 0.5f : 1.0f;
        std::vector<Call> roof;
        for (const auto& [key, call] : draw())
            if (key >= 5 && key < kLamps) roof.push_back(call);
        ASSERT_EQ(roof.size(), c.colors.size());
        for (std::size_t j = 0; j < roof.size(); ++j) {
            const Call& r = roof[j];
            EXPECT_EQ(r.id, world->scene->box_white.id);
            EXPECT_EQ(r.opts.color, c.colors[j]) << j;
            const bool lit = c.colors[j] == red_lit || c.colors[j] == blue_lit;
            EXPECT_EQ(r.opts.unlit, lit) << j;
            EXPECT_TRUE(r.opts.tint && r.opts.force_tint);
            EXPECT_FALSE(r.opts.casts_shadow);
            const glm::vec3 at((static_cast<float>(j) - middle) * 0.35f, t.body_y + t.body.hi.y + 0.06f,
                               0.55f * t.body.hi.z);
            EXPECT_TRUE(matrices_near(r.model, glm::scale(glm::translate(car.body->transform(), at), {0.22f, 0.12f, 0.18f})));
        }
    }
}

TEST_F(DrawVehicles, SchoolBusStopSignLightsWhileStopping) {
    Car& car = player();
    car.kind = 14;
    const Scene::CarModel& t = type(14);
    for (bool stopping : {false, true}) {
        car.bus_stopping = stopping;
        const auto calls = draw();
        // The sign is drawn after the lamps, so it is the car's last call whether or not any lamp
        // is lit.
        ASSERT_EQ(calls.back().first, 5u);
        const Call& sign = calls.back().second;
        EXPECT_EQ(sign.id, world->scene->bus_stop_sign.id);
        EXPECT_EQ(sign.opts.tint, stopping);
        EXPECT_EQ(sign.opts.unlit, stopping);
        EXPECT_EQ(sign.opts.force_tint, stopping);
        EXPECT_EQ(sign.opts.color, stopping ? glm::vec3(1, 0.15f, 0.15f) : glm::vec3(0));
        const glm::vec3 at(t.body.lo.x - 0.12f, t.body_y + (t.body.lo.y + t.body.hi.y) / 2, 0.35f * t.body.hi.z);
        // Read from the right: the sign is doubled in size, turned a quarter about the up axis,
        // then moved to its place, so neither the scale nor the turn affects the offset.
        const glm::mat4 expected = glm::scale(
            glm::rotate(glm::translate(car.body->transform(), at), glm::half_pi<float>(), glm::vec3(0, 1, 0)), glm::vec3(2));
        EXPECT_TRUE(matrices_near(sign.model, expected));
    }
}

TEST_F(DrawVehicles, WheelsAtTheirBodiesLeftOnesTurnedOver) {
    Car& car = player();
    car.kind = 1;
    const Scene::CarModel& t = type(1);
    const auto calls = draw();
    const glm::mat4 m = car.body->transform();
    // A wheel_scale of 0.01 draws the wheel model at its own size.
    const float s = t.wheel_scale / 0.01f;
    int left = 0;
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE("wheel " + std::to_string(w));
        // Call 0 is the body and calls 1 to 4 are the wheels, in the order of the body's wheel
        // numbers.
        const Call& wheel = calls.at(static_cast<std::size_t>(w) + 1).second;
        EXPECT_EQ(wheel.id, world->scene->wheels[static_cast<std::size_t>(t.wheel)].id);
        // The centre comes from the wheel's body.
        const glm::vec3 centre(car.body->wheel_transform(w)[3]);
        EXPECT_NEAR(glm::length(glm::vec3(wheel.model[3]) - centre), 0.0f, 1e-3f);
        // The turn from the steering and rolling angles, half a turn more
        // about the forward axis on the left side (car +X).
        const glm::vec2 a = car.body->wheel_angles(w);
        // The wheel's centre is brought from world space into the car's, where the sign of x tells
        // the side.
        const glm::vec3 p(glm::inverse(m) * glm::vec4(centre, 1.0f));
        glm::mat4 r = glm::rotate(glm::rotate(glm::mat4(1.0f), a.x, {0, 1, 0}), a.y, {1, 0, 0});
        if (p.x > 0.0f) {
            // Multiplied on last, the half turn acts on the model first, before rolling and
            // steering, so it does not reverse either angle.
            r = glm::rotate(r, glm::pi<float>(), {0, 0, 1});
            ++left;
        }
        EXPECT_TRUE(matrices_near(wheel.model, glm::translate(m, p) * r * glm::scale(glm::mat4(1.0f), glm::vec3(s)), 1e-3f));
    }
    // Two wheels on each side, so both the turned and the unturned case were really checked.
    EXPECT_EQ(left, 2);
}

TEST_F(DrawVehicles, CockpitShowsOnlyTheDriversAnimation) {
    Scene& scene = *world->scene;
    scene.camera_mode = 3;
    scene.time = 0.26;  // the tenth frame of an animation at 40 per second
    Car& car = player();
    car.kind = 1;
    // A lit brake lamp would add two calls in another view; the single call expected below shows
    // that the cockpit leaves out lamps too.
    car.brake_lamp = true;
    struct Case {
        bool talking;
        float steer;
        const char* animation;
    };
    // Talking wins over steering, and up to 0.1 either way counts as straight. Beyond that the
    // number is three times the nearest count of 0.2 steps: 0.31 is nearest to two steps and gives
    // 06, 0.95 to five and gives 15. The halfway 0.5 gives 06.
    const Case cases[] = {
        {true, 0.95f, "konus"},    {false, 0.0f, "surus"},     {false, 0.1f, "surus"},
        {false, -0.1f, "surus"},   {false, 0.11f, "sag_03"},   {false, 0.5f, "sag_06"},
        {false, 0.95f, "sag_15"},  {false, 0.8f, "sag_12"},    {false, -0.5f, "sola_06"},
        {false, -0.6f, "sola_09"}, {false, -0.95f, "sola_15"}, {false, -0.31f, "sola_06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.talking << " " << c.steer);
        car.body->steer_target = c.steer;
        const auto calls = draw(c.talking);
        ASSERT_EQ(calls.size(), 1u);
        const GpuMesh& driver = scene.driver.at(c.animation);
        EXPECT_EQ(calls[0].first, 0u);
        EXPECT_EQ(calls[0].second.id, driver.id);
        // 0.26 x 40 = 10.4 gives frame 10, wrapped to the animation's length; the max keeps the
        // divisor above zero for a mesh without frames.
        EXPECT_EQ(calls[0].second.opts.frame, 10 % std::max(driver.frames, 1));
        EXPECT_TRUE(calls[0].second.opts.casts_shadow);
        EXPECT_TRUE(matrices_near(calls[0].second.model, glm::translate(car.body->transform(), {0.04f, -0.5f, -0.33f})));
    }
    // Without the animation, nothing of the player's car is drawn.
    car.body->steer_target = 0.0f;
    // Copied first, because erasing the entry destroys the map's own mesh record.
    GpuMesh kept = scene.driver.at("surus");
    scene.driver.erase("surus");
    EXPECT_TRUE(draw().empty());
    scene.driver["surus"] = kept;  // released with the scene
    // Other views draw the car itself.
    scene.camera_mode = 1;
    EXPECT_EQ(draw().front().second.id, type(1).body.id);
}

}  // namespace
}  // namespace kvr
