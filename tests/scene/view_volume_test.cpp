// The view-volume test of the scene's drawing: boxes in front of, beside,
// behind and around a camera, placed by translated, rotated, scaled and
// mirrored matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/camera.h"
#include "scene/view_volume.h"

namespace kvr {
namespace {

// The scene's projection at 320x240 from the origin looking down -Z: at a
// distance d the view reaches 0.414 d up and down and 0.552 d sideways.
glm::mat4 view_proj() { return projection(320, 240) * *look_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0}); }

glm::mat4 at(glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); }

TEST(ViewVolume, BoxesAroundTheCamera) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const glm::vec3 lo(-0.5f), hi(0.5f);
    struct Case {
        const char* what;
        glm::vec3 lo, hi;
        glm::mat4 model;
        bool outside;
    };
    const Case cases[] = {
        {"ahead", lo, hi, at({0, 0, -10}), false},
        {"behind", lo, hi, at({0, 0, 10}), true},
        {"around the eye", lo, hi, glm::mat4(1.0f), false},
        {"across the near plane", lo, hi, at({0, 0, -0.2f}), false},
        {"wholly before the near plane", glm::vec3(-0.01f), glm::vec3(0.01f), at({0, 0, -0.05f}), true},
        {"beyond the far plane", lo, hi, at({0, 0, -4000}), true},
        {"across the far plane", lo, hi, at({0, 0, -3000}), false},
        {"left of the view", lo, hi, at({-50, 0, -10}), true},
        {"across the left edge", lo, hi, at({-5.6f, 0, -10}), false},
        {"right of the view", lo, hi, at({50, 0, -10}), true},
        {"above the view", lo, hi, at({0, 20, -10}), true},
        {"below the view", lo, hi, at({0, -20, -10}), true},
        {"a point ahead", glm::vec3(0.0f), glm::vec3(0.0f), at({1, 1, -5}), false},
        {"a point behind", glm::vec3(0.0f), glm::vec3(0.0f), at({1, 1, 5}), true},
        // A long box reaching from behind the eye far to the front.
        {"long, from behind into view", {-0.5f, -0.5f, -100}, {0.5f, 0.5f, 0}, at({0, 0, 50}), false},
        // Rotations: a 30 m box along +Z behind the eye, turned half a turn
        // about Y so that it points into the view, or a quarter turn so that
        // it points sideways.
        {"long, behind", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 30}, at({0, 0, 5}), true},
        {"long, turned into view", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 30},
         glm::rotate(at({0, 0, 5}), glm::pi<float>(), {0, 1, 0}), false},
        {"long, turned aside behind", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 30},
         glm::rotate(at({0, 0, 5}), glm::half_pi<float>(), {0, 1, 0}), true},
        // Scaling: a 2 cm box 10 m to the left is out of view, scaled 1000
        // times it reaches across the middle.
        {"small, left", glm::vec3(-0.01f), glm::vec3(0.01f), at({-10, 0, -10}), true},
        {"scaled across the view", glm::vec3(-0.01f), glm::vec3(0.01f),
         glm::scale(at({-10, 0, -10}), glm::vec3(1000, 1, 1)), false},
        // Mirroring: the box 0..1 along x stretched ten times and mirrored
        // lies at -17..-7 (out of view), or at -6..4 (in view).
        {"mirrored out of view", {0, -0.5f, -0.5f}, {1, 0.5f, 0.5f}, glm::scale(at({-7, 0, -10}), {-10, 1, 1}), true},
        {"mirrored into view", {0, -0.5f, -0.5f}, {1, 0.5f, 0.5f}, glm::scale(at({4, 0, -10}), {-10, 1, 1}), false},
        {"mirrored along z, behind", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 30}, glm::scale(at({0, 0, 5}), {1, 1, -1}),
         false},
        // What cannot be judged is drawn.
        {"bounds not a number", glm::vec3(kNaN), glm::vec3(kNaN), at({0, 0, 10}), false},
        {"infinite bounds", glm::vec3(-kInf), glm::vec3(kInf), at({0, 0, 10}), false},
        {"matrix not a number", lo, hi, at({kNaN, 0, 10}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outside_view(view_proj(), c.lo, c.hi, c.model), c.outside) << c.what;
}

TEST(ViewVolume, TheDownwardAndSidewaysCamerasOfTheGame) {
    // The top-down camera: 75 m above, world +Z up on the picture.
    const glm::mat4 top = projection(800, 600) * *look_at({0, 75, 0.01f}, {0, 0, 0}, {0, 0, 1});
    const glm::vec3 lo(-1.0f), hi(1.0f);
    EXPECT_FALSE(outside_view(top, lo, hi, at({0, 0, 0})));
    EXPECT_FALSE(outside_view(top, lo, hi, at({35, 0, 0})));
    EXPECT_TRUE(outside_view(top, lo, hi, at({60, 0, 0})));
    EXPECT_TRUE(outside_view(top, lo, hi, at({0, 0, 45})));
    EXPECT_TRUE(outside_view(top, lo, hi, at({0, 80, 0})));  // above the camera
    // A camera looking along +X: what lies along -X is behind it.
    const glm::mat4 side = projection(800, 600) * *look_at({0, 1, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_FALSE(outside_view(side, lo, hi, at({20, 1, 0})));
    EXPECT_TRUE(outside_view(side, lo, hi, at({-20, 1, 0})));
}

}  // namespace
}  // namespace kvr
