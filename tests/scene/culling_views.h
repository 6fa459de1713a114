// The cameras the culling tests look at each shipped map through: the
// follow camera behind the player's car, the cockpit and the top-down view.
#pragma once

#include <array>

#include "tests/scene/scene_world.h"

namespace kvr::test {

struct CullingView {
    const char* name;
    int mode;  // the scene's camera mode
};

inline constexpr std::array<CullingView, 3> kCullingViews{{{"follow", 1}, {"cockpit", 3}, {"top", 7}}};

// Puts the scene's camera into the view's mode for the player's car where
// the drive has brought it.
inline void aim(World& world, const CullingView& v) {
    world.scene->camera_mode = v.mode;
    world.scene->update_camera(*world.sim, 0.0);
}

}  // namespace kvr::test
