/*
 * Checks how the physics world turns frame time into fixed steps, adds and removes static geoms,
 * keeps track of car geoms and reports collisions. A frame's dt is capped at 0.04 and multiplied
 * by 7 before it joins the accumulator, and each 0.1 taken out of that is one step. The physics
 * tests build a fresh Physics, declared before its cars so that the cars are destroyed first.
 * Frames go through test::run_frames where car joints must stay up to date, and straight through
 * advance where steps are counted.
 */
#include "sim/world.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim/vehicle.h"
#include "tests/support/physics_fixture.h"

namespace kvr {
namespace {

using test::add_ground;
using test::standard_car;

// Counts through the callback that advance runs before each fixed step, so a frame too short for a
// step gives 0.
int count_steps(Physics& physics, double dt) {
    int steps = 0;
    physics.advance(dt, [&] { ++steps; });
    return steps;
}

TEST(PhysicsAdvance, RunsFixedStepsOnTheScaledClock) {
    struct Case {
        double start;
        double dt;
        int steps;
        double left;
    };
    const Case cases[] = {
        {0.0, 1.0 / 60.0, 1, 7.0 / 60.0 - 0.1},  // one step, a sixtieth carried over
        {0.0, 1.0, 2, 0.08},                     // a long frame counts as 0.04 s
        {0.0, 0.04, 2, 0.08},
        {0.0, 0.01, 0, 0.07},                    // below one step: all carried over
        {0.07, 0.01, 1, 0.04},                   // the carried time completes a step
        {0.095, 0.04, 3, 0.075},                 // the most one call can run
        {0.0, 0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " dt " << c.dt);
        Physics physics;
        physics.accumulator = c.start;
        EXPECT_EQ(count_steps(physics, c.dt), c.steps);
        EXPECT_NEAR(physics.accumulator, c.left, 1e-9);
    }
}

TEST(PhysicsAdvance, PausedLeavesTheAccumulatorAndTheWorldAlone) {
    Physics physics;
    OdeCar car(physics, standard_car(), {0, 5, 0}, {0, 0, 1});
    physics.advance(0.01, {});
    ASSERT_NEAR(physics.accumulator, 0.07, 1e-12);

    physics.paused = true;
    // Without the pause these ten frames would add 70/60 to the 0.07 and run 12 steps.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(count_steps(physics, 1.0 / 60.0), 0);
    }
    EXPECT_NEAR(physics.accumulator, 0.07, 1e-12);
    EXPECT_FLOAT_EQ(car.position().y, 5.0f);  // no gravity acted

    physics.paused = false;
    EXPECT_EQ(count_steps(physics, 0.01), 1);  // continues from 0.07
    EXPECT_NEAR(physics.accumulator, 0.04, 1e-12);
    EXPECT_LT(car.position().y, 5.0f);
}

// A dt of 0.04 makes two steps due, so the empty function is really met at a step.
TEST(PhysicsAdvance, EmptyBeforeStepIsAllowed) {
    Physics physics;
    add_ground(physics);
    physics.advance(0.04, {});
    EXPECT_NEAR(physics.accumulator, 0.08, 1e-9);
}

// Axis-aligned extents of a geom.
glm::vec3 aabb_size(dGeomID g) {
    // ODE fills the array as min x, max x, min y, max y, min z, max z.
    dReal a[6];
    dGeomGetAABB(g, a);
    return glm::vec3(a[1] - a[0], a[3] - a[2], a[5] - a[4]);
}

// The size is given as across, up and along the facing. The facings here level out to a world
// axis, so the bounding box has the box's own sides; at an oblique angle it would be larger. Sides
// of zero or less come out as 0.01.
TEST(PhysicsStaticBox, SizeAlongFacingAcrossAndUp) {
    struct Case {
        glm::vec3 size;
        glm::vec3 facing;
        glm::vec3 world_extent;
    };
    const Case cases[] = {
        {{1, 2, 10}, {0, 0, 1}, {1, 2, 10}},
        {{1, 2, 10}, {3, 0, 0}, {10, 2, 1}},      // z along the facing (+X)
        {{1, 2, 10}, {-1, 7, 0}, {10, 2, 1}},     // height of the facing ignored
        {{1, 2, 10}, {0, 0, 0}, {1, 2, 10}},      // no facing: +Z
        {{1, 2, 10}, {0, -1, 0}, {1, 2, 10}},     // straight down: +Z
        {{0, 0, 0}, {0, 0, 1}, {0.01f, 0.01f, 0.01f}},
        {{-4, 3, 0}, {0, 0, 1}, {0.01f, 3, 0.01f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size.x << "," << c.size.y << "," << c.size.z
                                        << " facing " << c.facing.x << "," << c.facing.y << ","
                                        << c.facing.z);
        Physics physics;
        dGeomID g = physics.add_static_box({5, 1, -2}, c.size, c.facing);
        // ODE treats a geom without a body as fixed, so contacts cannot push the box.
        EXPECT_EQ(dGeomGetBody(g), nullptr);
        const glm::vec3 e = aabb_size(g);
        EXPECT_NEAR(e.x, c.world_extent.x, 1e-4);
        EXPECT_NEAR(e.y, c.world_extent.y, 1e-4);
        EXPECT_NEAR(e.z, c.world_extent.z, 1e-4);
        const dReal* p = dGeomGetPosition(g);
        EXPECT_DOUBLE_EQ(p[0], 5);
        EXPECT_DOUBLE_EQ(p[1], 1);
        EXPECT_DOUBLE_EQ(p[2], -2);
        EXPECT_EQ(physics.statics, std::vector<dGeomID>{g});
    }
}

// glm indexes a matrix by column: 0 is the side, 1 is up, 2 is the forward without its height, at
// length 1. The side is up x forward: (0,1,0) x (1,0,0) = (0,0,-1).
TEST(FacingBasis, SideIsLeftOfTheLevelForward) {
    const glm::mat3 b = basis_from_forward({0, 5, 1});
    EXPECT_EQ(b[0], glm::vec3(1, 0, 0));
    EXPECT_EQ(b[1], glm::vec3(0, 1, 0));
    EXPECT_EQ(b[2], glm::vec3(0, 0, 1));
    const glm::mat3 east = basis_from_forward({2, 0, 0});
    EXPECT_EQ(east[0], glm::vec3(0, 0, -1));  // facing +X, the left is -Z
    EXPECT_EQ(east[2], glm::vec3(1, 0, 0));
}

TEST(PhysicsStaticBox, RemoveStaticDestroysOnlyItsOwnGeoms) {
    Physics physics;
    dGeomID ground = add_ground(physics);
    dGeomID barrier = physics.add_static_box({0, 1, 10}, {4, 2, 0.2f}, {0, 0, 1});
    OdeCar car(physics, standard_car(), {0, test::kStandardRideHeight, 0}, {0, 0, 1});
    const int geoms = dSpaceGetNumGeoms(physics.space);

    physics.remove_static(nullptr);
    physics.remove_static(car.geoms[0]);  // a car's chassis: not a static
    physics.remove_static(car.geoms[3]);  // a wheel
    EXPECT_EQ(dSpaceGetNumGeoms(physics.space), geoms);
    EXPECT_EQ(physics.car_geoms.size(), 5u);

    physics.remove_static(barrier);
    EXPECT_EQ(physics.statics, std::vector<dGeomID>{ground});
    EXPECT_EQ(dSpaceGetNumGeoms(physics.space), geoms - 1);
    // The handle dangles by now, so the call may only compare it with the registered statics, not
    // read the geom behind it.
    physics.remove_static(barrier);  // already gone: nothing is destroyed twice
    EXPECT_EQ(dSpaceGetNumGeoms(physics.space), geoms - 1);

    // The car still stands on the ground with all its geoms.
    test::run_frames(physics, {&car}, 30);
    EXPECT_NEAR(car.position().y, 0.61f, 0.03f);
}

TEST(PhysicsTriMesh, CarRestsOnAStaticMesh) {
    Physics physics;
    const std::vector<glm::vec3> vertices = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    // Counter-clockwise seen from above, so the faces point up.
    dGeomID g = physics.add_static_trimesh(vertices, {0, 2, 1, 0, 3, 2});
    EXPECT_EQ(physics.statics, std::vector<dGeomID>{g});
    ASSERT_EQ(physics.trimeshes.size(), 1u);
    EXPECT_EQ(physics.trimeshes[0]->vertices.size(), 12u);

    OdeCar car(physics, standard_car(), {0, 1.5f, 0}, {0, 0, 1});
    // About 140 steps, enough for the drop from 1.5 to settle at the height a box ground gives.
    test::run_frames(physics, {&car}, 120);
    EXPECT_NEAR(car.position().y, 0.61f, 0.03f);

    physics.remove_static(g);  // the mesh's arrays stay until the world ends
    EXPECT_TRUE(physics.statics.empty());
    test::run_frames(physics, {&car}, 30);
    EXPECT_LT(car.position().y, 0.0f);  // nothing holds the car any more
}

// Three vertices allow indices 0 to 2, so 3 is the first one too many. The last case has valid
// indices but four of them, so only the count is wrong.
TEST(PhysicsTriMesh, RejectsIndicesOutsideTheVertices) {
    struct Case {
        std::vector<int> indices;
        const char* message;
    };
    const Case cases[] = {
        {{0, 1, 3}, "trimesh: index 3 names no vertex (3 vertices)"},
        {{0, -1, 2}, "trimesh: index -1 names no vertex (3 vertices)"},
        {{0, 1, 2, 0}, "trimesh: 4 indices are not whole triangles"},
    };
    for (const Case& c : cases) {
        Physics physics;
        try {
            physics.add_static_trimesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, c.indices);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused mesh must leave no trace, neither its arrays nor a geom that could collide
        // later.
        EXPECT_TRUE(physics.statics.empty());
        EXPECT_TRUE(physics.trimeshes.empty());
        EXPECT_EQ(dSpaceGetNumGeoms(physics.space), 0);
    }
}

TEST(PhysicsCarGeoms, CarsRegisterAndUnregisterTheirGeoms) {
    Physics physics;
    // Held by pointer so that the car can be destroyed while the world is still there to be
    // inspected.
    auto car = std::make_unique<OdeCar>(physics, standard_car(), glm::vec3(0, 3, 0), glm::vec3(0, 0, 1));
    EXPECT_EQ(physics.car_geoms, car->geoms);
    for (dGeomID g : car->geoms) {
        EXPECT_TRUE(physics.is_car(g));
    }
    // The remaining geoms must keep their order, since whole vectors are compared. The car's
    // destruction then has to cope with two geoms that are already unmarked.
    physics.unmark_car_geoms({car->geoms[1], car->geoms[2]});
    EXPECT_EQ(physics.car_geoms,
              (std::vector<dGeomID>{car->geoms[0], car->geoms[3], car->geoms[4]}));
    EXPECT_FALSE(physics.is_car(car->geoms[1]));
    car.reset();
    EXPECT_TRUE(physics.car_geoms.empty());
    EXPECT_EQ(dSpaceGetNumGeoms(physics.space), 0);
}

// One call of on_collision with the number of its step, counted from 1 because the counter is
// raised before the step runs.
struct Report {
    int step;
    dBodyID a;
    dBodyID b;
    float speed;
};

TEST(PhysicsCollision, ACarAloneOnTheGroundReportsNothing) {
    Physics physics;
    add_ground(physics);
    physics.add_static_box({0, 0.5f, 0}, {1, 1, 1}, {0, 0, 1});  // touches the ground
    OdeCar car(physics, standard_car(), {5, test::kStandardRideHeight, 0}, {0, 0, 1});
    int reports = 0;
    physics.on_collision = [&](dBodyID, dBodyID, float) { ++reports; };
    test::run_frames(physics, {&car}, 60);
    EXPECT_EQ(reports, 0);  // wheels on the ground and on their own chassis
    EXPECT_NEAR(car.position().y, 0.61f, 0.03f);
}

TEST(PhysicsCollision, TwoCarsReportTheirRelativeSpeed) {
    // No ground: both cars fall alike, so only the approach speed separates them.
    Physics physics;
    OdeCar moving(physics, standard_car(), {0, 0, 0}, {0, 0, 1});
    OdeCar standing(physics, standard_car(), {0, 0, 4}, {0, 0, -1});
    // Each wheel is a body of its own. With only the chassis set moving, the joints would have to
    // drag four resting wheels along and the speed would drop below 4.
    for (dBodyID b : {moving.chassis, moving.wheels[0], moving.wheels[1], moving.wheels[2],
                      moving.wheels[3]}) {
        dBodySetLinearVel(b, 0, 0, 4);
    }
    int step = 0;
    std::vector<Report> reports;
    physics.on_collision = [&](dBodyID a, dBodyID b, float speed) {
        reports.push_back({step, a, b, speed});
    };
    // Stops after the first frame with a report, before the changed speeds after the impact can
    // add others. Each frame carries 1/60 over, so the first five frames run one step each.
    for (int frame = 0; frame < 30 && reports.empty(); ++frame) {
        physics.advance(1.0 / 60.0, [&] { ++step; });
    }
    // On an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(reports.empty());
    // Every report is of the first step with contact, one per pair of geoms.
    std::set<std::pair<dBodyID, dBodyID>> pairs;
    for (const Report& r : reports) {
        EXPECT_EQ(r.step, reports.front().step);
        const bool one_each = (moving.owns(r.a) && standing.owns(r.b)) ||
                              (moving.owns(r.b) && standing.owns(r.a));
        EXPECT_TRUE(one_each) << "a car collided with itself";
        EXPECT_NEAR(r.speed, 4.0f, 1e-3);
        // minmax puts the two ids in a fixed order, so (a, b) and (b, a) count as the same pair.
        EXPECT_TRUE(pairs.insert(std::minmax(r.a, r.b)).second) << "a pair was reported twice";
    }
}

TEST(PhysicsCollision, HeadOnCarsReportTheirClosingSpeed) {
    Physics physics;
    add_ground(physics);
    OdeCar a(physics, standard_car(), {0, test::kStandardRideHeight, 0}, {0, 0, 1});
    OdeCar b(physics, standard_car(), {0, test::kStandardRideHeight, 8}, {0, 0, -1});
    a.driving = b.driving = true;
    a.set_kmh(40);
    b.set_kmh(40);
    float fastest = 0;
    int reports = 0;
    physics.on_collision = [&](dBodyID, dBodyID, float speed) {
        ++reports;
        fastest = std::max(fastest, speed);
    };
    test::run_frames(physics, {&a, &b}, 120);
    EXPECT_GT(reports, 0);
    // Head-on at about 40 km/h shown each: 2 x 40 / 10.8 units per second.
    EXPECT_GT(fastest, 4.0f);
    EXPECT_LT(fastest, 9.0f);
    EXPECT_LT(a.position().z, b.position().z);  // they did not pass through each other
}

}  // namespace
}  // namespace kvr
