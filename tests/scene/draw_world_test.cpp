// The draw list of one frame of the world's passes, over the synthetic game
// folder and a running simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/finite.h"
#include "tests/scene/draw_recorder.h"
#include "tests/scene/scene_world.h"

namespace kvr {
namespace {

using test::DrawRecorder;
using Call = DrawRecorder::Call;
using test::matrices_near;

// Which pass draws the meshes of each id.
std::map<std::uint32_t, std::string> passes_by_mesh(const Scene& s) {
    // The map goes by mesh id, so a mesh can stand for one pass only. Were the same id added
    // twice, the later pass would win.
    std::map<std::uint32_t, std::string> out;
    auto add = [&](const GpuMesh& m, const char* pass) {
        // Id 0 means the mesh was never uploaded, as with the train on a map without a crossing.
        // Entering those would pile unrelated meshes onto one key.
        if (m.id != 0) out[m.id] = pass;
    };
    for (const auto& item : s.scenery) add(item.mesh, "scenery");
    add(s.lamp, "lights");
    for (const GpuMesh* m : {&s.plate, &s.box_grey, &s.box_red}) add(*m, "signs");
    add(s.billboard_stand, "billboards");
    add(s.billboard_panel, "billboards");
    add(s.box_brown, "litter");
    for (const GpuMesh& m : s.people) add(m, "pedestrians");
    add(s.train, "train");
    add(s.crossing_post, "gates");
    add(s.crossing_arm, "gates");
    for (const auto& car : s.cars) {
        add(car.body, "vehicles");
        for (const auto& l : car.lights)
            if (l) add(*l, "vehicles");
    }
    for (const GpuMesh& m : s.wheels) add(m, "vehicles");
    add(s.box_white, "vehicles");
    add(s.bus_stop_sign, "vehicles");
    for (const auto& [name, m] : s.driver) add(m, "vehicles");
    return out;
}

// The calls of one pass, in order.
std::vector<Call> of_pass(const Scene& s, const std::vector<Call>& calls, const std::string& pass) {
    // An id the map does not hold makes at() throw, so a draw of a mesh that passes_by_mesh does
    // not list fails the test instead of being left out.
    const auto by_mesh = passes_by_mesh(s);
    std::vector<Call> out;
    for (const Call& c : calls)
        if (by_mesh.at(c.id) == pass) out.push_back(c);
    return out;
}

// The size is applied before the shift, so the offset is measured in the axes of the base and is
// not scaled. With an identity base, offset {5, 0.1, -2} and size {0.3, 0.2, 0.3}, the point (0.5,
// 0.5, 0.5) lands at (5.15, 0.2, -1.85).
glm::mat4 placed(const glm::mat4& base, glm::vec3 at, glm::vec3 size) {
    return glm::scale(glm::translate(base, at), size);
}

// The lowest world height of a mesh's bounding box under a model matrix.
float lowest(const Call& c) {
    float y = INFINITY;
    // The three low bits of k choose low or high along x, y and z: k = 5 takes hi.x, lo.y, hi.z.
    // All eight corners are tried because a turned model can bring any of them lowest.
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner(k & 1 ? c.hi.x : c.lo.x, k & 2 ? c.hi.y : c.lo.y, k & 4 ? c.hi.z : c.lo.z);
        y = std::min(y, (c.model * glm::vec4(corner, 1.0f)).y);
    }
    return y;
}

// Gives each test its own recorder and a world that has already run for a while. Tests change the
// simulation or the scene first, call draw(), then compare what the recorder holds with matrices
// they build themselves.
class DrawWorld : public testing::Test {
protected:
    // The level-crossing map has every kind of object the passes draw.
    static constexpr int kCrossingMap = 3;

    void SetUp() override {
        world = std::make_unique<test::World>(renderer, kCrossingMap);
        world->run(1.0);
        // These tests check what each pass draws wherever it stands; what
        // the view-volume test leaves out is checked on its own.
        world->scene->cull = false;
    }

    // Several tests draw repeatedly and count the calls after each frame, so they depend on the
    // recorder starting a new list for every frame.
    void draw(std::optional<int> marked = std::nullopt, int width = 320, int height = 240) {
        world->scene->draw(*world->sim, width, height, marked, false);
    }

    Scene& scene() { return *world->scene; }
    Sim& sim() { return *world->sim; }

    // Declared before the world so that it is destroyed after it: the scene inside the world hands
    // its meshes back to this renderer when it goes.
    DrawRecorder renderer;
    std::unique_ptr<test::World> world;
};

TEST_F(DrawWorld, FrameSetupAndPassOrder) {
    Sim& s = sim();
    // The time handed to the renderer must come out as 3600.25 - 3600 = 0.25.
    s.total = 3600.25;
    s.train_running = true;
    s.train_z = 40.0f;
    s.litter = {{1.0f, 7.0f, 2.0f}, {-3.0f, 0.0f, 4.0f}};
    // The order check further down expects all nine passes, and a pass with nothing to draw leaves
    // no call. Hence the train is set running, litter is laid out, and gates, billboards and
    // active people are required here.
    ASSERT_FALSE(s.gates.empty());
    ASSERT_FALSE(scene().billboards.empty());
    const auto active_people = std::count_if(s.pedestrians.begin(), s.pedestrians.end(),
                                             [&](const Pedestrian& p) { return p.active; });
    ASSERT_GT(active_people, 0);
    const std::size_t uploads = renderer.uploaded.size();
    // A sign picture that load_map did not cache is not looked up while
    // drawing: the face is drawn untextured.
    const int uncached = world->map.signs.at(0).tex;
    // Erasing differs from storing a null picture: the entry is gone, so a lookup that inserts on
    // a miss would bring it back, which the count of 0 after drawing would reveal.
    scene().signs.erase(uncached);
    const std::size_t textures = renderer.texture_cache.size();

    draw(1);

    // The view state, with the clock wrapped to the hour.
    EXPECT_EQ(renderer.frame_size, glm::ivec2(320, 240));
    EXPECT_EQ(renderer.clear, glm::vec3(0.55f, 0.7f, 0.9f));
    EXPECT_TRUE(matrices_near(renderer.view, scene().view));
    EXPECT_TRUE(matrices_near(renderer.proj, scene().proj(320, 240)));
    EXPECT_NEAR(glm::length(renderer.light_dir - glm::normalize(glm::vec3(0.4f, -1.0f, -0.3f))), 0.0f, 1e-6f);
    EXPECT_EQ(renderer.ambient, glm::vec3(0.55f));
    EXPECT_EQ(renderer.diffuse, glm::vec3(0.55f));
    EXPECT_NEAR(renderer.time, 0.25f, 1e-4f);
    EXPECT_EQ(renderer.sky_after, 0);
    EXPECT_EQ(renderer.sky, scene().sky);
    // Drawing uploads and reads nothing.
    EXPECT_EQ(renderer.uploaded.size(), uploads);
    EXPECT_EQ(renderer.texture_cache.size(), textures);
    EXPECT_EQ(scene().signs.count(uncached), 0u);
    EXPECT_EQ(of_pass(scene(), renderer.calls, "signs").at(0).texture, nullptr);

    // The passes follow each other in their order, none interleaved.
    const auto by_mesh = passes_by_mesh(scene());
    // Runs of calls from one pass shrink to a single name. A pass that came back later would be
    // named again, and the list would no longer match the nine expected names.
    std::vector<std::string> order;
    for (const Call& c : renderer.calls) {
        const std::string& pass = by_mesh.at(c.id);
        if (order.empty() || order.back() != pass) order.push_back(pass);
    }
    const std::vector<std::string> expected{"scenery",     "lights", "signs", "billboards", "litter",
                                            "pedestrians", "train",  "gates", "vehicles"};
    EXPECT_EQ(order, expected);

    const MapData& map = world->map;
    // With culling off the counts are exact: three lamps for each light, three parts for each sign
    // plus one marker for sign 1, a stand and a panel for each billboard, a post and an arm for
    // each gate.
    EXPECT_EQ(of_pass(scene(), renderer.calls, "scenery").size(), scene().scenery.size());
    EXPECT_EQ(of_pass(scene(), renderer.calls, "lights").size(), 3 * map.lights.size());
    EXPECT_EQ(of_pass(scene(), renderer.calls, "signs").size(), 3 * map.signs.size() + 1);
    EXPECT_EQ(of_pass(scene(), renderer.calls, "billboards").size(), 2 * scene().billboards.size());
    EXPECT_EQ(of_pass(scene(), renderer.calls, "litter").size(), 2u);
    EXPECT_EQ(of_pass(scene(), renderer.calls, "pedestrians").size(), static_cast<std::size_t>(active_people));
    EXPECT_EQ(of_pass(scene(), renderer.calls, "train").size(), 1u);
    EXPECT_EQ(of_pass(scene(), renderer.calls, "gates").size(), 2 * s.gates.size());

    // Only the lamps of the traffic lights and of the vehicles, and the roof
    // lights, cast no shadow; nothing static carries a motion key.
    for (const Call& c : renderer.calls) {
        const std::string& pass = by_mesh.at(c.id);
        // Vehicle calls may have either shadow setting, since bodies and lamps share that pass;
        // for the other passes the setting follows from the name alone.
        const bool lamp_like = pass == "lights" || (pass == "vehicles" && !c.opts.casts_shadow);
        if (pass != "vehicles") {
            EXPECT_EQ(c.opts.casts_shadow, pass != "lights") << pass;
        }
        if (pass == "scenery" || pass == "lights" || pass == "signs" || pass == "billboards" || pass == "litter") {
            EXPECT_EQ(c.opts.key, 0u) << pass;
        }
        if (!lamp_like) {
            EXPECT_TRUE(c.opts.casts_shadow) << pass;
        }
        EXPECT_TRUE(is_finite(c.model)) << pass;
    }
}

TEST_F(DrawWorld, TrafficLightsShowTheirLampFlags) {
    Sim& s = sim();
    ASSERT_GE(s.light_states.size(), 2u);
    s.light_states[0] = LightState{};
    s.light_states[0].red = true;
    s.light_states[1] = LightState{};  // all dark
    draw();
    const auto lamps = of_pass(scene(), renderer.calls, "lights");
    ASSERT_GE(lamps.size(), 6u);
    const glm::vec3 lit[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const glm::vec3 dim[3] = {{0.1f, 0, 0}, {0.1f, 0.1f, 0}, {0, 0.1f, 0}};
    const float heights[3] = {0.28f, 0.0f, -0.28f};
    for (std::size_t light = 0; light < 2; ++light) {
        const MapLight& ml = world->map.lights[light];
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("light " + std::to_string(light) + " lamp " + std::to_string(k));
            // Calls come light by light, red, yellow, green from top to bottom, so lamp 2 of light
            // 1 is call 3 * 1 + 2 = 5. A dark lamp is still drawn, at a tenth of its lit colour.
            const Call& c = lamps[3 * light + k];
            const bool on = light == 0 && k == 0;
            EXPECT_EQ(c.opts.color, on ? lit[k] : dim[k]);
            EXPECT_TRUE(c.opts.tint && c.opts.unlit && c.opts.force_tint);
            EXPECT_FALSE(c.opts.casts_shadow);
            EXPECT_TRUE(matrices_near(c.model, placed(basis(ml.pos, ml.facing), {0, heights[k], 0.05f}, glm::vec3(0.022f))));
        }
    }
}

TEST_F(DrawWorld, SignsWithPictureMarkerAndMissingPicture) {
    const MapData& map = world->map;
    ASSERT_GE(map.signs.size(), 2u);
    // A picture the game lacks shows an untextured face.
    scene().signs[map.signs[1].tex] = nullptr;

    struct Case {
        std::optional<int> marked;
        int markers;
    };
    // Only an index within the sign list yields a marker: 0 does, while one past the last sign and
    // -1 must be ignored.
    const Case cases[] = {{std::nullopt, 0}, {0, 1}, {static_cast<int>(map.signs.size()), 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked ? std::to_string(*c.marked) : std::string("none"));
        draw(c.marked);
        const auto signs = of_pass(scene(), renderer.calls, "signs");
        ASSERT_EQ(signs.size(), 3 * map.signs.size() + static_cast<std::size_t>(c.markers));
        // A running index is needed because the marker comes right after the parts of its own
        // sign: with sign 0 marked, the face of sign 1 is call 4 instead of 3.
        std::size_t at = 0;
        for (std::size_t j = 0; j < map.signs.size(); ++j) {
            const glm::mat4 b = basis(map.signs[j].pos, map.signs[j].facing);
            const Call& face = signs[at++];
            EXPECT_EQ(face.id, scene().plate.id);
            EXPECT_EQ(face.texture, scene().signs.at(map.signs[j].tex));
            EXPECT_TRUE(matrices_near(face.model, placed(b, {0, 0.35f, 0.01f}, {0.45f, 0.7f, 1})));
            const Call& post = signs[at++];
            EXPECT_EQ(post.id, scene().box_grey.id);
            EXPECT_TRUE(matrices_near(post.model, placed(b, {0, -0.5f, 0}, {0.07f, 1, 0.07f})));
            const Call& back = signs[at++];
            EXPECT_EQ(back.id, scene().box_grey.id);
            EXPECT_TRUE(matrices_near(back.model, placed(b, {0, 0.35f, -0.01f}, {0.45f, 0.7f, 0.01f})));
            if (c.marked == static_cast<int>(j)) {
                const Call& marker = signs[at++];
                EXPECT_EQ(marker.id, scene().box_red.id);
                EXPECT_TRUE(marker.opts.unlit);
                EXPECT_TRUE(matrices_near(marker.model, placed(b, {0, 1.3f, 0}, {0.2f, 0.6f, 0.2f})));
            }
        }
        // Without a marker, call 3 is the face of sign 1, whose picture was set to null above.
        // With sign 0 marked, call 3 is the marker box, which has no picture either.
        EXPECT_EQ(signs[3].texture, nullptr);
    }
    // The plate itself keeps its untextured record.
    EXPECT_EQ(scene().plate.draws.front().texture, nullptr);
}

TEST_F(DrawWorld, BillboardsScrollTheirPicture) {
    ASSERT_GE(scene().billboards.size(), 2u);
    // A phase of 0.25 must give a vertical offset of 0.5 - 0.25 = 0.25, and ad 2 below must select
    // the third picture of the list.
    scene().billboards[0].phase = 0.25f;
    scene().billboards[1].ad = 2;
    draw();
    const auto calls = of_pass(scene(), renderer.calls, "billboards");
    ASSERT_EQ(calls.size(), 2 * scene().billboards.size());
    for (std::size_t i = 0; i < scene().billboards.size(); ++i) {
        const Scene::Billboard& b = scene().billboards[i];
        const Call& stand = calls[2 * i];
        EXPECT_EQ(stand.id, scene().billboard_stand.id);
        EXPECT_TRUE(matrices_near(stand.model, b.stand));
        EXPECT_TRUE(stand.opts.tint);
        EXPECT_EQ(stand.opts.color, glm::vec3(0.6f));
        const Call& panel = calls[2 * i + 1];
        EXPECT_EQ(panel.id, scene().billboard_panel.id);
        EXPECT_EQ(panel.texture, scene().ads[static_cast<std::size_t>(b.ad)]);
        EXPECT_TRUE(matrices_near(panel.model, b.panel));
        // Half the picture in view, the window moved down by the phase.
        EXPECT_NEAR(panel.opts.uv.y, 0.5f - b.phase, 1e-6f);
        EXPECT_NEAR(std::fabs(panel.opts.uv.z), 1.0f, 1e-6f);
        EXPECT_NEAR(panel.opts.uv.w, 0.5f, 1e-6f);
    }
}

TEST_F(DrawWorld, LitterLiesOnTheGround) {
    // The height of 3 is ignored: the box is placed at 0.1, half its vertical size of 0.2, so that
    // it rests on the ground.
    sim().litter = {{5.0f, 3.0f, -2.0f}};
    draw();
    const auto litter = of_pass(scene(), renderer.calls, "litter");
    ASSERT_EQ(litter.size(), 1u);
    EXPECT_TRUE(matrices_near(litter[0].model, placed(glm::mat4(1.0f), {5.0f, 0.1f, -2.0f}, {0.3f, 0.2f, 0.3f})));
}

TEST_F(DrawWorld, PedestriansFramesKeysAndHeight) {
    Sim& s = sim();
    ASSERT_GE(s.pedestrians.size(), 3u);
    // With all others inactive, the one pedestrian switched on below accounts for the only call of
    // the pass.
    for (Pedestrian& p : s.pedestrians) p.active = false;
    struct Case {
        float speed, phase;
        std::int32_t frames;  // of the pedestrian's mesh, set by the test
        std::int32_t frame;
    };
    // Standing still shows the first frame; walking counts 0.03 s frames.
    const Case cases[] = {{0.05f, 0.095f, 30, 0}, {1.0f, 0.095f, 30, 3}, {1.0f, 0.95f, 30, 1}, {1.0f, 0.5f, 0, 0}};
    // At walking speed, phase 0.095 gives 0.095 / 0.03 = 3.17, so frame 3; phase 0.95 gives 31,
    // which wraps in 30 frames to 1. A mesh with no frames must give frame 0, as there is no count
    // to wrap by.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.phase << " " << c.frames);
        Pedestrian& p = s.pedestrians[1];  // pedestrian 0 stays inactive
        p.active = true;
        p.speed = c.speed;
        p.phase = c.phase;
        p.pos = {10.0f, 0.5f, 20.0f};
        p.dir = {1.0f, 0.0f, 0.0f};
        p.color = {0.2f, 0.4f, 0.6f};
        GpuMesh& mesh = scene().people[static_cast<std::size_t>(p.kind)];
        // The frame count of the shared mesh is put back straight after drawing, so the altered
        // value does not reach the next case.
        const std::int32_t frames = mesh.frames;
        mesh.frames = c.frames;
        draw();
        mesh.frames = frames;
        const auto people = of_pass(scene(), renderer.calls, "pedestrians");
        ASSERT_EQ(people.size(), 1u);
        EXPECT_EQ(people[0].opts.frame, c.frame);
        // The key comes from the place in the full pedestrian list, plus one: index 1 gives 0x8002
        // although it is the only one drawn. Counting drawn people instead would change a person's
        // key whenever an earlier one became inactive.
        EXPECT_EQ(people[0].opts.key, 0x8000u + 2u);
        EXPECT_TRUE(people[0].opts.tint);
        EXPECT_EQ(people[0].opts.color, p.color);
        EXPECT_TRUE(matrices_near(people[0].model, basis(p.pos, p.dir)));
        // 1.75 m tall, feet on the pedestrian's point (the walk's poses lift
        // them by a few millimetres).
        EXPECT_NEAR(people[0].hi.y - people[0].lo.y, 1.75f, 0.05f);
        EXPECT_NEAR(lowest(people[0]), p.pos.y, 0.02f);
    }
}

TEST_F(DrawWorld, TrainOnlyWhileRunningWithItsWheelsOnTheGround) {
    Sim& s = sim();
    for (bool running : {false, true}) {
        s.train_running = running;
        s.train_z = 12.0f;
        draw();
        const auto train = of_pass(scene(), renderer.calls, "train");
        ASSERT_EQ(train.size(), running ? 1u : 0u);
        if (!running) continue;
        EXPECT_EQ(train[0].opts.key, 0x9000u);
        // Loading leaves the lowest point of the train mesh at -1.15, so drawing it at height 1.15
        // brings its wheels to 0, which the next check confirms.
        EXPECT_TRUE(matrices_near(train[0].model, basis({s.train_x, 1.15f, 12.0f}, {0, 0, -1})));
        EXPECT_NEAR(lowest(train[0]), 0.0f, 1e-3f);
    }
}

TEST_F(DrawWorld, GatePostsStandArmsTurn) {
    Sim& s = sim();
    ASSERT_GE(s.gates.size(), 2u);
    s.gates[0].angle = 0.0f;
    s.gates[1].angle = -70.0f;
    draw();
    const auto gates = of_pass(scene(), renderer.calls, "gates");
    ASSERT_EQ(gates.size(), 2 * s.gates.size());
    for (std::size_t i = 0; i < 2; ++i) {
        const glm::mat4 b = basis(s.gates[i].pos, s.gates[i].dir);
        EXPECT_EQ(gates[2 * i].id, scene().crossing_post.id);
        EXPECT_TRUE(matrices_near(gates[2 * i].model, b));
        EXPECT_EQ(gates[2 * i].opts.key, 0u);
        const Call& arm = gates[2 * i + 1];
        EXPECT_EQ(arm.id, scene().crossing_arm.id);
        // Arms move, so each carries a key of its own, 0x9101 for gate 0 and 0x9102 for gate 1,
        // while the fixed posts keep 0.
        EXPECT_EQ(arm.opts.key, 0x9100u + i + 1);
        // The shift comes before the turn, so the arm swings about a point 0.4 along and 0.9 above
        // the gate's own origin. Turning first would swing the pivot itself around.
        const glm::mat4 raised = glm::translate(b, {0.4f, 0.9f, 0.0f});
        EXPECT_TRUE(matrices_near(arm.model, glm::rotate(raised, glm::radians(s.gates[i].angle), glm::vec3(0, 0, 1))));
    }
    // A lowered arm is not turned at all.
    EXPECT_TRUE(matrices_near(gates[1].model, glm::translate(basis(s.gates[0].pos, s.gates[0].dir), {0.4f, 0.9f, 0.0f})));
}

TEST_F(DrawWorld, DegenerateCameraAndViewportGiveNoNaN) {
    Sim& s = sim();
    ASSERT_FALSE(s.pedestrians.empty());
    // A NaN position, an infinite phase, infinite litter and a NaN clock go in together; the
    // matrices and the time that reach the renderer must still be finite.
    s.pedestrians[0].active = true;
    s.pedestrians[0].pos = {NAN, 0.0f, 0.0f};
    s.pedestrians[0].phase = INFINITY;
    s.litter = {{INFINITY, 0.0f, 0.0f}};
    s.total = NAN;
    // The eye straight above the target, then on it.
    for (glm::vec3 eye : {glm::vec3(0, 10, 0), glm::vec3(0, 0, 0)}) {
        // When look_at gives no view, the scene keeps the one it has.
        if (auto v = look_at(eye, {0, 0, 0}, {0, 1, 0})) scene().view = *v;
        for (glm::ivec2 size : {glm::ivec2(0, 0), glm::ivec2(320, 0), glm::ivec2(0, 240), glm::ivec2(-1, -1)}) {
            draw(std::nullopt, size.x, size.y);
            // Negative sizes are raised to zero, so (-1, -1) is recorded as (0, 0). The projection
            // must stay finite although width and height then give no usable ratio.
            EXPECT_EQ(renderer.frame_size, glm::max(size, glm::ivec2(0)));
            EXPECT_TRUE(is_finite(renderer.view));
            EXPECT_TRUE(is_finite(renderer.proj));
            EXPECT_TRUE(std::isfinite(renderer.time));
            for (const Call& c : renderer.calls) ASSERT_TRUE(is_finite(c.model));
            EXPECT_TRUE(of_pass(scene(), renderer.calls, "litter").empty());
        }
    }
    // A view set by hand that is not finite leaves the last good one.
    const glm::mat4 good = renderer.view;
    scene().view = glm::mat4(NAN);
    draw();
    EXPECT_TRUE(matrices_near(renderer.view, good));
}

TEST(DrawWorldLoad, UploadsReleasedOnceOverLoadDrawDestroyLoadAgain) {
    test::DrawRecorder renderer;
    for (int round = 0; round < 2; ++round) {
        renderer.released.clear();
        const std::size_t before = renderer.uploaded.size();
        {
            // The inner scope ends the world's life before the lists are compared, as the releases
            // come from its destruction.
            test::World world(renderer, 1);
            world.run(0.5);
            world.scene->draw(*world.sim, 160, 120, 0, false);
            EXPECT_FALSE(renderer.calls.empty());
        }
        std::vector<std::uint32_t> made;
        // Ids are handed out from 101 in upload order, so uploaded[7] has id 108.
        for (std::size_t i = before; i < renderer.uploaded.size(); ++i) made.push_back(static_cast<std::uint32_t>(i) + 101);
        std::vector<std::uint32_t> released = renderer.released;
        // Sorting takes the order of destruction out of the comparison. A mesh never released
        // leaves the list short, and one released twice makes it too long.
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, made) << "round " << round;
    }
}

}  // namespace
}  // namespace kvr
