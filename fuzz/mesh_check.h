// Invariants of a kvr::Mesh that the model readers promise: every group names
// an existing material (or none), every index names a vertex of its object,
// the groups together cover each vertex exactly once, and the per-vertex
// arrays have one entry per position.
#pragma once

#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/mesh.h"

namespace kvr::fuzz {

inline void check_mesh(const Mesh& mesh) {
    for (const MeshObject& o : mesh.objects) {
        const std::size_t n = o.positions.size();
        check(o.normals.size() == n, "one normal per position");
        check(o.uvs.empty() || o.uvs.size() == n, "texture coordinates absent or one per position");
        check(n % 3 == 0, "three vertices per triangle");
        std::vector<unsigned char> used(n, 0);
        std::vector<int> materials_seen;
        for (const MeshGroup& g : o.groups) {
            check(g.material == -1 ||
                      (g.material >= 0 && static_cast<std::size_t>(g.material) < mesh.materials.size()),
                  "group material");
            check(g.indices.size() % 3 == 0, "three indices per triangle");
            for (const int m : materials_seen) check(m != g.material, "one group per material");
            materials_seen.push_back(g.material);
            for (const auto i : g.indices) {
                check(i < n, "index within the object's vertices");
                check(used[i] == 0, "each vertex in one triangle");
                used[i] = 1;
            }
        }
        for (const unsigned char u : used) check(u == 1, "every vertex in a group");
    }
}

}  // namespace kvr::fuzz
