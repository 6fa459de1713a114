/*
 * Tests how a Scene finds its files and owns its meshes. Temporary game folders hold one-triangle
 * models whose texture name reveals which file was read, and the recording renderers show what was
 * uploaded, created and released. The lookup tests cover folder order, letter case and paths that
 * climb out of the game folder. The object tests cover what the constructor builds, that
 * destroying the scene releases it, and what happens when the constructor fails halfway.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scene/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::CountingRenderer;
using test::triangle_3ds;
using test::triangle_smd;

// A name is tried in Bolumler\IlkHarita, then in Bolumler\Diger, then as a path from the game
// folder. The ending picks the parser: .smd in either letter case is read as SMD text, while a
// name without an ending or with .obj is read as 3DS.
TEST(SceneLookup, ReadMeshSearchOrderAndFormat) {
    test::TempDir dir;
    dir.write("Bolumler/IlkHarita/a.smd", triangle_smd("ilk.bmp"));
    dir.write("Bolumler/Diger/a.smd", triangle_smd("diger_a.bmp"));
    dir.write("Bolumler/Diger/b.smd", triangle_smd("diger_b.bmp"));
    dir.write("root.smd", triangle_smd("root.bmp"));
    dir.write("Sub/c.SMD", triangle_smd("c.bmp"));
    dir.write("Sub/m", triangle_3ds("m.bmp"));
    dir.write("Sub/n.obj", triangle_3ds("n.bmp"));
    const GameFs fs(dir.path());
    const VddNode vdd;
    test::RecordingRenderer renderer;
    // The constructor needs the lamp model; build the scene over a folder
    // that has it and look up the others through the same file system.
    dir.write("Bolumler/Diger/lamba.3ds", triangle_3ds(""));
    Scene scene(renderer, fs, vdd);

    // a.smd exists in both map folders and must come from the first. Leading slashes of either
    // kind are dropped. The appended folder keeps the spelling of the request, so "sub/m" adds
    // "sub" although the folder on disk is "Sub".
    const struct {
        const char* name;
        const char* texture;
        const char* appended;  // null: no folder appended
    } cases[] = {
        {"a.smd", "ilk.bmp", "Bolumler\\IlkHarita"},
        {"b.smd", "diger_b.bmp", "Bolumler\\Diger"},
        {"root.smd", "root.bmp", nullptr},
        {"\\/\\root.smd", "root.bmp", nullptr},
        {"Sub\\c.SMD", "c.bmp", "Sub"},
        {"sub/m", "m.bmp", "sub"},
        {"Sub\\n.obj", "n.bmp", "Sub"},
    };
    for (const auto& c : cases) {
        // The list starts with an entry so that the checks can tell appending from overwriting.
        std::vector<std::string> dirs{"first"};
        const Mesh mesh = scene.read_mesh(c.name, &dirs);
        ASSERT_FALSE(mesh.materials.empty()) << c.name;
        EXPECT_EQ(mesh.materials[0].texture, c.texture) << c.name;
        ASSERT_EQ(dirs.size(), c.appended ? 2u : 1u) << c.name;
        EXPECT_EQ(dirs[0], "first");
        if (c.appended) {
            EXPECT_EQ(dirs[1], c.appended) << c.name;
        }
    }
    // The folder list is optional: null means the caller does not want to know where the model was
    // found.
    EXPECT_EQ(scene.read_mesh("root.smd", nullptr).materials[0].texture, "root.bmp");
    const std::string missing = test::error_of([&] { scene.read_mesh("nope.smd", nullptr); });
    // rfind() with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(missing.rfind("game file not found: ", 0), 0u) << missing;
}

TEST(SceneLookup, ResolveStaysInsideTheGameFolder) {
    test::TempDir dir;
    // This file really exists just outside the game folder, where "..\..\x.bmp" leads from
    // game/Model. Without it the lookups below would fail for the wrong reason.
    dir.write("x.bmp", "outside");
    dir.write("game/Bolumler/Diger/lamba.3ds", triangle_3ds(""));
    dir.write("game/One/t.bmp", "1");
    dir.write("game/Two/t.bmp", "2");
    dir.write("game/Two/u.bmp", "2");
    dir.write("game/Model/evil.smd", triangle_smd("..\\..\\x.bmp"));
    const GameFs fs(dir.path() / "game");
    const VddNode vdd;
    test::RecordingRenderer renderer;
    Scene scene(renderer, fs, vdd);

    EXPECT_FALSE(scene.resolve("t.bmp", {}));
    // Folders are searched in the order given: both hold t.bmp, and the first listed wins. The
    // next line shows that a folder without the file is passed over and that letter case is
    // ignored.
    EXPECT_EQ(scene.resolve("t.bmp", {"Two", "One"}), fs.find("Two/t.bmp"));
    EXPECT_EQ(scene.resolve("u.bmp", {"One", "two"}), fs.find("Two/u.bmp"));
    EXPECT_EQ(scene.resolve("t.bmp", {""}), std::nullopt);
    for (const char* name : {"..\\..\\x.bmp", "../../x.bmp", "..\\..\\..\\x.bmp"})
        EXPECT_FALSE(scene.resolve(name, {"Model", "One", ""})) << name;

    // A model naming a picture outside the game folder uploads untextured.
    const std::size_t made = renderer.made.size();
    GpuMesh mesh = scene.load_mesh("Model\\evil.smd", glm::mat4(1.0f), {"One"});
    EXPECT_NE(mesh.id, 0u);
    ASSERT_EQ(mesh.draws.size(), 1u);
    EXPECT_EQ(mesh.draws[0].texture, nullptr);
    // An unchanged count shows that no texture was created for the rejected name.
    EXPECT_EQ(renderer.made.size(), made);
    // The mesh from load_mesh() belongs to the caller, so the test has to release it itself.
    renderer.destroy(mesh);
}

TEST(SceneObject, FixedMeshesAndSkyFromTheGameFolder) {
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd;
    CountingRenderer renderer;
    // Declared outside the block below so that the ids outlast the scene and can be compared with
    // what its destruction released.
    std::vector<std::uint32_t> ids;
    {
        Scene scene(renderer, fs, vdd);
        for (const GpuMesh* m : {&scene.plate, &scene.box_grey, &scene.box_brown, &scene.box_red, &scene.box_white,
                                 &scene.lamp}) {
            EXPECT_NE(m->id, 0u);
            ids.push_back(m->id);
        }
        // Vertices are counted without sharing: two triangles make 6 for the plate, twelve make 36
        // for a box.
        EXPECT_EQ(scene.plate.frame_vertices, 6);
        EXPECT_EQ(scene.box_grey.frame_vertices, 36);
        ASSERT_EQ(scene.box_red.draws.size(), 1u);
        EXPECT_EQ(scene.box_red.draws[0].color, glm::vec3(1, 0, 0));
        EXPECT_EQ(scene.box_brown.lo, glm::vec3(-0.5f));
        EXPECT_EQ(scene.box_brown.hi, glm::vec3(0.5f));
        for (const Texture* face : scene.sky)
            EXPECT_NE(face, nullptr);
        EXPECT_EQ(scene.camera_mode, 1);
        EXPECT_EQ(scene.eye, glm::vec3(0, 5, -10));
        // The constructor leaves the vehicles unloaded and sets only their defaults. load_cars()
        // is a separate step.
        for (const auto& car : scene.cars) {
            EXPECT_FALSE(car.loaded);
            EXPECT_FLOAT_EQ(car.wheel_scale, 0.0065f);
        }
        EXPECT_TRUE(renderer.released.empty());
    }
    // Both lists are sorted because the order of release does not matter. Equality then means that
    // each of the six meshes was released exactly once and nothing else was.
    std::sort(ids.begin(), ids.end());
    std::sort(renderer.released.begin(), renderer.released.end());
    EXPECT_EQ(renderer.released, ids);
}

TEST(SceneObject, MissingLampFailsWithoutLeakingMeshes) {
    test::TempDir dir;
    const GameFs fs(dir.path());
    const VddNode vdd;
    CountingRenderer renderer;
    const std::string error = test::error_of([&] { Scene scene(renderer, fs, vdd); });
    EXPECT_EQ(error.rfind("game file not found: Bolumler\\Diger\\lamba.3ds", 0), 0u) << error;
    // The plate and the four boxes are uploaded before the lamp is looked for. The caller gets no
    // Scene to destroy when construction fails, so those five have to be released as part of the
    // failure.
    EXPECT_EQ(renderer.uploaded.size(), 5u);
    EXPECT_EQ(renderer.released.size(), 5u);
}

}  // namespace
}  // namespace kvr
