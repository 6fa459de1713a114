// Simple solids for the synthetic game's models (boxes, cylinders, spheres),
// kept as triangles with a material and a bone each, and turned into 3DS
// objects or SMD triangles. Coordinates are the game's model space:
// centimetres, Z up, the front of a vehicle or a person towards -y.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "tools/synthgame/model_writers.h"

namespace kvr::synth {

struct ShapeTriangle {
    std::string material;
    std::int32_t bone = 0;
    std::array<glm::vec3, 3> pos;
    std::array<glm::vec3, 3> normal;
    std::array<glm::vec2, 3> uv;
    bool smooth = false;  // part of a rounded surface
};

class Shapes {
public:
    // Material and bone of the solids added next.
    std::string material = "null.bmp";
    std::int32_t bone = 0;

    // An axis-aligned box between two corners.
    void box(glm::vec3 lo, glm::vec3 hi);
    // A closed cylinder around an axis parallel to x (axis 0), y (1) or z (2),
    // centred on `centre`, `length` long.
    void cylinder(int axis, glm::vec3 centre, float radius, float length, int segments = 16);
    // An ellipsoid with the given radii.
    void sphere(glm::vec3 centre, glm::vec3 radii, int segments = 12, int rings = 8);
    // A flat regular polygon facing `normal` (x, y or z axis, sign included).
    void disc(glm::vec3 centre, glm::vec3 normal, float radius, int sides);

    const std::vector<ShapeTriangle>& triangles() const { return triangles_; }

private:
    // Adds a triangle wound counter-clockwise seen from `outside`.
    void add(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 outside, std::array<glm::vec3, 3> normals,
             std::array<glm::vec2, 3> uvs, bool smooth);
    std::vector<ShapeTriangle> triangles_;
};

// One 3DS object of the triangles: positions shared where position and
// texture coordinate agree, smoothing group 1 on rounded surfaces.
TdsObject tds_object(std::string name, const std::vector<ShapeTriangle>& triangles);

// The triangles as SMD triangles, each vertex on its triangle's bone.
std::vector<SmdTriangle> smd_triangles(const std::vector<ShapeTriangle>& triangles);

}  // namespace kvr::synth
