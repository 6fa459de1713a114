/*
 * Checks the camera maths as free functions, then through a scene. The first tests feed ordinary,
 * degenerate and non-finite values in and compare the results with fixed numbers or with GLM's own
 * look-at. The fixture tests set a mode, aim the scene's camera at a car and read eye, target and
 * view back; these persist between aims, so the order of calls matters where a last good view or a
 * follow point is kept. The final test steps a billboard through scene updates instead.
 */
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/finite.h"
#include "scene/scene.h"
#include "tests/render/recording_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A tolerance of 0 demands equal components, and a NaN in the result fails at any tolerance.
void expect_near(glm::vec3 got, glm::vec3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Height is dropped before normalising, so (0, 5, -2) faces (0, 0, -1). A direction with no usable
// horizontal part, such as (0, 1, -0.000001), or with a non-finite component falls back to +Z.
TEST(CameraMath, BasisFacesTheHorizontalDirection) {
    const struct {
        glm::vec3 direction;
        glm::vec3 facing;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}},
        {{3, 0, 0}, {1, 0, 0}},
        {{0, 5, -2}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 1, -0.000001f}, {0, 0, 1}},
        {{kNan, 0, 1}, {0, 0, 1}},
        {{kInf, 0, 0}, {0, 0, 1}},
    };
    const glm::vec3 p(1, 2, 3);
    for (const auto& c : cases) {
        const glm::mat4 m = basis(p, c.direction);
        const std::string what = "direction " + std::to_string(c.direction.x) + "," + std::to_string(c.direction.y) +
                                 "," + std::to_string(c.direction.z);
        ASSERT_TRUE(is_finite(m)) << what;
        expect_near(glm::vec3(m[2]), c.facing, 1e-5f, what);
        expect_near(glm::vec3(m[1]), {0, 1, 0}, 0, what);
        expect_near(glm::vec3(m[3]), p, 0, what);
        // +X is to the right of the facing seen from above, and unit length.
        expect_near(glm::vec3(m[0]), {c.facing.z, 0, -c.facing.x}, 1e-5f, what);
    }
}

TEST(CameraMath, ProjectionEntriesAndEmptyViewports) {
    const glm::mat4 p = projection(800, 600);
    EXPECT_FLOAT_EQ(p[1][1], 2.4142134f);
    EXPECT_FLOAT_EQ(p[0][0], 2.4142134f * 600.0f / 800.0f);
    EXPECT_FLOAT_EQ(p[2][2], -1.0000667f);
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -0.20000668f);
    EXPECT_EQ(p[3][3], 0.0f);
    // A height below 1 counts as 1, which keeps the aspect ratio from dividing by zero.
    EXPECT_EQ(projection(800, 0), projection(800, 1));
    EXPECT_EQ(projection(800, -5), projection(800, 1));
    for (const auto& [w, h] : {std::pair{0, 600}, {0, 0}, {-1, -1}})
        EXPECT_TRUE(is_finite(projection(w, h))) << w << "x" << h;
}

TEST(CameraMath, LookAtNeverGivesNan) {
    // An ordinary view agrees with the usual right-handed look-at.
    const glm::vec3 eye(1, 2, 3), target(4, 0, -2), up(0, 1, 0);
    const auto v = look_at(eye, target, up);
    ASSERT_TRUE(v);
    const glm::mat4 want = glm::lookAtRH(eye, target, up);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR((*v)[c][r], want[c][r], 1e-5f);

    // Straight down or up along the up vector: another up, a finite view,
    // and the target still in front of the eye.
    for (const auto& [e, t] : {std::pair{glm::vec3(2, 10, 3), glm::vec3(2, 0, 3)},
                                {glm::vec3(2, -10, 3), glm::vec3(2, 0, 3)},
                                {glm::vec3(0, 0, 5), glm::vec3(0, 0, 0)}}) {
        // Both up vectors are tried on each pair, so the vertical views meet a parallel Y and the
        // last view, along Z, meets a parallel Z.
        for (const glm::vec3& u : {glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
            const auto m = look_at(e, t, u);
            ASSERT_TRUE(m);
            EXPECT_TRUE(is_finite(*m));
            // The target must land on the view axis, so x and y vanish, and z is negative because
            // the view looks down -Z.
            const glm::vec4 seen = *m * glm::vec4(t, 1.0f);
            EXPECT_NEAR(seen.x, 0.0f, 1e-4f);
            EXPECT_NEAR(seen.y, 0.0f, 1e-4f);
            EXPECT_LT(seen.z, 0.0f);
        }
    }
    // No direction or a non-finite input: no view at all.
    EXPECT_FALSE(look_at(eye, eye, up));
    EXPECT_FALSE(look_at({kNan, 0, 0}, target, up));
    EXPECT_FALSE(look_at(eye, {0, kInf, 0}, up));
    EXPECT_FALSE(look_at(eye, target, {0, kNan, 0}));
    // Both points are finite and so is their difference of 2e38, but its square overflows a float,
    // so the length is not usable.
    EXPECT_FALSE(look_at({1e38f, 0, 0}, {-1e38f, 0, 0}, up));
}

// The cycle steps over 6 and 9: 5 leads to 7 and 8 to 10. A mode outside the cycle acts like mode
// 1, giving 2 forward and 10 back.
TEST(CameraMath, ModeCycle) {
    const struct {
        int mode;
        bool forward;
        int next;
    } cases[] = {
        {10, true, 1}, {1, false, 10}, {5, true, 7}, {8, true, 10}, {1, true, 2}, {7, false, 5},
        {-1, true, 2}, {11, false, 10}, {0, true, 2}, {6, false, 10}, {9, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_camera_mode(c.mode, c.forward), c.next) << c.mode << (c.forward ? " forward" : " back");
}

TEST(CameraMath, FollowPointTrailsAndResetsAfterALongJump) {
    glm::vec3 chase(0.0f);
    bool valid = false;
    // With the flag false the incoming point is ignored and placed 5 m behind the car, which faces
    // +Z here.
    follow_chase(chase, valid, {0, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(valid);
    expect_near(chase, {0, 0.4434f, -5}, 1e-3f, "first update");

    // A jump of 25 m is pulled back within 6 m.
    follow_chase(chase, valid, {0, 0, 20}, {0, 0, 1});
    const float d = glm::length(glm::vec3(0, 0, 20) - chase);
    EXPECT_GT(d, 5.0f);
    EXPECT_LE(d, 6.0f);

    // A jump far beyond the limit, or a broken point, starts again behind
    // the car.
    for (const glm::vec3& start : {chase, glm::vec3(kNan, 0, 0)}) {
        glm::vec3 c = start;
        // The flag stays true, so the restart has to come from the distance or the NaN itself; the
        // new point is 5000 - 5 = 4995 along x.
        bool v = true;
        follow_chase(c, v, {5000, 0, 0}, {1, 0, 0});
        ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
        EXPECT_NEAR(c.x, 4995.0f, 0.1f);
        EXPECT_NEAR(c.y, 0.4434f, 1e-3f);
    }
}

// The scene is built from the renderer, file system and node, so it must stay declared after them.
class SceneCamera : public ::testing::Test {
protected:
    GameFs fs{test::synthetic_game_dir()};
    VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene{renderer, fs, vdd};
};

// The car only has a translation, so it faces +Z and "behind" means a smaller z. Modes 0, -1 and
// 11 share one fallback view, 5 behind and 1 above. Mode 10 takes x and z from the node but puts
// the eye at height 4, although the node's y is 7.
TEST_F(SceneCamera, EyeAndTargetByMode) {
    CameraCar car;
    car.transform = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 20));
    car.position = {10, 0, 20};
    car.width = 1.0f;
    car.node = {3, 7, 4};
    const struct {
        int mode;
        glm::vec3 eye, target;
    } cases[] = {
        {0, {10, 1, 15}, {10, 0, 20}},      {-1, {10, 1, 15}, {10, 0, 20}},
        {11, {10, 1, 15}, {10, 0, 20}},     {3, {10, 0.26f, 19.19f}, {10, 0.26f, 24}},
        {4, {11.5f, -0.15f, 19.2f}, {10, 0, 24}}, {5, {10, 1, 25}, {10, 0, 20}},
        {7, {10, 75, 20.01f}, {10, 0, 20}}, {8, {10, 1.5f, 25}, {10, 0, 20}},
        {10, {3, 4, 4}, {10, 0, 20}},
    };
    for (const auto& c : cases) {
        scene.camera_mode = c.mode;
        scene.aim_camera(car);
        const std::string what = "mode " + std::to_string(c.mode);
        expect_near(scene.eye, c.eye, 1e-4f, what);
        expect_near(scene.target, c.target, 1e-4f, what);
        // This comparison is exact, unlike the two above. Mode 7 looks almost straight down, so it
        // needs +Z as up; Y would be nearly parallel to the line of sight.
        EXPECT_EQ(scene.view, *look_at(c.eye, c.target, c.mode == 7 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0)))
            << what;
        EXPECT_FALSE(scene.chase_valid) << what;
    }
    // The top-down view shows world +Z upwards in the picture.
    scene.camera_mode = 7;
    scene.aim_camera(car);
    EXPECT_GT((scene.view * glm::vec4(0, 0, 1, 0)).y, 0.99f);
}

TEST_F(SceneCamera, DegenerateViewsStayFinite) {
    CameraCar car;
    // The roadside eye straight above the car.
    car.position = {3, 0, 4};
    car.transform = glm::translate(glm::mat4(1.0f), car.position);
    car.node = {3, 0, 4};
    scene.camera_mode = 10;
    scene.aim_camera(car);
    EXPECT_TRUE(is_finite(scene.view));
    expect_near(scene.eye, {3, 4, 4}, 0, "roadside");

    // A non-finite pose keeps the last good view.
    const glm::mat4 good = scene.view;
    const glm::vec3 good_eye = scene.eye;
    for (int mode : {0, 1, 3, 10}) {
        scene.camera_mode = mode;
        CameraCar bad = car;
        bad.transform[3][0] = kNan;
        scene.aim_camera(bad);
        // Starting again from the good car leaves the position as the only broken input, so the
        // transform and the position are each shown to be checked alone.
        bad = car;
        bad.position.y = kInf;
        scene.aim_camera(bad);
        EXPECT_EQ(scene.view, good) << mode;
        EXPECT_EQ(scene.eye, good_eye) << mode;
    }
}

TEST_F(SceneCamera, FollowModeKeepsItsPointOnlyInMode1) {
    CameraCar car;
    scene.camera_mode = 1;
    scene.aim_camera(car);
    EXPECT_TRUE(scene.chase_valid);
    // The eye sits 1 above the follow point: 0.4434 + 1 = 1.4434.
    expect_near(scene.eye, {0, 1.4434f, -5}, 1e-3f, "follow");
    scene.cycle_camera(true);
    EXPECT_EQ(scene.camera_mode, 2);
    // Cycling changes the mode; it is checked after the next aim that the follow point has been
    // dropped, so a later return to mode 1 starts afresh.
    scene.aim_camera(car);
    EXPECT_FALSE(scene.chase_valid);
}

TEST_F(SceneCamera, BillboardScrollsAndPauses) {
    scene.billboards.resize(1);
    Scene::Billboard& b = scene.billboards[0];
    b.phase = 0.45f;
    // The phase moves 1/6 per second, so 0.45 would reach about 0.617; it stops at 0.5 instead and
    // a 3 second pause begins.
    scene.update(1.0);
    EXPECT_FLOAT_EQ(b.phase, 0.5f);
    EXPECT_FLOAT_EQ(b.pause, 3.0f);
    // The whole step goes into the pause, so the phase moves again only in the next update.
    scene.update(3.0);
    EXPECT_FLOAT_EQ(b.phase, 0.5f);
    EXPECT_LE(b.pause, 0.0f);
    scene.update(1.0);
    EXPECT_NEAR(b.phase, 0.5f + 1.0f / 6.0f, 1e-6f);
    // The second picture reached wraps to the start.
    b.phase = 0.95f;
    b.pause = 0.0f;
    // Here 0.95 + 1/6 passes 1, so the phase returns to 0 and the pause is set again.
    scene.update(1.0);
    EXPECT_FLOAT_EQ(b.phase, 0.0f);
    EXPECT_FLOAT_EQ(b.pause, 3.0f);
    // Scene time also runs through the pauses: 1 + 3 + 1 + 1 = 6.
    EXPECT_DOUBLE_EQ(scene.time, 6.0);
}

}  // namespace
}  // namespace kvr
