/*
 * Builds solids as a flat list of triangles and converts such lists for two model formats. Every
 * primitive ends in Shapes::add, which stamps the current material and bone on the triangle and
 * settles its winding, so both must be set before a shape is drawn. Triangles accumulate across
 * calls, letting one model combine several shapes. For 3DS, tds_object shares vertices and keeps
 * only a smoothing flag, while smd_triangles keeps the normals and the bone at each corner.
 */
#include "tools/synthgame/shapes.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include <glm/geometric.hpp>

namespace kvr::synth {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

glm::vec3 axis_vector(int axis) {
    glm::vec3 v(0.0f);
    v[axis] = 1.0f;
    return v;
}

}  // namespace

// Makes the corners run counter-clockwise seen from the side outside points to, so callers may
// pass them in either order. Only the direction's side matters, not its length. Corners (0,0,0),
// (0,1,0), (1,0,0) have a cross product of (0,0,-1); with outside +z the last two swap, and their
// normals and UVs must swap along.
void Shapes::add(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 outside, std::array<glm::vec3, 3> normals,
                 std::array<glm::vec2, 3> uvs, bool smooth) {
    if (glm::dot(glm::cross(b - a, c - a), outside) < 0.0f) {
        std::swap(b, c);
        std::swap(normals[1], normals[2]);
        std::swap(uvs[1], uvs[2]);
    }
    triangles_.push_back({material, bone, {a, b, c}, normals, uvs, smooth});
}

// lo must be the smaller corner on every axis: a negative half would put the +x face on the low
// side, with its normal pointing inwards.
void Shapes::box(glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 centre = (lo + hi) * 0.5f;
    const glm::vec3 half = (hi - lo) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (const float sign : {1.0f, -1.0f}) {
            const glm::vec3 n = axis_vector(axis) * sign;
            // s is a coordinate axis never parallel to n, and t completes the face's frame. For
            // the +z face of a box from (-50,-50,0) to (50,50,1), s is +y and t is -x, so c0 is
            // (50,-50,1).
            const glm::vec3 s = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
            const glm::vec3 t = glm::cross(n, s);
            const auto corner = [&](float ds, float dt) { return centre + half * (n + ds * s + dt * t); };
            const glm::vec3 c0 = corner(-1, -1), c1 = corner(1, -1), c2 = corner(1, 1), c3 = corner(-1, 1);
            add(c0, c1, c2, n, {n, n, n}, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)}, false);
            add(c0, c2, c3, n, {n, n, n}, {glm::vec2(0, 0), glm::vec2(1, 1), glm::vec2(0, 1)}, false);
        }
    }
}

// centre is the middle of the length: z 104 with length 202 spans 3 to 205.
void Shapes::cylinder(int axis, glm::vec3 centre, float radius, float length, int segments) {
    const glm::vec3 a = axis_vector(axis);
    const glm::vec3 u = axis_vector((axis + 1) % 3);
    const glm::vec3 w = axis_vector((axis + 2) % 3);
    const auto ring = [&](int i) {
        // The modulo brings the last point back to angle 0 exactly, so the seam closes without
        // rounding gaps.
        const float angle = kTau * static_cast<float>(i % segments) / static_cast<float>(segments);
        return std::cos(angle) * u + std::sin(angle) * w;
    };
    for (int i = 0; i < segments; ++i) {
        const glm::vec3 r0 = ring(i), r1 = ring(i + 1);
        const float u0 = static_cast<float>(i) / static_cast<float>(segments);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 p00 = centre + radius * r0 - a * (length / 2), p01 = centre + radius * r0 + a * (length / 2);
        const glm::vec3 p10 = centre + radius * r1 - a * (length / 2), p11 = centre + radius * r1 + a * (length / 2);
        // The sum points through the middle of the side face. It needs at least 3 segments, as
        // opposite directions would cancel.
        const glm::vec3 out = r0 + r1;
        add(p00, p10, p11, out, {r0, r1, r1}, {glm::vec2(u0, 0), glm::vec2(u1, 0), glm::vec2(u1, 1)}, true);
        add(p00, p11, p01, out, {r0, r1, r0}, {glm::vec2(u0, 0), glm::vec2(u1, 1), glm::vec2(u0, 1)}, true);
    }
    disc(centre + a * (length / 2), a, radius, segments);
    disc(centre - a * (length / 2), -a, radius, segments);
}

// The disc lies in the coordinate plane across the normal's largest component. A tilted normal
// therefore changes the shading, not the plane.
void Shapes::disc(glm::vec3 centre, glm::vec3 normal, float radius, int sides) {
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::abs(normal[k]) > std::abs(normal[axis])) axis = k;
    }
    const glm::vec3 u = axis_vector((axis + 1) % 3);
    const glm::vec3 w = axis_vector((axis + 2) % 3);
    const auto point = [&](int i) {
        const float angle = kTau * static_cast<float>(i % sides) / static_cast<float>(sides);
        return glm::vec2(std::cos(angle), std::sin(angle));
    };
    for (int i = 0; i < sides; ++i) {
        const glm::vec2 q0 = point(i), q1 = point(i + 1);
        add(centre, centre + radius * (q0.x * u + q0.y * w), centre + radius * (q1.x * u + q1.y * w), normal,
            {normal, normal, normal},
            {glm::vec2(0.5f), 0.5f + 0.5f * q0, 0.5f + 0.5f * q1}, false);
    }
}

void Shapes::sphere(glm::vec3 centre, glm::vec3 radii, int segments, int rings) {
    const auto point = [&](int i, int j) {
        const float lon = kTau * static_cast<float>(i % segments) / static_cast<float>(segments);
        // Latitude runs from the pole at -z to the one at +z; with 4 rings, j = 1 is -45 degrees.
        const float lat = std::numbers::pi_v<float> * (static_cast<float>(j) / static_cast<float>(rings) - 0.5f);
        return glm::vec3(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
    };
    const auto uv = [&](int i, int j) {
        return glm::vec2(static_cast<float>(i) / static_cast<float>(segments),
                         static_cast<float>(j) / static_cast<float>(rings));
    };
    // On an ellipsoid the normal is the unit direction divided by the radii, not the direction
    // itself. With radii (48,48,32), a 45-degree direction (0.707,0,0.707) becomes about
    // (0.555,0,0.832). No radius may be zero.
    const auto normal_of = [&](glm::vec3 d) { return glm::normalize(d / radii); };
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < segments; ++i) {
            const glm::vec3 d00 = point(i, j), d10 = point(i + 1, j), d01 = point(i, j + 1), d11 = point(i + 1, j + 1);
            const glm::vec3 out = d00 + d10 + d01 + d11;
            // At a pole two corners of the quad coincide, so the first row leaves out this
            // triangle and the last row the other one, avoiding zero-area faces.
            if (j > 0) {
                add(centre + radii * d00, centre + radii * d10, centre + radii * d11, out,
                    {normal_of(d00), normal_of(d10), normal_of(d11)}, {uv(i, j), uv(i + 1, j), uv(i + 1, j + 1)},
                    true);
            }
            if (j + 1 < rings) {
                add(centre + radii * d00, centre + radii * d11, centre + radii * d01, out,
                    {normal_of(d00), normal_of(d11), normal_of(d01)}, {uv(i, j), uv(i + 1, j + 1), uv(i, j + 1)},
                    true);
            }
        }
    }
}

TdsObject tds_object(std::string name, const std::vector<ShapeTriangle>& triangles) {
    TdsObject o;
    o.name = std::move(name);
    // Corners merge only when position and UV both match exactly, since a 3DS vertex has a single
    // UV. Normals aren't part of the key and are not passed on.
    std::map<std::array<float, 5>, std::uint16_t> index;
    for (const auto& t : triangles) {
        std::array<std::uint16_t, 3> face{};
        for (int k = 0; k < 3; ++k) {
            const std::array<float, 5> key = {t.pos[k].x, t.pos[k].y, t.pos[k].z, t.uv[k].x, t.uv[k].y};
            const auto [it, added] = index.try_emplace(key, static_cast<std::uint16_t>(o.positions.size()));
            if (added) {
                // Indices have 16 bits; stopping at 65535 vertices keeps the largest index at
                // 65534.
                if (o.positions.size() >= 0xFFFF) throw std::length_error("3DS object " + o.name + " is too large");
                o.positions.push_back(t.pos[k]);
                o.uvs.push_back(t.uv[k]);
            }
            face[k] = it->second;
        }
        o.faces.push_back(face);
        o.face_materials.push_back(t.material);
        o.smoothing.push_back(t.smooth ? 1u : 0u);
    }
    return o;
}

// Corners are not shared here, and all three take the triangle's bone, so a triangle moves rigidly
// with it.
std::vector<SmdTriangle> smd_triangles(const std::vector<ShapeTriangle>& triangles) {
    std::vector<SmdTriangle> out;
    out.reserve(triangles.size());
    for (const auto& t : triangles) {
        SmdTriangle s;
        s.material = t.material;
        for (int k = 0; k < 3; ++k) s.corners[k] = {t.bone, t.pos[k], t.normal[k], t.uv[k]};
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace kvr::synth
