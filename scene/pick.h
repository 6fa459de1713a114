// Picking: a ray from the camera through a point of the screen, tested
// against one sphere per sign, vehicle and pedestrian; the nearest hit wins.
#pragma once

#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kvr {

// The object under a screen point: at most one field is not -1.
struct Pick {
    int sign = -1;        // index into the map's signs
    int car = -1;         // index into the simulation's cars
    int pedestrian = -1;  // index into the simulation's pedestrians
};

struct PickRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

struct PickSphere {
    int index = 0;  // the object's index in its list
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// The ray through the point (x, y) of a width x height screen (y growing
// downwards). Nothing for an empty screen or a view that cannot be inverted.
std::optional<PickRay> screen_ray(const glm::mat4& proj, const glm::mat4& view, float x, float y, int width,
                                  int height);

// Distance along the ray to the sphere's near side; nothing when the ray
// misses it or the near side is not in front of the origin.
std::optional<float> hit_sphere(const PickRay& ray, glm::vec3 centre, float radius);

// The nearest hit of the ray. On equal distances signs come before vehicles,
// vehicles before pedestrians, and a lower place in a list first.
Pick pick_nearest(const PickRay& ray, const std::vector<PickSphere>& signs, const std::vector<PickSphere>& cars,
                  const std::vector<PickSphere>& pedestrians);

}  // namespace kvr
