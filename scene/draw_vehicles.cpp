// The vehicle pass of the frame: bodies, wheels, lamps, roof lights, the
// school bus's stop sign and, in the cockpit view, the player's driver.
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/draw_parts.h"
#include "scene/scene.h"
#include "sim/traffic.h"

namespace kvr {
namespace {

constexpr int kCockpitMode = 3;
constexpr int kAmbulance = 12;
constexpr int kPolice = 13;
constexpr int kSchoolBus = 14;
constexpr int kNoWheels = 16;

// Motion keys: every vehicle slot owns 0x100 numbers from its base; its
// parts count up from the base, its lamps from base + 0x40.
constexpr std::uint64_t kVehicleKeys = 0x10000;
constexpr std::uint64_t kVehicleKeyStride = 0x100;
constexpr std::uint64_t kLampKeys = 0x40;

// Lamp models, in the order of CarModel::lights.
enum Lamp : std::size_t { kRedRight, kRedLeft, kYellowRight, kYellowLeft, kWhiteRight, kWhiteLeft };

constexpr double kDriverFrameSeconds = 0.025;
// The wheel models are uploaded at this scale.
constexpr float kWheelUploadScale = 0.01f;

struct RoofColors {
    glm::vec3 lit;
    glm::vec3 dim;
};
constexpr RoofColors kRoofRed{{1.0f, 0.1f, 0.1f}, {0.25f, 0.025f, 0.025f}};
constexpr RoofColors kRoofBlue{{0.1f, 0.3f, 1.0f}, {0.025f, 0.075f, 0.25f}};
constexpr glm::vec3 kStopSignLit{1.0f, 0.15f, 0.15f};

// The cockpit driver's animation for the steering s (-1..1), the tests
// strict and in this order.
const char* driver_animation(float s, bool talking) {
    if (talking)
        return "konus";
    struct Step {
        float above;
        const char* name;
    };
    static constexpr Step kRight[] = {{0.9f, "sag_15"}, {0.7f, "sag_12"}, {0.5f, "sag_09"}, {0.3f, "sag_06"},
                                      {0.1f, "sag_03"}};
    static constexpr Step kLeft[] = {{0.9f, "sola_15"}, {0.7f, "sola_12"}, {0.5f, "sola_09"}, {0.3f, "sola_06"},
                                     {0.1f, "sola_03"}};
    for (const Step& step : kRight)
        if (s > step.above)
            return step.name;
    for (const Step& step : kLeft)
        if (s < -step.above)
            return step.name;
    return "surus";
}

// Whether the nearest integer of x (halves away from zero) is odd.
bool odd_round(double x) {
    const double r = std::round(x);
    return std::isfinite(r) && std::fmod(std::fabs(r), 2.0) == 1.0;
}

}  // namespace

void Scene::draw_vehicles(Sim& sim, bool talking) {
    const bool blink3 = odd_round(3.0 * sim.total);
    const bool blink8 = odd_round(8.0 * sim.total);

    for (std::size_t i = 0; i < sim.cars.size(); ++i) {
        const Car& car = sim.cars[i];
        const std::uint64_t base = kVehicleKeys + (i + 1) * kVehicleKeyStride;
        if (!car.active || !car.body || car.kind < 1 || car.kind > static_cast<int>(cars.size()))
            continue;
        const CarModel& type = cars[static_cast<std::size_t>(car.kind - 1)];
        if (!type.loaded)
            continue;
        const OdeCar& body = *car.body;
        const glm::mat4 m = body.transform();
        std::uint64_t part = 0;

        if (car.player && camera_mode == kCockpitMode) {
            const auto anim = driver.find(driver_animation(body.steer_target, talking));
            if (anim != driver.end()) {
                DrawOpts o = scene_opts();
                o.frame = cycle_frame(time, kDriverFrameSeconds, anim->second.frames);
                o.key = base + part;
                submit(anim->second, glm::translate(m, {0.04f, -0.5f, -0.33f}), o);
            }
            continue;
        }

        DrawOpts paint = scene_opts();
        paint.color = car.color;
        paint.tint = true;
        paint.key = base + part++;
        submit(type.body, body_matrix(sim, car), paint);

        const GpuMesh* wheel =
            type.wheel >= 0 && type.wheel < static_cast<int>(wheels.size()) ? &wheels[static_cast<std::size_t>(type.wheel)]
                                                                              : nullptr;
        if (wheel && wheel->id != 0 && car.kind != kNoWheels) {
            const glm::mat4 to_car = glm::inverse(m);
            const float s = type.wheel_scale / kWheelUploadScale;
            for (int w = 0; w < 4; ++w) {
                // Only the wheel's centre is taken from its body; its turn
                // comes from the steering and rolling angles.
                const glm::vec3 p(to_car * body.wheel_transform(w)[3]);
                const glm::vec2 a = body.wheel_angles(w);
                glm::mat4 r = glm::rotate(glm::mat4(1.0f), a.x, glm::vec3(0, 1, 0));
                r = glm::rotate(r, a.y, glm::vec3(1, 0, 0));
                // The left wheels are the same model turned half a turn
                // about the forward axis.
                if (p.x > 0.0f)
                    r = glm::rotate(r, glm::pi<float>(), glm::vec3(0, 0, 1));
                DrawOpts o = scene_opts();
                o.key = base + part++;
                submit(*wheel, glm::translate(m, p) * r * glm::scale(glm::mat4(1.0f), glm::vec3(s)), o);
            }
        }

        // Lamp positions are in the body's own frame, below body_y.
        auto lamp_at = [&](Lamp k, glm::vec3 at) {
            if (!type.lights[k])
                return;
            DrawOpts o = scene_opts();
            o.unlit = true;
            o.casts_shadow = false;
            o.key = base + kLampKeys + k;
            submit(*type.lights[k], glm::translate(m, at), o);
        };
        if (car.brake_lamp) {
            lamp_at(kRedRight, type.kfar);
            lamp_at(kRedLeft, type.k1far);
        }
        if (blink3) {
            if (car.signal_right)
                lamp_at(kYellowRight, type.sfar);
            if (car.signal_left)
                lamp_at(kYellowLeft, type.s1far);
        }
        if (car.reverse_lamp && body.wheel_speed > 0.0f) {
            lamp_at(kWhiteRight, type.sfar);
            lamp_at(kWhiteLeft, type.s1far);
        }

        if (car.kind == kAmbulance || car.kind == kPolice) {
            const int n = car.kind == kAmbulance ? 2 : 3;
            const float middle = car.kind == kAmbulance ? 0.5f : 1.0f;
            const glm::vec3 hi = type.body.hi;
            for (int j = 0; j < n; ++j) {
                const RoofColors& c = car.kind == kAmbulance || j == 1 ? kRoofRed : kRoofBlue;
                // Neighbouring lights flash in turn.
                const bool lit = car.roof_lamp && blink8 == (j % 2 == 0);
                DrawOpts o = scene_opts();
                o.tint = o.force_tint = true;
                o.casts_shadow = false;
                o.color = lit ? c.lit : c.dim;
                o.unlit = lit;
                o.key = base + part++;
                const glm::vec3 at((static_cast<float>(j) - middle) * 0.35f, type.body_y + hi.y + 0.06f, 0.55f * hi.z);
                submit(box_white, glm::scale(glm::translate(m, at), {0.22f, 0.12f, 0.18f}), o);
            }
        }

        if (car.kind == kSchoolBus && bus_stop_sign.id != 0) {
            const glm::vec3 lo = type.body.lo;
            const glm::vec3 hi = type.body.hi;
            const glm::vec3 at(lo.x - 0.12f, type.body_y + (lo.y + hi.y) / 2.0f, 0.35f * hi.z);
            DrawOpts o = scene_opts();
            if (car.bus_stopping) {
                o.color = kStopSignLit;
                o.tint = o.unlit = o.force_tint = true;
            }
            o.key = base + part++;
            submit(bus_stop_sign,
                   glm::scale(glm::rotate(glm::translate(m, at), glm::half_pi<float>(), glm::vec3(0, 1, 0)),
                              glm::vec3(2.0f)),
                   o);
        }
    }
}

}  // namespace kvr
