// kvr::Physics, the rigid-body world the cars of one map drive in: one ODE
// world, one hash space and one contact group, the map's fixed collision
// geometry, and a fixed-step clock that runs the world faster than real
// time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <ode/ode.h>

namespace kvr {

// The level facing of a direction: columns side, up (0, 1, 0) and the
// direction with its height dropped. With Y up the side lies to the left of
// the facing. A direction without a horizontal part faces +Z.
glm::mat3 basis_from_forward(glm::vec3 forward);

// A 3x3 rotation as ODE's row-major 3x4 matrix.
void to_ode_rotation(const glm::mat3& basis, dMatrix3 out);

// A static triangle mesh's arrays, which must outlive the ODE data built over
// them.
struct TriMeshOwner {
    dTriMeshDataID data = nullptr;
    std::vector<std::int32_t> indices;  // three per triangle
    std::vector<float> vertices;        // x, y, z per vertex
};

class Physics {
public:
    // Called for every colliding pair of bodies with their relative speed.
    std::function<void(dBodyID, dBodyID, float)> on_collision;
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    double accumulator = 0;  // unspent scaled time
    bool paused = false;     // advance does nothing while set
    std::vector<dGeomID> statics;    // static geoms made here, in creation order
    std::vector<dGeomID> car_geoms;  // every car's chassis box and wheel spheres
    std::vector<std::unique_ptr<TriMeshOwner>> trimeshes;

    // Throws std::runtime_error when the ODE library is not built with the
    // precision these headers use, or without triangle meshes.
    Physics();
    ~Physics();
    // ODE's collision callback holds the world's address: it never moves.
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;
    Physics(Physics&&) = delete;
    Physics& operator=(Physics&&) = delete;

    // A body-less box: size.x across the facing, size.y high, size.z along it;
    // each extent at least 0.01; a zero facing faces +Z.
    dGeomID add_static_box(glm::vec3 center, glm::vec3 size, glm::vec3 facing);
    // Destroys a geom made by add_static_box or add_static_trimesh. Any other
    // geom (a car's, one already removed, one of no world) is left alone.
    void remove_static(dGeomID g);
    // A body-less triangle mesh. Throws std::runtime_error when the index
    // count is not a multiple of three or an index names no vertex.
    dGeomID add_static_trimesh(std::vector<glm::vec3> vertices, std::vector<int> indices);
    void unmark_car_geoms(const std::vector<dGeomID>& gs);
    bool is_car(dGeomID g) const;

    // Adds 7 x min(dt, 0.04) of scaled time and runs one 0.05 s step for each
    // whole 0.1 of it, calling before_step (when set) before each step.
    void advance(double dt, const std::function<void()>& before_step);

    static void near_cb(void* data, dGeomID o1, dGeomID o2);
};

}  // namespace kvr
