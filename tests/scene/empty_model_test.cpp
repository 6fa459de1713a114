// Models without a single vertex load as meshes with finite bounds, which
// the drawing places like any other.
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/finite.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

TEST(EmptyModels, LoadWithFiniteBounds) {
    test::TempDir dir;
    synth::TdsModel empty_3ds;
    empty_3ds.objects.push_back(synth::TdsObject{"o", {}, {}, {}, {}, {}});
    dir.write("Bolumler/Diger/lamba.3ds", synth::write_3ds(empty_3ds));
    dir.write("Models/empty.smd", "version 1\nnodes\n0 \"r\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\nend\n");
    const GameFs fs(dir.path());
    const VddNode vdd;
    test::CountingRenderer renderer;
    {
        Scene scene(renderer, fs, vdd);
        GpuMesh smd = scene.load_mesh("Models\\empty.smd", glm::scale(glm::mat4(1.0f), glm::vec3(0.01f)), {});
        for (const GpuMesh* m : {&scene.lamp, &smd}) {
            EXPECT_TRUE(is_finite(m->lo));
            EXPECT_TRUE(is_finite(m->hi));
            EXPECT_EQ(m->lo, glm::vec3(0.0f));
            EXPECT_EQ(m->hi, glm::vec3(0.0f));
        }
        if (smd.id != 0) renderer.destroy(smd);
    }
    // Each upload released once, the empty ones too.
    std::vector<std::uint32_t> released = renderer.released;
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, renderer.ids());
}

}  // namespace
}  // namespace kvr
