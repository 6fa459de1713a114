/*
 * Finds a material's position by a linear scan, so duplicate names yield the earliest.
 */
#include "gamedata/mesh.h"

namespace kvr {

int Mesh::material_index(const std::string& name) const {
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kvr
