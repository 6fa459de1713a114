/*
 * Checks how a mesh's draw record and the caller's options combine into the final colour,
 * blending, water, lighting, relief and texture of one draw, and how an animation frame becomes a
 * vertex offset. The per-draw rules run as a table, each row resolved against its own recording
 * renderer so nothing carries over between rows. The remaining tests cover the matrix helpers,
 * comparing them with GLM's results and feeding them singular matrices, where a plain inverse
 * would divide by zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "render/draw_rules.h"
#include "render/matrices.h"
#include "tests/render/recording_renderer.h"

namespace kvr {
namespace {

TEST(DrawRules, PerDrawOptions) {
    // Handle 5 tells this texture apart from the fallback, handle 1, that the rows without a
    // texture expect.
    const Texture tex{5, 2, 2, false};
    struct Case {
        const char* what;
        GpuMesh::Draw draw;
        DrawOpts opts;
        bool enhanced;
        glm::vec4 color;
        bool blended, water, lit;
        float relief;
        std::uint32_t texture;
    };
    auto draw = [&](bool tint, bool water, float relief, float alpha, const Texture* t) {
        GpuMesh::Draw d;
        d.first = 3;
        d.count = 6;
        d.color = {0.1f, 0.2f, 0.3f};
        d.tint = tint;
        d.water = water;
        d.relief = relief;
        d.alpha = alpha;
        d.texture = t;
        return d;
    };
    auto opts = [](bool tint, bool force, bool unlit, float alpha) {
        DrawOpts o;
        o.color = {0.9f, 0.8f, 0.7f};
        o.tint = tint;
        o.force_tint = force;
        o.unlit = unlit;
        o.alpha = alpha;
        return o;
    };
    // The two colours differ in every channel, so a row shows whether the draw's or the caller's
    // colour won.
    const glm::vec4 own{0.1f, 0.2f, 0.3f, 1.0f};
    const glm::vec4 callers{0.9f, 0.8f, 0.7f, 1.0f};
    // The caller's colour wins only when its tint is on and either the draw is tintable or the
    // tint is forced; forcing alone changes nothing. Alphas multiply, so 0.5 * 0.5 gives 0.25 and
    // blends, while 0.999 still counts as opaque and keeps its relief of 2. Blended, unlit or
    // non-enhanced draws drop relief to 0, but water survives without enhanced mode.
    const Case cases[] = {
        {"plain", draw(false, false, 0, 1, &tex), opts(false, false, false, 1), true, own, false, false, true, 0, 5},
        {"no texture: white", draw(false, false, 0, 1, nullptr), opts(false, false, false, 1), true, own, false, false,
         true, 0, 1},
        {"tintable, tint", draw(true, false, 0, 1, nullptr), opts(true, false, false, 1), true, callers, false, false,
         true, 0, 1},
        {"tintable, no tint", draw(true, false, 0, 1, nullptr), opts(false, true, false, 1), true, own, false, false,
         true, 0, 1},
        {"force tint", draw(false, false, 0, 1, &tex), opts(true, true, false, 1), true, callers, false, false, true, 0,
         5},
        {"not tintable", draw(false, false, 0, 1, &tex), opts(true, false, false, 1), true, own, false, false, true, 0,
         5},
        {"half alpha", draw(false, false, 2, 1, &tex), opts(false, false, false, 0.5f), true,
         {0.1f, 0.2f, 0.3f, 0.5f}, true, false, true, 0, 5},
        {"alpha product", draw(false, false, 0, 0.5f, &tex), opts(false, false, false, 0.5f), true,
         {0.1f, 0.2f, 0.3f, 0.25f}, true, false, true, 0, 5},
        {"alpha 0.999 is opaque", draw(false, false, 2, 0.999f, &tex), opts(false, false, false, 1), true,
         {0.1f, 0.2f, 0.3f, 0.999f}, false, false, true, 2, 5},
        {"relief", draw(false, false, -2, 1, &tex), opts(false, false, false, 1), true, own, false, false, true, -2, 5},
        {"relief off without enhanced", draw(false, false, 2, 1, &tex), opts(false, false, false, 1), false, own, false,
         false, true, 0, 5},
        {"unlit: no relief, no water", draw(false, true, 2, 1, &tex), opts(false, false, true, 1), true, own, false,
         false, false, 0, 5},
        {"water", draw(false, true, 0, 1, &tex), opts(false, false, false, 1), false, own, false, true, true, 0, 5},
    };
    for (const Case& c : cases) {
        test::RecordingRenderer r;
        r.enhanced = c.enhanced;
        GpuMesh mesh;
        // With a single frame the frame offset is 0, so first must come back as the draw's own 3.
        mesh.frames = 1;
        const DrawRange got = resolve_draw(r, mesh, c.draw, c.opts);
        EXPECT_EQ(got.first, 3) << c.what;
        EXPECT_EQ(got.count, 6) << c.what;
        EXPECT_EQ(got.color, c.color) << c.what;
        EXPECT_EQ(got.blended, c.blended) << c.what;
        EXPECT_EQ(got.water, c.water) << c.what;
        EXPECT_EQ(got.lit, c.lit) << c.what;
        EXPECT_FLOAT_EQ(got.relief, c.relief) << c.what;
        // The handle is read through the pointer, so a draw without a texture must still resolve
        // to a non-null one.
        EXPECT_EQ(got.texture->handle, c.texture) << c.what;
    }
}

TEST(DrawRules, FrameIsClampedIntoTheMesh) {
    GpuMesh mesh;
    mesh.frames = 2;
    mesh.frame_vertices = 30;
    struct Case {
        int frame, offset;
    };
    // Frames clamp to 0..1 here and are multiplied by 30 vertices: -3 becomes 0, and 99 becomes
    // frame 1 at offset 30.
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{1, 30}, Case{99, 30}}) EXPECT_EQ(frame_offset(mesh, c.frame), c.offset) << c.frame;
    mesh.frames = 0;  // a record emptied by hand
    // Clamping to frames - 1 alone would pick frame -1 and an offset of -30, before the start of
    // the vertices.
    EXPECT_EQ(frame_offset(mesh, 5), 0);
}

TEST(NormalMatrix, PointsLikeTheInverseTransposeAndStaysFiniteWhenSingular) {
    // The second and third matrices have a negative determinant, so a result that loses the sign
    // under mirroring would point the wrong way.
    const glm::mat4 cases[] = {
        glm::scale(glm::mat4(1.0f), {2, 3, 4}),
        glm::scale(glm::mat4(1.0f), {-1, 1, 1}),
        glm::rotate(glm::scale(glm::mat4(1.0f), {1, -2, 0.5f}), 0.7f, glm::vec3(1, 2, 3)),
    };
    for (const auto& m : cases) {
        const glm::mat3 expected = glm::transpose(glm::inverse(glm::mat3(m)));
        const glm::mat3 got = normal_matrix(m);
        for (const glm::vec3 n : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.3f, -0.5f, 0.8f)}) {
            // Only directions are compared, since the helper may differ from the inverse transpose
            // by a positive factor. A dot product near +1 also rejects a flipped normal, which
            // would give -1.
            const glm::vec3 a = glm::normalize(expected * n);
            const glm::vec3 b = glm::normalize(got * n);
            EXPECT_NEAR(glm::dot(a, b), 1.0f, 1e-5f);
        }
    }
    // These scales flatten one, two and all three axes, making the determinant 0.
    for (const glm::vec3 s : {glm::vec3(0, 1, 1), glm::vec3(0, 0, 1), glm::vec3(0, 0, 0)}) {
        const glm::mat3 got = normal_matrix(glm::scale(glm::mat4(1.0f), s));
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_TRUE(std::isfinite(got[c][r]));
    }
    // A flattened plane keeps the normal across its flat axis.
    EXPECT_EQ(normal_matrix(glm::scale(glm::mat4(1.0f), {1, 1, 0})) * glm::vec3(0, 0, 1), glm::vec3(0, 0, 1));
}

TEST(CameraPosition, OfRigidAndSingularViews) {
    const glm::mat4 view = glm::lookAt(glm::vec3(3, 4, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    // The view's translation column holds the eye rotated and negated, so the eye has to be
    // recovered by undoing the rotation.
    const glm::vec3 eye = camera_position(view);
    EXPECT_NEAR(glm::distance(eye, glm::vec3(3, 4, 5)), 0.0f, 1e-4f);
    // An all-zero view has no eye to recover, so only finite components are required, not a
    // particular position.
    const glm::vec3 singular = camera_position(glm::mat4(0.0f));
    EXPECT_TRUE(std::isfinite(singular.x) && std::isfinite(singular.y) && std::isfinite(singular.z));
}

}  // namespace
}  // namespace kvr
