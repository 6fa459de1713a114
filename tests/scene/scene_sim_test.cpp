// The camera and picking over a running simulation.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "tests/render/recording_renderer.h"
#include "tests/support/test_support.h"
#include "tests/support/traffic_map.h"

namespace kvr {
namespace {

// Members are built in the order written and destroyed in reverse, so the scene comes last and
// goes first while the renderer and file system it was given still exist.
class SceneOverSim : public ::testing::Test {
protected:
    void SetUp() override { road.start(3, 2); }

    // Points the view from `eye` at `target` and picks the screen centre.
    Scene::Pick pick_towards(glm::vec3 eye, glm::vec3 target) {
        // pick() works from scene.view, so the view has to be set first. The point (400, 300) is
        // the middle of the 800x600 canvas, which puts the target straight ahead.
        scene.view = *look_at(eye, target, {0, 1, 0});
        return scene.pick(*road.sim, 400, 300, 800, 600);
    }

    test::FacingParkedRoad road;
    GameFs fs{test::synthetic_game_dir()};
    VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene{renderer, fs, vdd};
};

TEST_F(SceneOverSim, PicksOtherCarsButNeverThePlayers) {
    Sim& sim = *road.sim;
    const glm::vec3 parked = sim.cars[test::FacingParkedRoad::kParked].body->position();
    const Scene::Pick hit = pick_towards(parked + glm::vec3(0, 2, 15), parked);
    EXPECT_EQ(hit.car, test::FacingParkedRoad::kParked);
    EXPECT_EQ(hit.sign, -1);
    EXPECT_EQ(hit.pedestrian, -1);

    const glm::vec3 player = sim.cars[static_cast<std::size_t>(sim.player)].body->position();
    // Here the game's own camera modes set the view, and none of them may make the player's car
    // selectable, wherever they place the eye.
    for (int mode : {0, 1, 3, 5, 7}) {
        scene.camera_mode = mode;
        scene.update_camera(sim, 0.0);
        EXPECT_NE(scene.pick(sim, 400, 300, 800, 600).car, sim.player) << mode;
    }
    // The same offset that hit the parked car above now yields -1, so it is the exclusion of the
    // player's car that matters and not a poor aim.
    EXPECT_EQ(pick_towards(player + glm::vec3(0, 2, 15), player).car, -1);
    // An empty screen picks nothing.
    EXPECT_EQ(scene.pick(sim, 0, 0, 0, 0).car, -1);
}

TEST_F(SceneOverSim, CameraFollowsThePlayersCar) {
    Sim& sim = *road.sim;
    const glm::vec3 player = sim.cars[static_cast<std::size_t>(sim.player)].body->position();
    // The modes deliberately start below zero. Each one must leave a finite view matrix, since a
    // single NaN would spoil everything drawn or picked with it.
    for (int mode = -1; mode <= 11; ++mode) {
        scene.camera_mode = mode;
        scene.update_camera(sim, 1.0 / 60.0);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                ASSERT_TRUE(std::isfinite(scene.view[c][r])) << mode;
        // Modes 3 and 4 are exempt: their target need not be the position of the player's car.
        if (mode != 3 && mode != 4) {
            EXPECT_NEAR(glm::length(scene.target - player), 0.0f, 1e-4f) << mode;
        }
    }
    const Car& car = sim.cars[static_cast<std::size_t>(sim.player)];
    const glm::mat4 body = scene.body_matrix(sim, car);
    // The offset of -0.5 is applied in the car's own frame before its transform, so on a tilted
    // car it follows the car's down direction instead of the world's.
    const glm::vec3 lifted = glm::vec3(car.body->transform() * glm::vec4(0, -0.5f, 0, 1));
    EXPECT_NEAR(glm::length(glm::vec3(body[3]) - lifted), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace kvr
