// Ray-traced sun shadows and sea occlusion in the Vulkan back end on
// lavapipe, under the validation layer: which draws cast shadows, what the
// shadow and the sea's reflection look like, the instance records and room
// of the top-level structure, and a hundred frames of casters coming and
// going.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gamedata/image.h"
#include "render/vk.h"
#include "render/vk_renderer.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_validated_fixture.h"

namespace kvr {
namespace {

// A closed box between corners lo and hi, faces facing out.
Mesh box_mesh(MeshMaterial m, glm::vec3 lo, glm::vec3 hi) {
    Mesh mesh;
    mesh.materials.push_back(std::move(m));
    MeshObject o;
    o.name = "box";
    const glm::vec3 d = hi - lo;
    // Each face: origin, e1, e2 with cross(e1, e2) pointing out.
    const glm::vec3 faces[6][3] = {
        {lo, {0, d.y, 0}, {d.x, 0, 0}},                  // -z
        {{lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}},  // +z
        {lo, {0, 0, d.z}, {0, d.y, 0}},                  // -x
        {{hi.x, lo.y, lo.z}, {0, d.y, 0}, {0, 0, d.z}},  // +x
        {lo, {d.x, 0, 0}, {0, 0, d.z}},                  // -y
        {{lo.x, hi.y, lo.z}, {0, 0, d.z}, {d.x, 0, 0}},  // +y
    };
    for (const auto& f : faces) {
        const auto base = static_cast<std::uint32_t>(o.positions.size());
        const glm::vec3 n = glm::normalize(glm::cross(f[1], f[2]));
        for (const glm::vec3& p : {f[0], f[0] + f[1], f[0] + f[1] + f[2], f[0] + f[2]}) {
            o.positions.push_back(p);
            o.normals.push_back(n);
        }
        o.uvs.insert(o.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        if (o.groups.empty()) o.groups.push_back({0, {}});
        o.groups[0].indices.insert(o.groups[0].indices.end(),
                                   {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh.objects.push_back(std::move(o));
    return mesh;
}

// A square in the plane y = 0 from (x0, z0) to (x1, z1), facing up.
Mesh ground_mesh(MeshMaterial m, float x0, float z0, float x1, float z1) {
    return test::square_mesh(std::move(m), {x0, 0, z0}, {0, 0, z1 - z0}, {x1 - x0, 0, 0});
}

// Where world point p shows on the window, top row first.
std::array<int, 2> on_screen(const Renderer& r, glm::vec3 p, int width, int height) {
    const glm::vec4 c = r.proj * r.view * glm::vec4(p, 1.0f);
    const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width);
    const float y = (0.5f - c.y / c.w * 0.5f) * static_cast<float>(height);
    return {static_cast<int>(x), static_cast<int>(y)};
}

int brightness(const Image& img, std::array<int, 2> at) {
    const auto i = (static_cast<std::size_t>(at[1]) * static_cast<std::size_t>(img.width) + at[0]) * 4;
    return (img.rgba.at(i) + img.rgba.at(i + 1) + img.rgba.at(i + 2)) / 3;
}

// Saves a picture for a person to look at when KVR_TEST_PICTURES names a
// folder.
void keep_picture(const Image& img, const std::string& name) {
    if (const char* dir = std::getenv("KVR_TEST_PICTURES")) save_png(std::string(dir) + "/" + name + ".png", img);
}

class VkRt : public test::VkValidatedTest {
protected:
    void SetUp() override {
        test::VkValidatedTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(r->ray_tracing_supported()) << "lavapipe without ray queries";
    }
};

TEST_F(VkRt, OnlyOpaqueCastingDrawsWithRaysOnBecomeInstances) {
    GpuMesh solid = r->upload(box_mesh(test::material(""), {0, 0, 0}, {1, 1, 1}), glm::mat4(1.0f), {});
    MeshMaterial glass = test::material("");
    glass.transparency = 0.5f;
    GpuMesh clear = r->upload(box_mesh(glass, {0, 0, 0}, {1, 1, 1}), glm::mat4(1.0f), {});
    EXPECT_NE(r->meshes.at(solid.id).blas, VK_NULL_HANDLE);
    EXPECT_NE(r->meshes.at(solid.id).blas_address, 0u);
    EXPECT_EQ(r->meshes.at(clear.id).blas, VK_NULL_HANDLE);
    EXPECT_EQ(r->meshes.at(clear.id).blas_address, 0u);

    struct Case {
        const char* what;
        bool rays;
        bool casts;
        bool unlit;
        bool glass;
        std::size_t instances;
    };
    const Case cases[] = {
        {"casting", true, true, false, false, 1},
        {"not casting", true, false, false, false, 0},
        {"rays off", false, true, false, false, 0},
        {"unlit", true, true, true, false, 0},
        {"blended mesh has no structure", true, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->set_ray_tracing(c.rays);
        begin();
        DrawOpts o;
        o.casts_shadow = c.casts;
        o.unlit = c.unlit;
        const glm::mat4 model = glm::translate(glm::mat4(1.0f), {1, 2, 3});
        r->draw(c.glass ? clear : solid, model, o);
        ASSERT_EQ(r->instances.size(), c.instances);
        if (c.instances) {
            EXPECT_EQ(r->instances[0].blas_address, r->meshes.at(solid.id).blas_address);
            EXPECT_EQ(r->instances[0].model, model);
        }
        r->end_window();
    }
    r->destroy(solid);
    r->destroy(clear);
}

TEST_F(VkRt, InstanceRecordsCarryTheModelRowsAndOpaqueNoCullFlags) {
    vk::RtInstance in;
    in.model = glm::translate(glm::mat4(1.0f), {4, 5, 6}) * glm::rotate(glm::mat4(1.0f), 1.0f, {0, 1, 0});
    in.blas_address = 0x123456789aULL;
    const VkAccelerationStructureInstanceKHR rec = vk::instance_record(in);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(rec.transform.matrix[row][col], in.model[col][row]);
    }
    EXPECT_FLOAT_EQ(rec.transform.matrix[0][3], 4.0f);
    EXPECT_FLOAT_EQ(rec.transform.matrix[2][3], 6.0f);
    EXPECT_EQ(rec.instanceCustomIndex, 0u);
    EXPECT_EQ(rec.mask, 0xFFu);
    EXPECT_EQ(rec.instanceShaderBindingTableRecordOffset, 0u);
    EXPECT_EQ(rec.flags, 5u);
    EXPECT_EQ(rec.accelerationStructureReference, in.blas_address);

    const std::pair<std::size_t, std::size_t> rooms[] = {{0, 256}, {1, 256}, {10, 256}, {128, 256}, {129, 258},
                                                         {300, 600}};
    for (const auto& [need, room] : rooms) EXPECT_EQ(vk::instance_room(need), room) << need;
}

TEST(VkRtRanges, OnlyOpaqueRangesWithATriangleBlockLight) {
    Texture solid, see_through;
    see_through.translucent = true;
    struct Case {
        const char* what;
        std::int32_t first, count;
        float alpha;
        const Texture* texture;
        std::uint32_t triangles;  // 0: left out
    };
    const Case cases[] = {
        {"opaque", 0, 6, 1.0f, nullptr, 2},
        {"just opaque", 6, 3, 0.999f, &solid, 1},
        {"blended", 0, 6, 0.998f, nullptr, 0},
        {"see-through texture", 0, 6, 1.0f, &see_through, 0},
        {"two vertices", 0, 2, 1.0f, nullptr, 0},
        {"four vertices hold one triangle", 2, 4, 1.0f, nullptr, 1},
        {"past the uploaded vertices", 8, 6, 1.0f, nullptr, 0},
        {"negative start", -3, 6, 1.0f, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpuMesh mesh;
        GpuMesh::Draw d;
        d.first = c.first;
        d.count = c.count;
        d.alpha = c.alpha;
        d.texture = c.texture;
        mesh.draws.push_back(d);
        const auto ranges = vk::blas_ranges(mesh, 12);
        if (c.triangles == 0) {
            EXPECT_TRUE(ranges.empty());
            continue;
        }
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].first, static_cast<std::uint32_t>(c.first));
        EXPECT_EQ(ranges[0].count, static_cast<std::uint32_t>(c.count));
        EXPECT_EQ(ranges[0].triangles, c.triangles);
    }
}

// Ground lit by a sun slanting towards +x; a box above and to the left of
// the middle throws its shadow onto the middle of the ground.
class VkRtShadow : public VkRt {
protected:
    void SetUp() override {
        VkRt::SetUp();
        if (HasFatalFailure()) return;
        r->light_dir = {1, -1, 0};
        r->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
        r->view = glm::lookAt(glm::vec3(0, 8, 0.01f), glm::vec3(0, 0, 0), glm::vec3(0, 0, -1));
        ground = r->upload(ground_mesh(test::material("", {1, 1, 1}), -5, -5, 5, 5), glm::mat4(1.0f), {});
        box = r->upload(box_mesh(test::material("", {1, 0, 0}), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}),
                        glm::mat4(1.0f), {});
    }
    void TearDown() override {
        if (r) {
            r->destroy(ground);
            r->destroy(box);
        }
        VkRt::TearDown();
    }
    // One frame: the ground, and the box lifted to 1.5..2.5 and moved 2 to
    // the left, so that its shadow falls round the origin.
    Image frame(bool casts) {
        begin({0, 0, 0});
        r->draw(ground, glm::mat4(1.0f), DrawOpts{});
        DrawOpts o;
        o.casts_shadow = casts;
        r->draw(box, glm::translate(glm::mat4(1.0f), {-2, 1.5f, 0}), o);
        const Image out = read();
        r->end_window();
        return out;
    }
    GpuMesh ground, box;
};

TEST_F(VkRtShadow, ACastingBoxDarkensTheGroundBelowOnlyWithRaysOn) {
    const auto shadowed = on_screen(*r, {0, 0, 0}, kWidth, kHeight);
    const auto open = on_screen(*r, {2.5f, 0, 2.5f}, kWidth, kHeight);
    // Lit: ambient + diffuse * cos 45 degrees; shadowed: ambient only.
    const int lit = static_cast<int>(255 * (0.45f + 0.75f * 0.7071f));
    const int dark = static_cast<int>(255 * 0.45f);
    struct Case {
        const char* what;
        bool rays;
        bool casts;
        int middle;
    };
    const Case cases[] = {
        {"rays on", true, true, dark},
        {"rays off", false, true, lit},
        {"box not casting", true, false, lit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->set_ray_tracing(c.rays);
        const Image out = frame(c.casts);
        keep_picture(out, std::string("shadow ") + c.what);
        EXPECT_NEAR(brightness(out, shadowed), c.middle, 6);
        EXPECT_NEAR(brightness(out, open), lit, 6);
    }
}

TEST_F(VkRtShadow, ABoxLeftOutOfTheViewStillCastsItsShadow) {
    r->set_ray_tracing(true);
    begin({0, 0, 0});
    const std::size_t queued = r->commands.size();
    DrawOpts o;
    o.casts_shadow = true;
    r->draw_outside_view(box, glm::translate(glm::mat4(1.0f), {-2, 1.5f, 0}), o);
    // Nothing is queued for drawing, yet the box is a caster of the frame.
    EXPECT_EQ(r->commands.size(), queued);
    ASSERT_EQ(r->instances.size(), 1u);
    r->draw(ground, glm::mat4(1.0f), DrawOpts{});
    const Image out = read();
    r->end_window();
    keep_picture(out, "shadow of a box outside the view");
    EXPECT_NEAR(brightness(out, on_screen(*r, {0, 0, 0}, kWidth, kHeight)), static_cast<int>(255 * 0.45f), 6);
    // The box itself is not drawn where it stands: no red over the ground.
    const auto at = on_screen(*r, {-2, 2.5f, 0}, kWidth, kHeight);
    const std::size_t i = (std::size_t(at[1]) * std::size_t(out.width) + std::size_t(at[0])) * 4;
    EXPECT_LT(out.rgba.at(i) - out.rgba.at(i + 1), 40) << "box drawn";
}

TEST_F(VkRtShadow, AFrameWithoutCastersLeavesEverythingLit) {
    // Built first with a caster, then empty: the empty structure hides nothing.
    frame(true);
    frame(true);
    const Image out = frame(false);
    const int lit = static_cast<int>(255 * (0.45f + 0.75f * 0.7071f));
    EXPECT_NEAR(brightness(out, on_screen(*r, {0, 0, 0}, kWidth, kHeight)), lit, 6);
    EXPECT_TRUE(r->instances.empty());
}

TEST_F(VkRtShadow, AStillSceneBuildsItsTopLevelStructureOncePerSlot) {
    r->set_ray_tracing(true);
    const auto middle = on_screen(*r, {0, 0, 0}, kWidth, kHeight);
    const int lit = static_cast<int>(255 * (0.45f + 0.75f * 0.7071f));
    const int dark = static_cast<int>(255 * 0.45f);
    const std::uint64_t first = r->tlas_builds;
    // Four frames of the same casters: each of the two frame slots builds
    // once, and reading a frame back shares its structure.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(brightness(frame(true), middle), dark, 6) << i;
    EXPECT_EQ(r->tlas_builds - first, 2u);
    // The caster gone: that slot builds again and the shadow goes.
    EXPECT_NEAR(brightness(frame(false), middle), lit, 6);
    EXPECT_EQ(r->tlas_builds - first, 3u);
    // A bottom-level structure released: both slots build again, though
    // their casters are the same.
    GpuMesh spare = r->upload(box_mesh(test::material(""), {0, 0, 0}, {1, 1, 1}), glm::mat4(1.0f), {});
    r->destroy(spare);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(brightness(frame(true), middle), dark, 6) << i;
    EXPECT_EQ(r->tlas_builds - first, 5u);
}

TEST_F(VkRtShadow, AnAnimatedMeshCastsTheShadowOfItsFirstFrameWhateverFrameIsDrawn) {
    // Frame 0 is the fixture's box; frame 1 the same box moved 2.5 forward
    // and 3 back, where its own shadow would fall round (3, 0, -3).
    const std::vector<Mesh> frames = {
        box_mesh(test::material("", {1, 0, 0}), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}),
        box_mesh(test::material("", {1, 0, 0}), {2.5f, 0, -3.5f}, {3.5f, 1, -2.5f}),
    };
    GpuMesh animated = r->upload_frames(frames, glm::mat4(1.0f), {});
    ASSERT_EQ(animated.frames, 2);
    r->set_ray_tracing(true);
    begin({0, 0, 0});
    r->draw(ground, glm::mat4(1.0f), DrawOpts{});
    DrawOpts o;
    o.casts_shadow = true;
    o.frame = 1;
    r->draw(animated, glm::translate(glm::mat4(1.0f), {-2, 1.5f, 0}), o);
    const Image out = read();
    r->end_window();
    keep_picture(out, "shadow of an animated mesh");
    const int lit = static_cast<int>(255 * (0.45f + 0.75f * 0.7071f));
    const int dark = static_cast<int>(255 * 0.45f);
    // The shadow is the first frame's, under where that box would be...
    EXPECT_NEAR(brightness(out, on_screen(*r, {0, 0, 0}, kWidth, kHeight)), dark, 6);
    // ...not the drawn frame's.
    EXPECT_NEAR(brightness(out, on_screen(*r, {3, 0, -3}, kWidth, kHeight)), lit, 6);
    // The drawn frame is the later one: nothing red over the origin.
    const auto at = on_screen(*r, {-2, 2.5f, 0}, kWidth, kHeight);
    const std::size_t i = (std::size_t(at[1]) * std::size_t(out.width) + std::size_t(at[0])) * 4;
    EXPECT_LT(out.rgba.at(i) - out.rgba.at(i + 1), 40) << "frame 0 drawn";
    r->destroy(animated);
}

TEST_F(VkRt, TheSeaLosesItsSkyWhereATallObjectStandsInTheReflection) {
    test::Pictures pics;
    pics.add("deniz.jpg", test::solid_picture(4, 4, {60, 90, 110, 255}));
    GpuMesh sea = r->upload(ground_mesh(test::material("deniz.jpg"), -30, -30, 30, 30), glm::mat4(1.0f),
                            pics.resolver());
    // A tall green wall behind the sea's middle, seen over the water.
    GpuMesh wall = r->upload(box_mesh(test::material("", {0, 1, 0}), {-2, 0, -6}, {2, 12, -5}), glm::mat4(1.0f), {});
    r->light_dir = {0.3f, -1.0f, -0.4f};
    r->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 200.0f);
    r->view = glm::lookAt(glm::vec3(0, 1.5f, 8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const auto shot = [&](bool rays) {
        r->set_ray_tracing(rays);
        begin({0, 0, 0});
        r->draw(sea, glm::mat4(1.0f), DrawOpts{});
        DrawOpts o;
        o.casts_shadow = true;
        r->draw(wall, glm::mat4(1.0f), o);
        const Image out = read();
        r->end_window();
        keep_picture(out, rays ? "sea rays on" : "sea rays off");
        return out;
    };
    const Image on = shot(true);
    const Image off = shot(false);
    // Water in front of the wall reflects it; water well to the side
    // reflects open sky either way.
    const auto front = on_screen(*r, {0, 0, 2}, kWidth, kHeight);
    const auto side = on_screen(*r, {-7, 0, 2}, kWidth, kHeight);
    EXPECT_LT(brightness(on, front), brightness(off, front) - 15);
    EXPECT_NEAR(brightness(on, side), brightness(off, side), 3);
    r->destroy(sea);
    r->destroy(wall);
}

TEST_F(VkRt, HundredFramesOfCastersComingAndGoingAreClean) {
    r->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    r->view = glm::lookAt(glm::vec3(0, 6, 6), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    GpuMesh ground = r->upload(ground_mesh(test::material("", {1, 1, 1}), -5, -5, 5, 5), glm::mat4(1.0f), {});
    std::vector<GpuMesh> live;
    std::size_t most = 0;
    for (int frame = 0; frame < 100; ++frame) {
        // A caster made every frame, the oldest released once four live.
        live.push_back(r->upload(box_mesh(test::material(""), {0, 0, 0}, {0.3f, 0.3f, 0.3f}), glm::mat4(1.0f), {}));
        if (live.size() > 4) {
            r->destroy(live.front());
            live.erase(live.begin());
        }
        // Now and then a crowd outgrows the instance room, and now and then
        // the rays go off for a frame.
        const int copies = frame % 20 == 7 ? 300 : frame % 3;
        r->set_ray_tracing(frame % 17 != 5);
        begin();
        r->draw(ground, glm::mat4(1.0f), DrawOpts{});
        DrawOpts o;
        o.casts_shadow = true;
        for (int k = 0; k < copies; ++k) {
            for (const GpuMesh& m : live) {
                const float a = static_cast<float>(frame * 7 + k);
                r->draw(m, glm::translate(glm::mat4(1.0f), {std::sin(a) * 3, 1, std::cos(a) * 3}), o);
            }
        }
        most = std::max(most, r->instances.size());
        if (frame % 10 == 0) read();
        r->end_window();
    }
    EXPECT_EQ(most, 300u * 4u);
    // The slot that drew the crowd made room for twice as many.
    EXPECT_TRUE(r->frame_slots[0].instance_capacity == 2400 || r->frame_slots[1].instance_capacity == 2400);
    for (GpuMesh& m : live) r->destroy(m);
    r->destroy(ground);
}

}  // namespace
}  // namespace kvr
