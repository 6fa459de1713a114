/*
 * Expands six cube faces, each stored as an origin and two edge vectors, into a flat list of
 * triangles.
 */
#include "render/sky_box.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/renderer.h"

namespace kvr {

namespace {

// Each face: an origin and two edges of the cube from -1 to +1.
struct SkyFace {
    glm::vec3 o, e1, e2;
};
constexpr SkyFace kSkyFaces[6] = {
    {{1, -1, 1}, {0, 0, -2}, {0, 2, 0}},   {{-1, -1, -1}, {0, 0, 2}, {0, 2, 0}},
    {{-1, 1, 1}, {2, 0, 0}, {0, 0, -2}},   {{-1, -1, -1}, {2, 0, 0}, {0, 0, 2}},
    {{-1, -1, 1}, {2, 0, 0}, {0, 2, 0}},   {{1, -1, -1}, {-2, 0, 0}, {0, 2, 0}},
};

}  // namespace

std::vector<float> sky_box_vertices() {
    std::vector<float> out;
    out.reserve(36 * kVertexFloats);
    for (const auto& f : kSkyFaces) {
        // Corners run round the face: for +X (1,-1,1), (1,-1,-1), (1,1,-1), (1,1,1). The index
        // list below splits them along the diagonal from corner 0 to corner 2.
        const glm::vec3 c[4] = {f.o, f.o + f.e1, f.o + f.e1 + f.e2, f.o + f.e2};
        const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k : {0, 1, 2, 0, 2, 3}) out.insert(out.end(), {c[k].x, c[k].y, c[k].z, 0, 0, 0, uv[k].x, uv[k].y});
    }
    return out;
}

}  // namespace kvr
