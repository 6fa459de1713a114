// kvr::OdeCar, the physical car: a box chassis on four sphere wheels, each
// held by a hinge-2 joint that steers, springs and drives it; its size
// (kvr::CarParams); and the player's driving input (kvr::DriveInput,
// kvr::apply_player_input) that sets its steering target and wheel speed.
#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <ode/ode.h>

#include "sim/world.h"

namespace kvr {

// Shown km/h per unit per world second: the game shows a speed as
// 3.6 x 3 times the body's speed (OdeCar::kmh).
inline constexpr double kShownKmhPerUnit = 3.6 * 3.0;

// Size and wheel placement of one vehicle type.
struct CarParams {
    float length = 0;  // chassis extent along Z
    float width = 0;   // along X
    float height = 0;  // along Y
    float wheel_radius = 0;
    float front_x = 0;  // front wheels outside the chassis side
    float front_y = 0;  // front wheel centres above the chassis underside
    float front_z = 0;  // front wheel centres from the chassis front
    float rear_x = 0;
    float rear_y = 0;
    float rear_z = 0;  // rear wheel centres from the chassis rear
    bool front_drive = false;  // only the front wheels are driven
};

// The player's driving input of one frame.
struct DriveInput {
    bool forward = false;
    bool back = false;
    bool steer_minus = false;  // left
    bool steer_plus = false;   // right
    bool brake = false;
    bool stop = false;    // release the drive
    bool analog = false;  // use the axes instead of the keys
    float steer_axis = 0;     // -100 left .. 100 right
    float throttle_axis = 0;  // -100 forwards .. 100 backwards
};

class OdeCar {
public:
    float steer_target = 0;  // radians; positive steers right
    float wheel_speed = 0;   // radians per world second; negative drives forward
    bool driving = false;    // the drive motor is engaged
    Physics* physics = nullptr;
    CarParams params;
    dBodyID chassis = nullptr;
    std::array<dBodyID, 4> wheels{};  // front left, front right, rear left, rear right
    std::array<dJointID, 4> joints{};
    std::vector<dGeomID> geoms;  // chassis box, then the wheel spheres
    float wheel_offsets[4][3] = {};  // wheel centres in chassis coordinates

    OdeCar(Physics& physics, const CarParams& params, glm::vec3 pos, glm::vec3 forward);
    ~OdeCar();
    // Owns ODE handles and is registered with its world: it never moves.
    OdeCar(const OdeCar&) = delete;
    OdeCar& operator=(const OdeCar&) = delete;
    OdeCar(OdeCar&&) = delete;
    OdeCar& operator=(OdeCar&&) = delete;

    // Puts the car at rest at pos facing the level part of forward; zeroes the
    // steering target and wheel speed and keeps `driving`.
    void place(glm::vec3 pos, glm::vec3 forward);
    // Turns steer_target, wheel_speed and driving into motor settings; called
    // before every physics step.
    void update_joints();

    float kmh() const;  // the speed the game shows
    void set_kmh(float kmh);  // the wheel speed that rolls the car at kmh

    glm::vec3 position() const;
    glm::vec3 velocity() const;
    glm::quat rotation() const;
    glm::vec3 forward() const;
    glm::mat4 transform() const;
    glm::mat4 wheel_transform(int i) const;
    // (steering angle, rolling angle) of wheel i.
    glm::vec2 wheel_angles(int i) const;
    void set_enabled(bool on);
    bool owns(dBodyID b) const;
};

// Turns the player's input of one frame (dt seconds) into the car's steering
// target, wheel speed and drive state.
void apply_player_input(OdeCar& car, const DriveInput& in, double dt, bool paused);

}  // namespace kvr
