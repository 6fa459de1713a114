// A ground box and a car type for the physics tests.
#pragma once

#include <functional>
#include <initializer_list>

#include "sim/vehicle.h"
#include "sim/world.h"

namespace kvr::test {

// A vehicle type: chassis size (length along Z, width, height), wheel
// radius, and the front and rear wheel offsets (x outside the side, y above
// the underside, z from the chassis front or rear); rear-wheel drive.
inline CarParams car_params(glm::vec3 size, float wheel_radius, glm::vec3 front, glm::vec3 rear) {
    CarParams p;
    p.length = size.x;
    p.width = size.y;
    p.height = size.z;
    p.wheel_radius = wheel_radius;
    p.front_x = front.x;
    p.front_y = front.y;
    p.front_z = front.z;
    p.rear_x = rear.x;
    p.rear_y = rear.y;
    p.rear_z = rear.z;
    p.front_drive = false;
    return p;
}

// The vehicle type every car falls back to when the game gives no numbers.
inline CarParams standard_car() { return car_params({2.8f, 0.95f, 0.7f}, 0.25f, {0.1f, -0.05f, -0.4f}, {0.1f, -0.05f, 0.5f}); }

// Height of the standard car's chassis centre when its wheels touch y = 0.
constexpr float kStandardRideHeight = 0.65f;

// A flat ground whose top is y = 0.
inline dGeomID add_ground(Physics& physics) {
    return physics.add_static_box({0, -0.5f, 0}, {400, 1, 400}, {0, 0, 1});
}

// Runs frames of 1/60 s as the simulation does: input, then the physics steps
// with every car's joints updated before each step.
inline void run_frames(Physics& physics, std::initializer_list<OdeCar*> cars, int frames,
                       const std::function<void()>& each_frame = {}) {
    for (int f = 0; f < frames; ++f) {
        if (each_frame) {
            each_frame();
        }
        physics.advance(1.0 / 60.0, [&] {
            for (OdeCar* car : cars) {
                car->update_joints();
            }
        });
    }
}

}  // namespace kvr::test
