/*
 * Checks how meshes are turned into a vertex array and a list of draws. The tests build small
 * meshes, pass them with a transform and a texture resolver to a recording renderer, and compare
 * the array it received with the returned GpuMesh. A vertex takes eight floats: position, normal
 * and texture coordinates. Warnings about skipped input are read from captured stderr, which has
 * to be captured before the upload starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/image.h"
#include "gamedata/text.h"
#include "render/renderer.h"
#include "tests/render/recording_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::RecordingRenderer;

// Picture files named as the materials name them; the resolver finds the
// ones that exist and records every name it is asked for.
struct Textures {
    Textures() {
        for (const char* name : {"kaya.jpg", "tugla.jpg", "Deniz.jpg", "grass.jpg", "asphalt.jpg"})
            save_png(dir.path() / name, test::solid_picture(2, 2, {100, 100, 100, 255}));
        // The files hold PNG data under .jpg names, since JPEG has no alpha channel and this
        // picture needs its alpha of 128 to count as translucent.
        save_png(dir.path() / "asphalt2.jpg", test::solid_picture(2, 2, {100, 100, 100, 128}));
    }
    TextureResolver resolver() {
        // The lambda holds `this`, so the Textures object must outlive the resolver and stay where
        // it is.
        return [this](const std::string& name) -> std::optional<std::filesystem::path> {
            // Recorded before the lookup, so names that are not found are listed too.
            asked.push_back(name);
            const auto p = dir.path() / name;
            if (std::filesystem::exists(p)) return p;
            return std::nullopt;
        };
    }
    test::TempDir dir;
    std::vector<std::string> asked;
};

TEST(Upload, MaterialRules) {
    struct Case {
        const char* texture;
        float transparency;
        const char* asked;  // the name the resolver gets; null = not asked
        bool textured, tint, water;
        float relief;
    };
    // Relief goes by the name but is kept only for an opaque, textured material: kaya.jpg has 3,
    // and at a transparency of 0.5 it drops to 0. The KAYA.jpg case needs a file system that tells
    // upper from lower case.
    const Case cases[] = {
        {"", 0, nullptr, false, false, false, 0},
        {"NULL.BMP", 0, nullptr, false, true, false, 0},
        {"Deniz.jpg", 0, "Deniz.jpg", true, false, true, 0},
        {"grass.jpg", 0, "grass.jpg", true, false, false, 0},
        {"KAYA.jpg", 0, "KAYA.jpg", false, false, false, 0},  // not found as written: untextured
        {"kaya.jpg", 0, "kaya.jpg", true, false, false, 3.0f},
        {"tugla.jpg", 0, "tugla.jpg", true, false, false, -2.0f},
        {"kaya.jpg", 0.5f, "kaya.jpg", true, false, false, 0},
        {"asphalt.jpg", 0.0005f, "asphalt.jpg", true, false, false, 1.5f},  // alpha 0.9995 still opaque
        {"asphalt2.jpg", 0, "asphalt2.jpg", true, false, false, 0},       // translucent picture
        {"missing.jpg", 0, "missing.jpg", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texture) + " transparency " + std::to_string(c.transparency));
        Textures tex;
        RecordingRenderer r;
        const glm::vec3 diffuse{0.2f, 0.4f, 0.6f};
        testing::internal::CaptureStderr();
        const GpuMesh m = r.upload(test::one_material_mesh(test::material(c.texture, diffuse, c.transparency)),
                                   glm::mat4(1.0f), tex.resolver());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(m.draws.size(), 1u);
        const auto& d = m.draws[0];
        if (c.asked) {
            EXPECT_EQ(tex.asked, std::vector<std::string>{c.asked});
        } else {
            EXPECT_TRUE(tex.asked.empty());
        }
        EXPECT_EQ(d.texture != nullptr, c.textured);
        EXPECT_EQ(d.tint, c.tint);
        EXPECT_EQ(d.water, c.water);
        EXPECT_FLOAT_EQ(d.relief, c.relief);
        EXPECT_FLOAT_EQ(d.alpha, 1.0f - c.transparency);
        // A textured draw is white so that the diffuse colour does not tint its picture; without a
        // texture the diffuse colour is all there is to show.
        EXPECT_EQ(d.color, c.textured ? glm::vec3(1.0f) : diffuse);
        EXPECT_EQ(d.name, to_lower_ascii(c.texture));
        const bool not_found = c.asked && !c.textured;
        // Compares both ways: the warning must appear for a missing file and must not appear
        // otherwise, including for materials that name no picture.
        EXPECT_EQ(err.find(std::string("texture not found: ") + c.texture) != std::string::npos, not_found) << err;
    }
}

TEST(Upload, VerticesLayoutBoundsAndNormals) {
    RecordingRenderer r;
    Mesh mesh = test::one_material_mesh(test::material(""), 1);
    mesh.objects.push_back(test::flat_object(1, -1, 5.0f));
    mesh.objects.back().uvs.clear();        // no texture coordinates: (0, 0)
    mesh.objects.back().normals[1] = {0, 0, 0};  // a zero normal
    // Mirrored (negative determinant), scaled and moved.
    const glm::mat4 t = glm::scale(glm::translate(glm::mat4(1.0f), {10, 0, 0}), {-2, 3, 4});
    const GpuMesh m = r.upload(mesh, t, {});
    ASSERT_EQ(r.arrays.size(), 1u);
    const auto& a = r.arrays[0];
    ASSERT_EQ(a.size(), 6u * 8);
    EXPECT_EQ(m.id, 101u);
    EXPECT_EQ(m.frames, 1);
    EXPECT_EQ(m.frame_vertices, 6);
    ASSERT_EQ(m.draws.size(), 2u);
    EXPECT_EQ(m.draws[0].first, 0);
    EXPECT_EQ(m.draws[0].count, 3);
    EXPECT_EQ(m.draws[1].first, 3);
    EXPECT_EQ(m.draws[1].count, 3);
    // First vertex: (0, 0, 0) -> (10, 0, 0); second: (1, 0, 0) -> (8, 0, 0).
    EXPECT_FLOAT_EQ(a[0], 10.0f);
    EXPECT_FLOAT_EQ(a[8], 8.0f);
    // The far corner at x = 6 lands at 10 - 2 * 6 = -2. The mirror swaps the ends, so the mesh's
    // largest x becomes the lower bound, and the bounds have to be taken after the transform.
    EXPECT_EQ(m.lo, glm::vec3(10 - 2 * 6, 0, 0));
    EXPECT_EQ(m.hi, glm::vec3(10, 3, 0));
    for (std::size_t v = 0; v < 6; ++v) {
        const glm::vec3 n(a[v * 8 + 3], a[v * 8 + 4], a[v * 8 + 5]);
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f) << v;
        // Vertex 4 is the second one of the second object, whose normal was set to zero above.
        if (v != 4) {
            EXPECT_NEAR(n.z, 1.0f, 1e-5f) << v;  // +z stays +z under the mirror in x
        }
    }
    // A zero normal cannot be normalised, so a fixed direction takes its place; its x of about
    // 0.577 is that of (1, 1, 1) at unit length.
    EXPECT_NEAR(a[4 * 8 + 3], 1.0f / std::sqrt(3.0f), 1e-5f);  // the zero normal
    EXPECT_FLOAT_EQ(a[1 * 8 + 6], 1.0f);                       // uv of the first object
    EXPECT_FLOAT_EQ(a[4 * 8 + 6], 0.0f);                       // no uvs
    EXPECT_FLOAT_EQ(a[4 * 8 + 7], 0.0f);
}

TEST(Upload, SingularTransformGivesFiniteUnitNormals) {
    // A scale of 0 on an axis makes the determinant 0, so the matrix has no inverse to derive
    // normals from. Dividing by that determinant would put NaN or infinity into the vertices.
    for (const glm::vec3 scale : {glm::vec3(1, 1, 0), glm::vec3(0, 0, 0), glm::vec3(0, 2, 2)}) {
        RecordingRenderer r;
        r.upload(test::one_material_mesh(test::material("")), glm::scale(glm::mat4(1.0f), scale), {});
        ASSERT_EQ(r.arrays.size(), 1u);
        for (std::size_t v = 0; v < r.arrays[0].size() / 8; ++v) {
            const glm::vec3 n(r.arrays[0][v * 8 + 3], r.arrays[0][v * 8 + 4], r.arrays[0][v * 8 + 5]);
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        }
    }
}

TEST(Upload, FramesOfDifferentVertexCountsAreDropped) {
    Textures tex;
    RecordingRenderer r;
    std::vector<Mesh> frames;
    // Ten triangles make 30 vertices and nine make 27. Frames share one draw list, so a frame of
    // another size could not be drawn with the same ranges.
    for (const int triangles : {10, 10, 9}) frames.push_back(test::one_material_mesh(test::material("grass.jpg"), triangles));
    frames[2].objects[0].positions[0] = {-50, 0, 0};  // only in the dropped frame
    testing::internal::CaptureStderr();
    const GpuMesh m = r.upload_frames(frames, glm::mat4(1.0f), tex.resolver());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("upload_frames: frame 2 vertex count differs"), std::string::npos) << err;
    EXPECT_EQ(m.frames, 2);
    EXPECT_EQ(m.frame_vertices, 30);
    ASSERT_EQ(r.arrays.size(), 1u);
    // Two frames of 30 vertices lie one after the other in a single array.
    EXPECT_EQ(r.arrays[0].size(), 60u * 8);
    EXPECT_EQ(m.lo.x, -50.0f);  // produced before the check
    EXPECT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(tex.asked.size(), 1u);  // textures are looked up in frame 0 only
    EXPECT_EQ(r.uploaded[0].frames, 2);
}

TEST(Upload, EmptyInputsUploadNothing) {
    RecordingRenderer r;
    Mesh no_triangles = test::one_material_mesh(test::material(""), 0);
    struct Case {
        const char* what;
        std::vector<Mesh> frames;
    };
    const Case cases[] = {{"no frames", {}}, {"no objects", {Mesh{}}}, {"no triangles", {no_triangles}}};
    for (const Case& c : cases) {
        // An id of 0 marks a mesh with nothing uploaded; `frames` is still 1.
        const GpuMesh m = r.upload_frames(c.frames, glm::mat4(1.0f), {});
        EXPECT_EQ(m.id, 0u) << c.what;
        EXPECT_TRUE(m.draws.empty()) << c.what;
        EXPECT_EQ(m.frames, 1) << c.what;
        EXPECT_EQ(m.frame_vertices, 0) << c.what;
        EXPECT_EQ(m.lo, glm::vec3(0.0f)) << c.what;
    }
    EXPECT_TRUE(r.arrays.empty());
    // An empty first frame makes every later frame differ.
    testing::internal::CaptureStderr();
    // Frame 0 sets the expected count, here 0 vertices, so the triangle in the second frame counts
    // as a mismatch and is dropped.
    const GpuMesh m = r.upload_frames({Mesh{}, test::one_material_mesh(test::material(""))}, glm::mat4(1.0f), {});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.id, 0u);
    EXPECT_EQ(m.frames, 1);
}

TEST(Upload, BadIndicesAndMaterialsAreSkippedWithAWarning) {
    RecordingRenderer r;
    Mesh mesh = test::one_material_mesh(test::material(""), 3);
    auto& o = mesh.objects[0];
    // Indices 3 to 5 form the second triangle, so this breaks its middle corner, and the whole
    // triangle has to go.
    o.groups[0].indices[4] = 1000;        // second triangle: position out of range
    o.uvs.resize(8);                      // third triangle's last corner has no uv
    // Makes ten indices, three triangles and one left over.
    o.groups[0].indices.push_back(0);     // a loose index
    // The unknown material does not cost the group its triangle: it is drawn in white, which gives
    // the second draw and brings the total to 3 + 3 = 6 vertices.
    o.groups.push_back({7, {0, 1, 2}});   // a material that does not exist
    testing::internal::CaptureStderr();
    const GpuMesh m = r.upload(mesh, glm::mat4(1.0f), {});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(m.draws.size(), 2u);
    EXPECT_EQ(m.draws[0].count, 3);  // only the first triangle
    EXPECT_EQ(m.draws[1].count, 3);
    EXPECT_EQ(m.draws[1].color, glm::vec3(1.0f));
    EXPECT_EQ(m.frame_vertices, 6);
    EXPECT_NE(err.find("2 triangles with indices out of range and 1 loose indices skipped"), std::string::npos) << err;
    EXPECT_NE(err.find("material 7 of 1"), std::string::npos) << err;
}

}  // namespace
}  // namespace kvr
