// Drawing the world of one frame.
#include "scene/scene.h"

namespace kvr {

// The passes are added here; until then a frame shows only what the
// renderer clears the window to.
void Scene::draw(Sim&, int, int, std::optional<int>, bool) {}

}  // namespace kvr
