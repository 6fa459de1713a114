/*
 * Checks the ODE car at two levels: the body, wheels and joints of OdeCar, and apply_player_input,
 * which turns a DriveInput into the car's steer_target, wheel_speed and driving. Control flows
 * from input to those three fields, then through update_joints to the hinge motors, and the
 * physics step turns wheel spin into motion. Some tests set or read the fields directly without
 * stepping, while others run frames on a ground so that tyre contact moves the car. Negative
 * wheel_speed means forwards throughout, and wheels 0 and 1 are the front pair, with even indices
 * on the left.
 */
#include "sim/vehicle.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/physics_fixture.h"

namespace kvr {
namespace {

using test::standard_car;

// glm matrices are column-major, so m[3] is the fourth column, which holds the translation of a
// rigid transform.
glm::vec3 translation(const glm::mat4& m) {
    return glm::vec3(m[3]);
}

// Compares per component, so the tolerance bounds each axis rather than the distance. EXPECT lets
// the remaining axes report after one of them fails.
void expect_near(glm::vec3 got, glm::vec3 want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// The heading passed in has a vertical part, {0, 5, 1}, yet the expected forward is {0, 0, 1}:
// height is dropped and the rest normalised, so the car starts level.
TEST(OdeCarPlace, FacesTheLevelForwardWithLeftWheelsOnPlusX) {
    Physics physics;
    CarParams p = standard_car();
    p.width = 1.6f;
    p.front_x = 0.1f;
    OdeCar car(physics, p, {0, 10, 0}, {0, 5, 1});
    expect_near(car.position(), {0, 10, 0}, 1e-6f);
    expect_near(car.forward(), {0, 0, 1}, 1e-6f);
    // Front wheels at x = +-(0.8 + 0.1), 0.4 behind the chassis front (z 1.4).
    expect_near(translation(car.wheel_transform(0)), {0.9f, 9.6f, 1.0f}, 1e-5f);
    expect_near(translation(car.wheel_transform(1)), {-0.9f, 9.6f, 1.0f}, 1e-5f);
    expect_near(translation(car.wheel_transform(3)), {-0.9f, 9.6f, -0.9f}, 1e-5f);

    // Facing +X the car's left (+X side of the body) is world -Z.
    car.place({3, 1, 2}, {1, 0, 0});
    expect_near(car.forward(), {1, 0, 0}, 1e-6f);
    // The body offset of wheel 0 is (0.9, -0.4, 1.0). With the front now along +X and the left
    // along -Z, it lands at x = 3 + 1.0, y = 1 - 0.4 and z = 2 - 0.9.
    expect_near(translation(car.wheel_transform(0)), {3 + 1.0f, 0.6f, 2 - 0.9f}, 1e-5f);
    const glm::mat4 t = car.transform();
    // Columns 0 and 2 of the transform are the body's left and forward axes in world space.
    expect_near(glm::vec3(t[0]), {0, 0, -1}, 1e-6f);
    expect_near(glm::vec3(t[2]), {1, 0, 0}, 1e-6f);
    expect_near(translation(t), {3, 1, 2}, 1e-6f);
    const glm::quat q = car.rotation();  // a quarter turn about +Y
    // A quaternion and its negation describe the same rotation, so only magnitudes are compared.
    // For 90 degrees both are cos 45 = sin 45 = sqrt(0.5).
    EXPECT_NEAR(std::abs(q.w), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(std::abs(q.y), std::sqrt(0.5f), 1e-6f);
}

TEST(OdeCarPlace, StopsTheCarAndKeepsTheDriveState) {
    Physics physics;
    test::add_ground(physics);
    OdeCar car(physics, standard_car(), {0, test::kStandardRideHeight, 0}, {0, 0, 1});
    car.driving = true;
    car.set_kmh(50);
    car.steer_target = 0.4f;
    test::run_frames(physics, {&car}, 60);
    // The car must really be moving here, otherwise the zero checks after place() would pass
    // without proving anything.
    ASSERT_GT(car.kmh(), 20.0f);

    car.place({10, test::kStandardRideHeight, 10}, {-1, 0, 0});
    EXPECT_EQ(car.kmh(), 0.0f);
    EXPECT_EQ(car.velocity(), glm::vec3(0));
    EXPECT_EQ(car.steer_target, 0.0f);
    EXPECT_EQ(car.wheel_speed, 0.0f);
    EXPECT_TRUE(car.driving);
    // The wheels are separate ODE bodies with their own spin, so stopping the chassis alone would
    // not be enough. The squared length is zero only if every component is.
    for (dBodyID b : {car.chassis, car.wheels[0], car.wheels[3]}) {
        const dReal* w = dBodyGetAngularVel(b);
        EXPECT_EQ(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 0.0);
    }
}

TEST(OdeCarSpeed, KmhAndSetKmh) {
    Physics physics;
    CarParams p = standard_car();
    p.wheel_radius = 0.3f;
    OdeCar car(physics, p, {0, 5, 0}, {0, 0, 1});
    car.set_kmh(36);
    // One world unit per second reads as 10.8 km/h, so 36 km/h is 3.333 units/s. Divided by the
    // radius 0.3 this gives 11.111 rad/s, negative for forwards.
    EXPECT_NEAR(car.wheel_speed, -11.111f, 1e-3f);
    // Setting a speed does not switch the motor on; a caller that wants the car to move sets
    // driving as well.
    EXPECT_FALSE(car.driving);
    dBodySetLinearVel(car.chassis, 0, 0, 1);
    EXPECT_NEAR(car.kmh(), 10.8f, 1e-5f);
    // This vector has length 1 and points partly backwards: kmh() is an unsigned magnitude that
    // includes sideways motion.
    dBodySetLinearVel(car.chassis, 0.6, 0, -0.8);
    EXPECT_NEAR(car.kmh(), 10.8f, 1e-5f);
}

TEST(OdeCarSpeed, DrivingAtASetSpeedShowsThatSpeed) {
    for (float kmh : {20.0f, 36.0f, 60.0f}) {
        SCOPED_TRACE(kmh);
        Physics physics;
        test::add_ground(physics);
        OdeCar car(physics, standard_car(), {0, test::kStandardRideHeight, 0}, {0, 0, 1});
        car.driving = true;
        car.set_kmh(kmh);
        test::run_frames(physics, {&car}, 120);
        // The motor reaches the speed through tyre contact, so the result is allowed to differ by
        // 3 percent, for example 0.6 km/h at 20.
        EXPECT_NEAR(car.kmh(), kmh, kmh * 0.03f);
        EXPECT_GT(car.velocity().z, 0.0f);  // negative wheel speed rolls forwards
    }
}

// With front_drive unset all four wheels are driven, not just the rear pair. Undriven wheels get a
// zero force limit, so they roll freely.
TEST(OdeCarJoints, DriveAndHoldForcesReachTheDrivenWheels) {
    for (bool front_drive : {false, true}) {
        SCOPED_TRACE(front_drive);
        Physics physics;
        CarParams p = standard_car();
        p.front_drive = front_drive;
        OdeCar car(physics, p, {0, 2, 0}, {0, 0, 1});
        car.driving = true;
        car.wheel_speed = -7;
        // The joint parameters follow the car's fields only when update_joints runs, so it is
        // called again after driving changes below.
        car.update_joints();
        for (int i = 0; i < 4; ++i) {
            const bool driven = i < 2 || !front_drive;
            EXPECT_EQ(dJointGetHinge2Param(car.joints[i], dParamVel2), driven ? -7 : 0) << i;
            EXPECT_EQ(dJointGetHinge2Param(car.joints[i], dParamFMax2), driven ? 50 : 0) << i;
        }
        car.driving = false;
        car.update_joints();
        EXPECT_EQ(dJointGetHinge2Param(car.joints[0], dParamVel2), 0);
        // When not driving, the motor aims at speed 0 with a limit of 10 instead of 50, which acts
        // as a weak hold on the driven wheels.
        EXPECT_EQ(dJointGetHinge2Param(car.joints[0], dParamFMax2), 10);
        EXPECT_EQ(dJointGetHinge2Param(car.joints[2], dParamFMax2), front_drive ? 0 : 10);
        // Rear wheels never steer; front wheels steer within +-2 while updated.
        EXPECT_EQ(dJointGetHinge2Param(car.joints[3], dParamHiStop), 0);
        EXPECT_EQ(dJointGetHinge2Param(car.joints[1], dParamHiStop), 2);
    }
}

// There is no ground, so an enabled car falls freely. Car b is the control: it shows that the
// world was stepped while a was parked.
TEST(OdeCarBodies, EnableOwnsAndRemoval) {
    Physics physics;
    OdeCar a(physics, standard_car(), {0, 3, 0}, {0, 0, 1});
    OdeCar b(physics, standard_car(), {9, 3, 0}, {0, 0, 1});
    EXPECT_TRUE(a.owns(a.chassis));
    EXPECT_TRUE(a.owns(a.wheels[3]));
    EXPECT_FALSE(a.owns(b.wheels[3]));
    EXPECT_FALSE(a.owns(nullptr));

    a.set_enabled(false);
    test::run_frames(physics, {&a, &b}, 30);
    EXPECT_FLOAT_EQ(a.position().y, 3.0f);  // parked: gravity does not act
    EXPECT_LT(b.position().y, 3.0f);
    a.set_enabled(true);
    test::run_frames(physics, {&a, &b}, 30);
    EXPECT_LT(a.position().y, 3.0f);
}

// The order of the flags matters to the table below: digital(1, 0, 0, 1, 0, 0) is forward with
// steer plus. The analog flag and the axes keep their defaults.
DriveInput digital(bool forward, bool back, bool minus, bool plus, bool brake, bool stop) {
    DriveInput in;
    in.forward = forward;
    in.back = back;
    in.steer_minus = minus;
    in.steer_plus = plus;
    in.brake = brake;
    in.stop = stop;
    return in;
}

// Negative throttle is forwards, matching the sign of wheel_speed. Steering is expected to grow
// with the square of the axis up to 1/3 at 100: 50 gives 0.5 * 0.5 / 3 = 25/300, and 250 is held
// at 1/3.
DriveInput analog(float steer, float throttle, bool brake = false, bool stop = false) {
    DriveInput in;
    in.analog = true;
    in.steer_axis = steer;
    in.throttle_axis = throttle;
    in.brake = brake;
    in.stop = stop;
    return in;
}

// A car on a flat ground driven by the player's input, 1/60 s per frame.
class PlayerDriving : public testing::Test {
protected:
    // Must stay declared before ground and car, because both initialisers use it and members are
    // destroyed in reverse order.
    Physics physics;
    dGeomID ground = test::add_ground(physics);
    OdeCar car{physics, standard_car(), {0, test::kStandardRideHeight, 0}, {0, 0, 1}};

    // Calls continue from the state the previous one left, so a test builds a manoeuvre from
    // successive calls.
    void drive(const DriveInput& in, int frames) {
        test::run_frames(physics, {&car}, frames,
                         [&] { apply_player_input(car, in, 1.0 / 60.0, false); });
    }
};

TEST_F(PlayerDriving, ForwardKeyDrivesAlongTheCarsForward) {
    // Idle frames let the car settle on its wheels before the throttle opens.
    drive({}, 30);
    drive(digital(1, 0, 0, 0, 0, 0), 180);
    EXPECT_GT(car.position().z, 5.0f);
    EXPECT_NEAR(car.position().x, 0.0f, 0.1f);
    EXPECT_GT(car.kmh(), 20.0f);
    // The forward key adds 3 per second, so 180 frames bring wheel_speed to about -9.
    EXPECT_LT(car.wheel_speed, -8.0f);
    EXPECT_TRUE(car.driving);
}

TEST_F(PlayerDriving, SteerPlusTurnsToTheCarsRight) {
    // The car needs speed first, since turned wheels change the heading only while it rolls.
    drive(digital(1, 0, 0, 0, 0, 0), 120);
    drive(digital(1, 0, 0, 1, 0, 0), 40);
    // The car's right is its -X side: the heading swings from +Z towards -X.
    EXPECT_LT(car.forward().x, -0.1f);
    EXPECT_LT(car.position().x, -0.1f);
    EXPECT_LT(car.wheel_angles(0).x, 0.0f);  // the drawing turns the wheel to the right
}

TEST_F(PlayerDriving, BrakeStopsAndBackReverses) {
    drive(digital(1, 0, 0, 0, 0, 0), 180);
    const float z = car.position().z;
    // Braking takes off 15 per second, so about -9 is gone in 0.6 s; the rest of the 1.5 s lets
    // the chassis come to rest.
    drive(digital(0, 0, 0, 0, 1, 0), 90);
    EXPECT_EQ(car.wheel_speed, 0.0f);
    EXPECT_LT(car.kmh(), 0.5f);
    const float stopped = car.position().z;
    EXPECT_GT(stopped, z);
    drive(digital(0, 1, 0, 0, 0, 0), 120);
    EXPECT_GT(car.wheel_speed, 0.0f);
    EXPECT_LT(car.position().z, stopped - 2.0f);
    EXPECT_LT(car.velocity().z, 0.0f);
}

TEST_F(PlayerDriving, ReleasedKeysRollOutAndHoldTheCar) {
    drive(digital(1, 0, 0, 0, 0, 0), 60);
    // Ten seconds are ample: the wheel speed of about -3 fades at 0.7 per second while the car
    // rolls.
    drive({}, 600);
    EXPECT_EQ(car.wheel_speed, 0.0f);
    // Still driving at wheel speed 0, so the motor holds the car with the full driving force
    // limit.
    EXPECT_TRUE(car.driving);
    EXPECT_LT(car.kmh(), 0.5f);
}

// apply_player_input on a car at rest, one call per case.
struct InputCase {
    const char* name;
    float steer;
    float speed;
    bool driving;
    DriveInput in;
    double dt;
    bool paused;
    float want_steer;
    float want_speed;
    bool want_driving;
};

// With dt 0.1, a key adds 0.3 to the speed in its own direction but 1.5 against the current roll,
// as braking does: 4 becomes 2.5 under forward. Braking halts at zero instead of overshooting:
// -0.2 with a step of 15/60 = 0.25 gives 0. Steering moves 0.08 away from centre and 0.24 towards
// it. Limits apply before the change, so -36 becomes -35 and then -35.3. Pausing ignores the
// driving keys, but stop still works.
const InputCase kInputCases[] = {
    // name, steer, speed, driving, input, dt, paused -> steer, speed, driving
    {"paused clamps only", 1.5f, -36, true, digital(1, 0, 0, 1, 0, 0), 0.1, true, 1, -35, true},
    {"paused stop", -1.5f, 5, true, digital(0, 0, 0, 0, 0, 1), 0.1, true, -1, 0, false},
    {"clamp then accelerate", 0, -36, true, digital(1, 0, 0, 0, 0, 0), 0.1, false, 0, -35.3f, true},
    {"clamp backwards", 0, 12, true, digital(0, 0, 0, 0, 0, 0), 0.1, false, 0, 0, true},
    {"steer plus from left", -0.5f, 0, false, digital(0, 0, 0, 1, 0, 0), 0.1, false, -0.26f, 0, false},
    {"steer plus from right", 0.1f, 0, false, digital(0, 0, 0, 1, 0, 0), 0.1, false, 0.18f, 0, false},
    {"steer minus from right", 0.5f, 0, false, digital(0, 0, 1, 0, 0, 0), 0.1, false, 0.26f, 0, false},
    {"steer minus from left", -0.1f, 0, false, digital(0, 0, 1, 0, 0, 0), 0.1, false, -0.18f, 0, false},
    {"both steer keys: plus wins", 0.1f, 0, false, digital(0, 0, 1, 1, 0, 0), 0.1, false, 0.18f, 0, false},
    {"no steer key centres", 0.6f, 0, false, digital(0, 0, 0, 0, 0, 0), 0.1, false, 0.3f, 0, false},
    {"stop releases", 0.6f, -20, true, digital(1, 0, 0, 0, 0, 1), 0.1, false, 0.3f, 0, false},
    {"forward", 0, -2, false, digital(1, 0, 0, 0, 0, 0), 0.1, false, 0, -2.3f, true},
    {"forward while rolling back", 0, 4, false, digital(1, 0, 0, 0, 0, 0), 0.1, false, 0, 2.5f, true},
    {"back", 0, 1, false, digital(0, 1, 0, 0, 0, 0), 0.1, false, 0, 1.3f, true},
    {"back while rolling forward", 0, -4, false, digital(0, 1, 0, 0, 0, 0), 0.1, false, 0, -2.5f, true},
    {"back beats forward", 0, 0, false, digital(1, 1, 0, 0, 0, 0), 0.1, false, 0, 0.3f, true},
    {"brake", 0, -4, false, digital(0, 0, 0, 0, 1, 0), 0.1, false, 0, -2.5f, true},
    {"brake with back", 0, 4, false, digital(0, 1, 0, 0, 1, 0), 0.1, false, 0, 2.5f, true},
    {"brake a crawl", 0, 0.09f, false, digital(0, 0, 0, 0, 1, 0), 0.1, false, 0, 0, true},
    {"brake stops at zero", 0, -0.2f, true, digital(0, 0, 0, 0, 1, 0), 1.0 / 60, false, 0, 0, true},
    {"brake backwards stops at zero", 0, 1, true, digital(0, 0, 0, 0, 1, 0), 0.1, false, 0, 0, true},
    {"no key at rest stops the wheels", 0, -9, true, digital(0, 0, 0, 0, 0, 0), 0.1, false, 0, 0, true},
    {"analog steer", 0, 0, false, analog(50, 0), 0.1, false, 25.0f / 300, 0, true},
    {"analog steer left", 0, 0, false, analog(-100, 0), 0.1, false, -1.0f / 3, 0, true},
    {"analog steer clamped", 0, 0, false, analog(250, 0), 0.1, false, 1.0f / 3, 0, true},
    {"analog small throttle", 0, 0, false, analog(0, -5), 0.1, false, 0, -0.01f, true},
    {"analog full forward", 0, -3, false, analog(0, -100), 0.1, false, 0, -3.1f, true},
    {"analog idle decays", 0, -10, false, analog(0, 9.9f), 0.1, false, 0, -9.93f, true},
    {"analog opposing", 0, -10, false, analog(0, 50), 0.1, false, 0, -9.8f, true},
    {"analog brake", 0, -10, false, analog(0, -100, true), 0.1, false, 0, -8.6f, true},
    {"analog stop", 0.5f, -10, true, analog(-30, -100, false, true), 0.1, false, -0.03f, 0, false},
};

// One car serves all rows because the three fields are overwritten each time. Physics is never
// stepped, so the car stays at rest, which is why idle digital rows expect the wheel speed to drop
// straight to 0.
TEST(ApplyPlayerInput, Cases) {
    Physics physics;
    OdeCar car(physics, standard_car(), {0, 5, 0}, {0, 0, 1});
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.name);
        car.steer_target = c.steer;
        car.wheel_speed = c.speed;
        car.driving = c.driving;
        apply_player_input(car, c.in, c.dt, c.paused);
        EXPECT_NEAR(car.steer_target, c.want_steer, 1e-5f);
        EXPECT_NEAR(car.wheel_speed, c.want_speed, 1e-5f);
        EXPECT_EQ(car.driving, c.want_driving);
    }
}

TEST(ApplyPlayerInput, NoKeyDecaysWhileTheCarRolls) {
    Physics physics;
    OdeCar car(physics, standard_car(), {0, 5, 0}, {0, 0, 1});
    car.wheel_speed = -10;
    car.driving = true;
    dBodySetLinearVel(car.chassis, 0, 0, 1);  // 10.8 km/h shown
    apply_player_input(car, {}, 0.1, false);
    EXPECT_NEAR(car.wheel_speed, -9.93f, 1e-5f);
    EXPECT_TRUE(car.driving);
}

TEST(ApplyPlayerInput, FullForwardSpeedTakesAboutTwelveSeconds) {
    Physics physics;
    OdeCar car(physics, standard_car(), {0, 5, 0}, {0, 0, 1});
    const DriveInput in = digital(1, 0, 0, 0, 0, 0);
    int frames = 0;
    // The frame cap ends the loop if the speed never reaches -35; the time check then fails
    // instead of the test hanging.
    while (car.wheel_speed > -35 && frames < 10000) {
        apply_player_input(car, in, 1.0 / 60.0, false);
        ++frames;
    }
    // At 3 per second, 35 takes 11.67 s, or about 700 frames.
    EXPECT_NEAR(frames / 60.0, 11.7, 0.1);
    apply_player_input(car, in, 1.0 / 60.0, false);
    EXPECT_NEAR(car.wheel_speed, -35.05f, 1e-4f);  // clamped first, then changed
}

}  // namespace
}  // namespace kvr
