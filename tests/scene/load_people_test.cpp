/*
 * Exercises Scene::load_people() from model files on disk to the uploaded GpuMesh slots in
 * scene.people. The slots come in groups of five, and each group has its own clothing texture and
 * walk file. The first test checks a complete synthetic game folder, the second builds a small
 * folder with gaps and faults. Loading should turn the models upright, scale them to 1.75, put
 * their feet at y = 0 and mark the clothing draws for tinting.
 */
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::triangle_3ds;

// One bone, and one triangle per texture at the heights z0..z1.
std::string person_smd(const std::vector<std::string>& textures, float z0, float z1) {
    // The node list and skeleton must precede the triangles, because each vertex line begins with
    // the number of its bone, here always 0.
    std::string s = "version 1\nnodes\n0 \"r\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n";
    for (const std::string& t : textures) {
        s += t + "\n";
        // After the bone come position, normal and texture coordinates. Height is the third
        // coordinate here, while the loaded mesh is measured along y, so these tests also cover
        // the change of axes.
        s += "0 0 0 " + std::to_string(z0) + " 0 0 1 0 0\n";
        s += "0 1 0 " + std::to_string(z1) + " 0 0 1 1 0\n";
        s += "0 0 1 " + std::to_string(z1) + " 0 0 1 0 1\n";
    }
    return s + "end\n";
}

TEST(LoadPeople, SyntheticGameModelsStandOneMetreSeventyFiveTall) {
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene(renderer, fs, vdd);
    scene.load_people();
    // Indexed by group: slots 0 to 4 use the first name, 5 to 9 the second and 10 to 14 the third,
    // so i = 7 gives 7 / 5 = 1, "gomlek.jpg".
    const char* cloth[] = {"ceket.jpg", "gomlek.jpg", "kazak.jpg"};
    for (std::size_t i = 0; i < scene.people.size(); ++i) {
        const GpuMesh& m = scene.people[i];
        ASSERT_NE(m.id, 0u) << i;
        EXPECT_GT(m.frames, 1) << i;
        EXPECT_NEAR(m.lo.y, 0.0f, 0.05f) << i;
        EXPECT_NEAR(m.hi.y - m.lo.y, 1.75f, 0.05f) << i;
        for (const GpuMesh::Draw& d : m.draws)
            EXPECT_EQ(d.tint, d.name == cloth[i / 5]) << i << " " << d.name;
    }
}

TEST(LoadPeople, MissingWalksFlatModelsAndClothNames) {
    test::TempDir dir;
    dir.write("Bolumler/Diger/lamba.3ds", triangle_3ds());
    // Only the walk of groups 0 and 2, with two frames.
    dir.write("Insanlar/yuru.smd",
              "version 1\nnodes\n0 \"r\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\ntime 1\n0 1 0 0 0 0 0\nend\n");
    // The heights 10..80 span 70, so the scale is 1.75 / 70 = 0.025. The walk moves the bone
    // sideways only, which leaves the height the same in both frames.
    dir.write("Insanlar/a1.smd", person_smd({"CEKET.JPG", "ten.jpg"}, 10, 80));
    dir.write("Insanlar/a2.smd", person_smd({"ceket.jpg"}, 5, 5));
    dir.write("Insanlar/k1.smd", person_smd({"ceket.jpg", "gomlek.jpg"}, -20, 50));
    dir.write("Insanlar/ak1.smd", "broken");
    const GameFs fs(dir.path());
    const VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene(renderer, fs, vdd);
    scene.load_people();

    const GpuMesh& a1 = scene.people[0];
    EXPECT_EQ(a1.frames, 2);
    ASSERT_EQ(a1.draws.size(), 2u);
    EXPECT_TRUE(a1.draws[0].tint);  // the clothing name in another letter case
    EXPECT_FALSE(a1.draws[1].tint);
    EXPECT_NEAR(a1.lo.y, 0.0f, 1e-5f);
    EXPECT_NEAR(a1.hi.y, 1.75f, 1e-5f);

    // All vertices at one height: scale 0.01, standing on the ground.
    const GpuMesh& a2 = scene.people[1];
    EXPECT_NEAR(a2.hi.z - a2.lo.z, 0.01f, 1e-6f);
    EXPECT_NEAR(a2.lo.y, 0.0f, 1e-6f);

    // Group 1 has no walk: one still frame; only its own cloth is tinted.
    const GpuMesh& k1 = scene.people[5];
    EXPECT_EQ(k1.frames, 1);
    ASSERT_EQ(k1.draws.size(), 2u);
    EXPECT_FALSE(k1.draws[0].tint);
    EXPECT_TRUE(k1.draws[1].tint);
    // The source reaches down to -20, so at scale 0.025 the model has to be raised by 0.5 to stand
    // on the ground.
    EXPECT_NEAR(k1.lo.y, 0.0f, 1e-5f);
    EXPECT_NEAR(k1.hi.y, 1.75f, 1e-5f);

    // A file that cannot be parsed leaves its slot at id 0, just like an absent one, and does not
    // stop the other people from loading.
    EXPECT_EQ(scene.people[10].id, 0u);  // broken
    EXPECT_EQ(scene.people[2].id, 0u);   // missing
}

}  // namespace
}  // namespace kvr
