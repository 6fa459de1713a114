// A ground box and a car type for the physics tests.
#pragma once

#include <functional>
#include <initializer_list>

#include "sim/vehicle.h"
#include "sim/world.h"

namespace kvr::test {

// The vehicle type every car falls back to when the game gives no numbers.
inline CarParams standard_car() {
    CarParams p;
    p.length = 2.8f;
    p.width = 0.95f;
    p.height = 0.7f;
    p.wheel_radius = 0.25f;
    p.front_x = 0.1f;
    p.front_y = -0.05f;
    p.front_z = -0.4f;
    p.rear_x = 0.1f;
    p.rear_y = -0.05f;
    p.rear_z = 0.5f;
    return p;
}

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
