/*
 * Checks the geometry behind mouse picking without a scene or a renderer. screen_ray() turns a
 * canvas position into a world ray, hit_sphere() measures the distance along a ray to one sphere,
 * and pick_nearest() compares signs, cars and pedestrians and reports the index of the nearest
 * hit. The first two return an empty optional when there is no usable answer, while a Pick holds
 * -1 for whatever was not chosen.
 */
#include "scene/pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/camera.h"

namespace kvr {
namespace {

// The camera at the origin looking along -Z, the 800x600 game canvas.
PickRay centre_ray() {
    const auto ray = screen_ray(projection(800, 600), glm::mat4(1.0f), 400, 300, 800, 600);
    EXPECT_TRUE(ray);
    return ray.value_or(PickRay{});
}

TEST(PickMath, ScreenRay) {
    const PickRay ray = centre_ray();
    // The ray starts 0.1 in front of the eye, not at the eye itself, so the distances in the
    // picking cases are measured from there.
    EXPECT_NEAR(ray.origin.z, -0.1f, 1e-4f);
    EXPECT_NEAR(ray.direction.z, -1.0f, 1e-5f);
    // The top-left corner looks up and to the left.
    const auto corner = screen_ray(projection(800, 600), glm::mat4(1.0f), 0, 0, 800, 600);
    ASSERT_TRUE(corner);
    EXPECT_LT(corner->direction.x, 0.0f);
    EXPECT_GT(corner->direction.y, 0.0f);
    // The slope at the top edge is the tangent of half the vertical field of view: tan(22.5
    // degrees) = 0.41421357.
    EXPECT_NEAR(corner->direction.y / -corner->direction.z, 0.41421357f, 1e-4f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    glm::mat4 bad(1.0f);
    bad[3][0] = nan;
    // Each row spoils one input: no width, no height, negative sizes, a pointer or view that is
    // not a number, and a zero view matrix that has no inverse. All must give an empty result
    // instead of a ray full of NaN.
    const struct {
        glm::mat4 view;
        float x, y;
        int width, height;
    } empty[] = {
        {glm::mat4(1.0f), 0, 0, 0, 600},
        {glm::mat4(1.0f), 0, 0, 800, 0},
        {glm::mat4(1.0f), 0, 0, -1, -1},
        {glm::mat4(1.0f), nan, 0, 800, 600},
        {bad, 400, 300, 800, 600},
        {glm::mat4(0.0f), 400, 300, 800, 600},
    };
    for (const auto& c : empty)
        EXPECT_FALSE(screen_ray(projection(c.width, c.height), c.view, c.x, c.y, c.width, c.height))
            << c.width << "x" << c.height;
}

TEST(PickMath, NearestHitWins) {
    const PickRay ray = centre_ray();
    using S = std::vector<PickSphere>;
    // A sphere is its index, centre and radius. The result is the stored index, not the place in
    // the list: car 3 is the sole entry of its list. In "sign before a car" the sign is hit at 5 -
    // 0.45 - 0.1 = 4.45 and the car at 8 - 1.4 - 0.1 = 6.5. On equal distances the earlier sign
    // wins, then signs go before cars and cars before pedestrians.
    const struct {
        const char* what;
        S signs, cars, people;
        int sign, car, pedestrian;
    } cases[] = {
        {"nothing", {}, {}, {}, -1, -1, -1},
        {"miss", {{0, {5, 0, -10}, 0.45f}}, {{0, {-5, 0, -10}, 1.4f}}, {}, -1, -1, -1},
        {"sign behind a car", {{0, {0, 0, -12}, 0.45f}}, {{3, {0, 0, -8}, 1.4f}}, {}, -1, 3, -1},
        {"sign before a car", {{2, {0, 0, -5}, 0.45f}}, {{3, {0, 0, -8}, 1.4f}}, {}, 2, -1, -1},
        {"pedestrian before both", {{0, {0, 0, -12}, 0.45f}}, {{1, {0, 0, -8}, 1.4f}}, {{4, {0, 0, -3}, 0.6f}},
         -1, -1, 4},
        {"nearer of two signs", {{0, {0, 0, -9}, 0.45f}, {1, {0, 0, -6}, 0.45f}}, {}, {}, 1, -1, -1},
        {"tie within signs", {{0, {0, 0, -6}, 0.45f}, {1, {0, 0, -6}, 0.45f}}, {}, {}, 0, -1, -1},
        {"tie sign and car", {{5, {0, 0, -6}, 1.0f}}, {{6, {0, 0, -6}, 1.0f}}, {}, 5, -1, -1},
        {"tie car and pedestrian", {}, {{6, {0, 0, -6}, 1.0f}}, {{7, {0, 0, -6}, 1.0f}}, -1, 6, -1},
        {"camera inside a pedestrian", {}, {{2, {0, 0, -10}, 1.4f}}, {{0, {0, 0, 0}, 0.6f}}, -1, 2, -1},
        {"behind the camera", {{0, {0, 0, 5}, 0.45f}}, {}, {}, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const Pick p = pick_nearest(ray, c.signs, c.cars, c.people);
        EXPECT_EQ(p.sign, c.sign) << c.what;
        EXPECT_EQ(p.car, c.car) << c.what;
        EXPECT_EQ(p.pedestrian, c.pedestrian) << c.what;
    }
}

TEST(PickMath, SphereDistance) {
    const PickRay ray{{0, 0, 0}, {0, 0, -1}};
    // The distance is to the near surface, 10 - 1 = 9, not to the centre.
    EXPECT_FLOAT_EQ(hit_sphere(ray, {0, 0, -10}, 1).value_or(-1), 9.0f);
    // The ray passes 2 from the centre, outside the radius of 1.
    EXPECT_FALSE(hit_sphere(ray, {0, 2, -10}, 1));
    EXPECT_FALSE(hit_sphere(ray, {0, 0, 0.5f}, 1));   // inside
    EXPECT_FALSE(hit_sphere(ray, {0, 0, -1}, 1));     // near side at the origin
    EXPECT_FALSE(hit_sphere(ray, {0, 0, -10}, std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace
}  // namespace kvr
