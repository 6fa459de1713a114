/*
 * Steps rigid bodies at a fixed rate and turns touching shapes into short-lived contact joints.
 * Physics::advance banks frame time and spends it step by step: the space reports close pairs to
 * near_cb, which fills the contact group, dWorldQuickStep resolves it, and the group is emptied
 * again. Static geometry has no body, so it stops cars but never moves. car_geoms is shared with
 * the cars, which add and remove their own entries, and near_cb reads it to pick the contact
 * surface.
 */
#include "sim/world.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace kvr {

namespace {

constexpr int kMaxContacts = 12;
constexpr double kMaxFrame = 0.04;    // longer frames advance like this one
constexpr double kTimeScale = 7.0;    // scaled time per real second
constexpr double kStepCost = 0.1;     // scaled time one step consumes
// Each step costs 0.1 scaled seconds and advances the world by 0.05, so the world runs 7 x 0.05 /
// 0.1 = 3.5 times as fast as real time.
constexpr dReal kStepLength = 0.05;   // world seconds per step

#if defined(dDOUBLE)
constexpr const char* kPrecisionToken = "ODE_double_precision";
#else
constexpr const char* kPrecisionToken = "ODE_single_precision";
#endif

// The library must match the headers' precision (dReal's size) and carry
// triangle meshes; a mismatch would corrupt every number crossing the API.
void check_ode_configuration() {
    for (const char* token : {kPrecisionToken, "ODE_EXT_trimesh"}) {
        if (!dCheckConfiguration(token)) {
            throw std::runtime_error(fmt::format("ODE: the library lacks {} (it has: {})", token,
                                                 dGetConfiguration()));
        }
    }
}

// Initialises ODE once per process, however many worlds are made, and closes
// it at process exit.
struct OdeInit {
    OdeInit() {
        // Checked before ODE starts. If it throws, the static in ensure_ode stays unconstructed:
        // dCloseODE is not run, and the next Physics checks again.
        check_ode_configuration();
        dInitODE2(0);
    }
    ~OdeInit() { dCloseODE(); }
    OdeInit(const OdeInit&) = delete;
    OdeInit& operator=(const OdeInit&) = delete;
};

void ensure_ode() {
    static OdeInit init;
}

bool contains(const std::vector<dGeomID>& gs, dGeomID g) {
    return std::find(gs.begin(), gs.end(), g) != gs.end();
}

}  // namespace

glm::mat3 basis_from_forward(glm::vec3 forward) {
    glm::vec3 level(forward.x, 0.0f, forward.z);
    // Written as a negated comparison so that a NaN length takes the fallback too; normalizing a
    // zero vector would give NaN.
    if (!(glm::length(level) > 0.0f)) {
        level = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    level = glm::normalize(level);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 side = glm::normalize(glm::cross(up, level));
    return glm::mat3(side, up, level);
}

void to_ode_rotation(const glm::mat3& basis, dMatrix3 out) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            out[row * 4 + col] = basis[col][row];
        }
        out[row * 4 + 3] = 0;
    }
}

Physics::Physics() {
    ensure_ode();
    world = dWorldCreate();
    space = dHashSpaceCreate(nullptr);
    contacts = dJointGroupCreate(0);
    dWorldSetGravity(world, 0, -10, 0);
    dWorldSetCFM(world, 1e-5);
    dWorldSetQuickStepNumIterations(world, 20);
}

Physics::~Physics() {
    dJointGroupDestroy(contacts);
    dSpaceDestroy(space);  // destroys the static geoms still in it
    dWorldDestroy(world);
    // Only after the space is gone: until then the mesh geoms still point into this data.
    for (auto& owner : trimeshes) {
        dGeomTriMeshDataDestroy(owner->data);
    }
    trimeshes.clear();
}

dGeomID Physics::add_static_box(glm::vec3 center, glm::vec3 size, glm::vec3 facing) {
    dGeomID g = dCreateBox(space, std::max(0.01f, size.x), std::max(0.01f, size.y),
                           std::max(0.01f, size.z));
    dGeomSetPosition(g, center.x, center.y, center.z);
    if (!(glm::length(facing) > 0.0f)) {
        facing = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    dMatrix3 r;
    to_ode_rotation(basis_from_forward(facing), r);
    dGeomSetRotation(g, r);
    statics.push_back(g);
    return g;
}

void Physics::remove_static(dGeomID g) {
    // Only geoms this world made as static are destroyed here: destroying a
    // car's geom would leave the car to destroy it a second time, and an
    // unknown handle may already be gone.
    if (g == nullptr || !contains(statics, g)) {
        return;
    }
    statics.erase(std::remove(statics.begin(), statics.end(), g), statics.end());
    dGeomDestroy(g);
}

dGeomID Physics::add_static_trimesh(std::vector<glm::vec3> vertices, std::vector<int> indices) {
    if (indices.size() % 3 != 0) {
        throw std::runtime_error(
            fmt::format("trimesh: {} indices are not whole triangles", indices.size()));
    }
    for (int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            throw std::runtime_error(
                fmt::format("trimesh: index {} names no vertex ({} vertices)", index, vertices.size()));
        }
    }
    // Both checks come first, so a throw leaves the world unchanged. ODE keeps pointers to the
    // arrays instead of copying them, so they must not be resized from here on; moving the
    // unique_ptr does not move them.
    auto owner = std::make_unique<TriMeshOwner>();
    owner->indices.assign(indices.begin(), indices.end());
    owner->vertices.reserve(vertices.size() * 3);
    for (const glm::vec3& v : vertices) {
        owner->vertices.insert(owner->vertices.end(), {v.x, v.y, v.z});
    }
    owner->data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(owner->data, owner->vertices.data(), 3 * sizeof(float),
                                static_cast<int>(vertices.size()), owner->indices.data(),
                                static_cast<int>(owner->indices.size()), 3 * sizeof(std::int32_t));
    dGeomID g = dCreateTriMesh(space, owner->data, nullptr, nullptr, nullptr);
    statics.push_back(g);
    trimeshes.push_back(std::move(owner));
    return g;
}

void Physics::unmark_car_geoms(const std::vector<dGeomID>& gs) {
    // A car calls this before destroying its geoms; a stale handle left here could match a new
    // geom at the same address.
    car_geoms.erase(std::remove_if(car_geoms.begin(), car_geoms.end(),
                                   [&](dGeomID g) { return contains(gs, g); }),
                    car_geoms.end());
}

bool Physics::is_car(dGeomID g) const {
    return contains(car_geoms, g);
}

void Physics::advance(double dt, const std::function<void()>& before_step) {
    if (paused) {
        return;
    }
    // A 0.04 s frame adds 0.28: two steps run and 0.08 is carried over. With less than 0.1 carried
    // in, one call runs at most three steps, so a long stall cannot snowball.
    accumulator += std::min(dt, kMaxFrame) * kTimeScale;
    while (accumulator >= kStepCost) {
        accumulator -= kStepCost;
        if (before_step) {
            before_step();
        }
        dSpaceCollide(space, this, &Physics::near_cb);
        dWorldQuickStep(world, kStepLength);
        dJointGroupEmpty(contacts);
    }
}

void Physics::near_cb(void* data, dGeomID o1, dGeomID o2) {
    auto* self = static_cast<Physics*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    if (b1 == nullptr && b2 == nullptr) {
        return;
    }
    if (b1 != nullptr && b2 != nullptr) {
        // A wheel never collides with the chassis it is jointed to.
        if (dAreConnectedExcluding(b1, b2, dJointTypeContact)) {
            return;
        }
        if (!dBodyIsEnabled(b1) && !dBodyIsEnabled(b2)) {
            return;
        }
    }
    dContact contact[kMaxContacts];
    const int n = dCollide(o1, o2, kMaxContacts, &contact[0].geom, sizeof(dContact));
    if (n <= 0) {
        return;
    }
    const bool car_pair = self->is_car(o1) || self->is_car(o2);
    for (int i = 0; i < n; ++i) {
        dSurfaceParameters& s = contact[i].surface;
        s = dSurfaceParameters{};
        s.mode = dContactSoftERP;
        // Without an approximation flag in mode, ODE takes mu as a limit on friction force and not
        // as a coefficient, so grip does not grow with load.
        s.mu = car_pair ? 30 : 10;
        s.soft_erp = car_pair ? 0.5 : 0.2;
        dJointID j = dJointCreateContact(self->world, self->contacts, &contact[i]);
        dJointAttach(j, b1, b2);
    }
    // Runs once per pair of geoms, so two cars can report several times in a step. The speed is
    // taken before the step resolves the contact. The space is locked here: the callback must not
    // add or destroy geoms.
    if (b1 != nullptr && b2 != nullptr && self->on_collision) {
        const dReal* v1 = dBodyGetLinearVel(b1);
        const dReal* v2 = dBodyGetLinearVel(b2);
        const glm::dvec3 rel(v1[0] - v2[0], v1[1] - v2[1], v1[2] - v2[2]);
        self->on_collision(b1, b2, static_cast<float>(glm::length(rel)));
    }
}

}  // namespace kvr
