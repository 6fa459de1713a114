// The scene's camera modes, body matrices and clock.
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/finite.h"
#include "scene/scene.h"
#include "sim/traffic.h"

namespace kvr {
namespace {

glm::vec3 car_point(const glm::mat4& m, float x, float y, float z) { return glm::vec3(m * glm::vec4(x, y, z, 1.0f)); }

}  // namespace

// Collects the pose of the player's car and leaves the view itself to aim_camera. With no valid
// player index or no physics body, the camera stays as it was.
void Scene::update_camera(Sim& sim, double /*dt*/) {
    if (sim.player < 0 || static_cast<std::size_t>(sim.player) >= sim.cars.size())
        return;
    const Car& car = sim.cars[static_cast<std::size_t>(sim.player)];
    if (!car.body)
        return;
    CameraCar pose;
    pose.transform = car.body->transform();
    pose.position = car.body->position();
    pose.forward = car.body->forward();
    pose.width = car.body->params.width;
    // The roadside camera stands at the node the car's link starts from; a
    // car without a link counts as at node 0.
    if (sim.map && !sim.map->nodes.empty()) {
        // A negative or too large index falls back to node 0: with 10 nodes, both -1 and 12 give
        // node 0.
        std::size_t i = car.from < 0 ? 0 : static_cast<std::size_t>(car.from);
        if (i >= sim.map->nodes.size())
            i = 0;
        const MapNode& n = sim.map->nodes[i];
        pose.node = {n.x, n.y, n.z};
    }
    aim_camera(pose);
}

void Scene::aim_camera(const CameraCar& car) {
    // One NaN here would spread through the eye into the view matrix, so the pose is refused
    // whole. The chase point is dropped as well, so that mode 1 does not go on from before the
    // gap.
    if (!is_finite(car.transform) || !is_finite(car.position) || !is_finite(car.forward) || !std::isfinite(car.width)) {
        chase_valid = false;
        return;
    }
    const glm::mat4& m = car.transform;
    const glm::vec3 p = car.position;
    glm::vec3 new_eye;
    glm::vec3 new_target = p;
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    switch (camera_mode) {
    case 1:
        // The chase point is kept between calls, which makes this the one mode whose eye depends
        // on earlier frames; the eye is 1 above that point.
        follow_chase(chase, chase_valid, p, car.forward);
        new_eye = chase + glm::vec3(0.0f, 1.0f, 0.0f);
        break;
    case 3:
        new_eye = car_point(m, 0.0f, 0.26f, -0.81f);
        new_target = car_point(m, 0.0f, 0.26f, 4.0f);
        break;
    case 4:
        // Half the width plus 1 puts the eye beside the body whatever the car's width: a width of
        // 1.6 gives x = 1.8.
        new_eye = car_point(m, 0.5f * car.width + 1.0f, -0.15f, -0.8f);
        new_target = car_point(m, 0.0f, 0.0f, 4.0f);
        break;
    case 5:
        new_eye = car_point(m, 0.0f, 1.0f, 5.0f);
        break;
    case 7:
        // The view is almost straight down, nearly parallel to the usual up vector, so +Z serves
        // as up and the screen keeps a steady orientation.
        new_eye = p + glm::vec3(0.0f, 75.0f, 0.01f);
        up = glm::vec3(0.0f, 0.0f, 1.0f);
        break;
    case 8:
        new_eye = car_point(m, 0.0f, 1.5f, 5.0f);
        break;
    case 10:
        // The height is fixed at 4; the node's own y is not used.
        new_eye = glm::vec3(car.node.x, 4.0f, car.node.z);
        break;
    default:
        new_eye = car_point(m, 0.0f, 1.0f, -5.0f);
        break;
    }
    // Outside mode 1 the chase point is not updated, so it is marked stale for the next time that
    // mode is chosen.
    if (camera_mode != 1)
        chase_valid = false;
    const auto v = look_at(new_eye, new_target, up);
    if (!v)
        return;
    // Eye, target and view are stored together, after look_at has succeeded, so they describe the
    // same picture.
    eye = new_eye;
    target = new_target;
    view = *v;
}

void Scene::cycle_camera(bool forward) { camera_mode = next_camera_mode(camera_mode, forward); }

glm::mat4 Scene::proj(int width, int height) const { return projection(width, height); }

// Kinds count from 1, so kind 14 reads cars[13], while 0 or 17 takes the default height. The car
// must have a body, as it is dereferenced without a test.
glm::mat4 Scene::body_matrix(const Sim& /*sim*/, const Car& car) const {
    // A kind outside the table gets the default body height.
    const float body_y = car.kind >= 1 && car.kind <= static_cast<int>(cars.size())
                             ? cars[static_cast<std::size_t>(car.kind - 1)].body_y
                             : CarModel{}.body_y;
    // Multiplied on the right, the shift runs along the car's own up axis and so leans with the
    // car.
    return glm::translate(car.body->transform(), glm::vec3(0.0f, body_y, 0.0f));
}

// Stands in a sphere for each candidate and lets pick_nearest choose along the ray. The ids are
// indices into the simulation's own lists and stay correct when entries are skipped. Without a ray
// the result is an empty Pick.
Scene::Pick Scene::pick(Sim& sim, float x, float y, int width, int height) const {
    const auto ray = screen_ray(proj(width, height), view, x, y, width, height);
    if (!ray)
        return {};
    std::vector<PickSphere> sign_spheres, car_spheres, people_spheres;
    if (sim.map) {
        for (std::size_t i = 0; i < sim.map->signs.size(); ++i)
            sign_spheres.push_back(
                {static_cast<int>(i), sim.map->signs[i].pos + glm::vec3(0.0f, 0.35f, 0.0f), 0.45f});
    }
    for (std::size_t i = 0; i < sim.cars.size(); ++i) {
        const Car& car = sim.cars[i];
        // The player's own car is left out, so it cannot be picked.
        if (car.active && !car.player && car.body)
            car_spheres.push_back({static_cast<int>(i), car.body->position(), 1.4f});
    }
    for (std::size_t i = 0; i < sim.pedestrians.size(); ++i) {
        const Pedestrian& p = sim.pedestrians[i];
        // Centred 0.9 above the feet with radius 0.6, the sphere covers heights from 0.3 to 1.5.
        if (p.active)
            people_spheres.push_back({static_cast<int>(i), p.pos + glm::vec3(0.0f, 0.9f, 0.0f), 0.6f});
    }
    return pick_nearest(*ray, sign_spheres, car_spheres, people_spheres);
}

void Scene::update(double dt) {
    time += dt;
    const float step = static_cast<float>(dt);
    for (Billboard& b : billboards) {
        if (b.pause > 0.0f) {
            b.pause -= step;
            continue;
        }
        // A full turn takes 6 s of scrolling, which the two stops of 3 s each stretch to about 12
        // s.
        const float next = b.phase + step / 6.0f;
        // Tells which half turn the phase is in: 1 below 0.5, 2 from there on. With phase 0.49 and
        // next 0.51 the values are 1 and 2, so the picture stops and the phase is set to exactly
        // 0.5. The following step starts from 2 and does not stop there again.
        const float half = std::floor(2.0f * b.phase + 1.0f);
        if (half != std::floor(2.0f * next + 1.0f)) {
            // A picture of the pair is fully in view: stand still for 3 s.
            b.pause = 3.0f;
            b.phase = half * 0.5f;
        } else {
            b.phase = next;
        }
        // Stopping at the end of the second half gives exactly 1.0, which wraps to 0 to keep the
        // phase below 1.
        if (b.phase >= 1.0f)
            b.phase -= 1.0f;
    }
}

}  // namespace kvr
