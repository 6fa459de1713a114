#include "gamedata/smd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <glm/geometric.hpp>

#include "tools/synthgame/model_writers.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;

std::string error_of(std::string_view text) {
    return test::error_of<std::runtime_error>([&] { parse_smd(text); });
}

void expect_vec3(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ParseSmdErrors, NameTheLineAndTheReason) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "SMD line 0: missing 'version' header"},
        {"// only a comment\n\n   \n", "SMD line 3: missing 'version' header"},
        {"v\n", "SMD line 1: missing 'version' header"},
        {"\n  versio 1\n", "SMD line 2: missing 'version' header"},
        {"version 1\nbones\n", "SMD line 2: unknown section 'bones'"},
        {"version 1\nNodes\n", "SMD line 2: unknown section 'Nodes'"},
        {"version 1\nnodes\n0 root -1\n", "SMD line 3: bone name must be quoted"},
        {"version 1\nnodes\n0 \"\n", "SMD line 3: bone name must be quoted"},
        {"version 1\nnodes\n0 \"root -1\n", "SMD line 3: bone name must be quoted"},
        {"version 1\nnodes\nx \"root\" -1\n", "SMD line 3: expected number in 'x \"root\" -1'"},
        {"version 1\nnodes\n0 \"root\"\n", "SMD line 3: expected number in ''"},
        {"version 1\nnodes\n0 \"a\" -1\nend\nskeleton\n0 0 0 0 0 0 0\n",
         "SMD line 6: bone pose before 'time'"},
        {"version 1\nnodes\n0 \"a\" -1\nend\nskeleton\ntime 0\n7 0 0 0 0 0 0\n",
         "SMD line 7: pose for unknown bone 7"},
        {"version 1\nnodes\n0 \"a\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0\n",
         "SMD line 7: expected number in ''"},
        {"version 1\ntriangles\nt.bmp\n0 0 0 0 0 0 1 0 0\n", "SMD line 4: truncated triangle"},
        {"version 1\ntriangles\nt.bmp\n0 0 0 0 0 0 1 0 0\n// c\n\n", "SMD line 6: truncated triangle"},
        {"version 1\ntriangles\nt.bmp\n0 1 2 3\n", "SMD line 4: expected number in ''"},
        {"version 1\ntriangles\nt.bmp\nend\n", "SMD line 4: expected number in 'end'"},
        // Number grammar: no '+', 32-bit integers, finite floats only.
        {"version 1\ntriangles\nt.bmp\n0 +1 0 0 0 0 1 0 0\n", "SMD line 4: expected number in '+1 0 0 0 0 1 0 0'"},
        {"version 1\nnodes\n2147483648 \"a\" -1\n", "SMD line 3: expected number in '2147483648 \"a\" -1'"},
        {"version 1\ntriangles\nt.bmp\n0 1e39 0 0 0 0 1 0 0\n", "SMD line 4: expected number in '1e39 0 0 0 0 1 0 0'"},
        {"version 1\ntriangles\nt.bmp\n0 0 inf 0 0 0 1 0 0\n", "SMD line 4: expected number in 'inf 0 0 0 1 0 0'"},
        {"version 1\ntriangles\nt.bmp\n0 0 0 -infinity 0 0 1 0 0\n",
         "SMD line 4: expected number in '-infinity 0 0 1 0 0'"},
        {"version 1\nnodes\n0 \"a\" -1\nend\nskeleton\ntime 0\n0 0 0 0 nan 0 0\n",
         "SMD line 7: expected number in 'nan 0 0'"},
        {"version 1\nnodes\n0 \"a\" -1\nend\nskeleton\ntime 0\n0 0x10 0 0 0 0 0\n",
         "SMD line 7: expected number in 'x10 0 0 0 0 0'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ParseSmd, ReadsBonesFramesAndTriangles) {
    const SmdModel m = parse_smd(
        "// made by hand\r\n"
        "version 1\r\n"
        "nodes\r\n"
        "  0 \"root\" -1\r\n"
        "\t1 named \"sol kol\"  0 trailing text\r\n"
        "end\r\n"
        "skeleton\r\n"
        "time 5\r\n"
        "0 1.5 -2 3e1 0.25 .5 -0.125\r\n"
        "time 0\r\n"
        "1 1 2 3 4 5 6 // ignored\r\n"
        "1 7 8 9 0 0 1\r\n"
        "end\r\n"
        "triangles\r\n"
        "a.bmp\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "1 1 0 0 0 0 1 1 0\r\n"
        "0 0 1 0 0 0 2 0 1\r\n"
        "b bmp\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "a.bmp\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "0 0 0 0 0 0 1 0 0\r\n"
        "0 0 0 0 0 0 1 0.5 0.75\r\n"
        "end\r\n");
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].id, 0);
    EXPECT_EQ(m.bones[0].name, "root");
    EXPECT_EQ(m.bones[0].parent, -1);
    EXPECT_EQ(m.bones[1].id, 1);
    EXPECT_EQ(m.bones[1].name, "sol kol");
    EXPECT_EQ(m.bones[1].parent, 0);

    ASSERT_EQ(m.frames.size(), 2u);
    ASSERT_EQ(m.frames[0].size(), 2u);
    expect_vec3(m.frames[0][0].pos, {1.5f, -2.0f, 30.0f});
    expect_vec3(m.frames[0][0].rot, {0.25f, 0.5f, -0.125f});
    expect_vec3(m.frames[0][1].pos, {0, 0, 0});  // no pose line: zeros
    expect_vec3(m.frames[1][1].pos, {7, 8, 9});  // the later line wins
    expect_vec3(m.frames[1][1].rot, {0, 0, 1});

    ASSERT_EQ(m.mesh.materials.size(), 2u);
    EXPECT_EQ(m.mesh.materials[0].name, "a.bmp");
    EXPECT_EQ(m.mesh.materials[1].name, "b bmp");
    for (const auto& mat : m.mesh.materials) {
        EXPECT_EQ(mat.texture, mat.name);
        EXPECT_EQ(mat.diffuse, glm::vec3(1.0f));
        EXPECT_EQ(mat.transparency, 0.0f);
        EXPECT_FALSE(mat.two_sided);
    }
    ASSERT_EQ(m.mesh.objects.size(), 1u);
    const MeshObject& o = m.mesh.objects[0];
    EXPECT_EQ(o.name, "smd");
    ASSERT_EQ(o.positions.size(), 9u);
    ASSERT_EQ(o.normals.size(), 9u);
    ASSERT_EQ(o.uvs.size(), 9u);
    expect_vec3(o.positions[1], {1, 0, 0});
    expect_vec3(o.normals[2], {0, 0, 2});  // not normalised
    EXPECT_EQ(o.uvs[8], glm::vec2(0.5f, 0.75f));
    ASSERT_EQ(o.groups.size(), 2u);
    EXPECT_EQ(o.groups[0].material, 0);
    EXPECT_EQ(o.groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(o.groups[1].material, 1);
    EXPECT_EQ(o.groups[1].indices, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(m.vertex_bones, (std::vector<std::int32_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ParseSmd, HeaderAndSectionEdges) {
    // "version" followed by other letters passes; a section cut off by the
    // end of the text is kept.
    const SmdModel m = parse_smd("versionXYZ\nnodes\n0 \"k\xF6k\" -1");
    ASSERT_EQ(m.bones.size(), 1u);
    EXPECT_EQ(m.bones[0].name, "k\xF6k");  // the file's bytes, not converted
    EXPECT_TRUE(m.frames.empty());
    EXPECT_TRUE(m.mesh.objects.empty());
    EXPECT_TRUE(m.vertex_bones.empty());

    // A material line is the whole trimmed line; its texture is converted.
    const SmdModel t = parse_smd("version 1\ntriangles\n  \xFE\x65hir.bmp \n0 0 0 0 0 0 1 0 0\n"
                                 "0 0 0 0 0 0 1 0 0\n0 0 0 0 0 0 1 0 0\n");
    ASSERT_EQ(t.mesh.materials.size(), 1u);
    EXPECT_EQ(t.mesh.materials[0].name, "\xFE\x65hir.bmp");
    EXPECT_EQ(t.mesh.materials[0].texture, "\xC5\x9F\x65hir.bmp");
    EXPECT_EQ(t.mesh.objects.size(), 1u);

    const SmdModel empty = parse_smd("version 1\ntriangles\nend\nskeleton\nend\n");
    EXPECT_TRUE(empty.mesh.objects.empty());
    EXPECT_TRUE(empty.mesh.materials.empty());
    EXPECT_TRUE(empty.frames.empty());
}

TEST(ParseSmd, PosesGoToTheFirstBoneOfAnId) {
    const SmdModel m = parse_smd(
        "version 1\nnodes\n3 \"a\" -1\n3 \"b\" -1\nend\nskeleton\ntime 0\n3 1 2 3 0 0 0\nend\n");
    ASSERT_EQ(m.frames.size(), 1u);
    expect_vec3(m.frames[0][0].pos, {1, 2, 3});
    expect_vec3(m.frames[0][1].pos, {0, 0, 0});
}

TEST(ParseSmd, APoseForABoneNamedAfterItsTimeLineIsKept) {
    // Bone 2 arrives after "time 0": its pose line in that frame extends the
    // frame instead of writing past it; bone 1 gets a zero pose.
    const SmdModel m = parse_smd(
        "version 1\nnodes\n0 \"a\" -1\nend\nskeleton\ntime 0\n0 1 0 0 0 0 0\nend\n"
        "nodes\n1 \"b\" 0\n2 \"c\" 0\nend\nskeleton\n2 0 5 0 0 0 0\ntime 1\n1 0 0 6 0 0 0\nend\n");
    ASSERT_EQ(m.frames.size(), 2u);
    ASSERT_EQ(m.frames[0].size(), 3u);
    expect_vec3(m.frames[0][0].pos, {1, 0, 0});
    expect_vec3(m.frames[0][1].pos, {0, 0, 0});
    expect_vec3(m.frames[0][2].pos, {0, 5, 0});
    ASSERT_EQ(m.frames[1].size(), 3u);
    expect_vec3(m.frames[1][1].pos, {0, 0, 6});
}

// A model text: bones, one rest frame, one triangle whose three corners
// follow the given bones.
synth::SmdFile skeleton(std::vector<SmdBone> bones, std::vector<SmdBonePose> rest) {
    synth::SmdFile f;
    f.bones = std::move(bones);
    f.frames.push_back(std::move(rest));
    return f;
}

SmdBonePose pose(glm::vec3 pos, glm::vec3 rot = glm::vec3(0.0f)) { return {pos, rot}; }

void add_triangle(synth::SmdFile& f, std::array<synth::SmdVertex, 3> corners) {
    f.triangles.push_back({"skin.bmp", corners});
}

TEST(SmdPose, ABoneTurnedAQuarterAboutZTurnsItsVertices) {
    auto model = skeleton({{0, "root", -1}}, {pose({0, 0, 0})});
    add_triangle(model, {synth::SmdVertex{0, {1, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{0, {0, 1, 0}, {0, 0, 1}, {0, 0}},
                         synth::SmdVertex{0, {2, 0, 1}, {0, 2, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    const SmdModel a = parse_smd(synth::write_smd(skeleton({{0, "root", -1}}, {pose({0, 0, 0}, {0, 0, kQuarter})})));
    const Mesh posed = smd_pose(m, a, 0);
    const MeshObject& o = posed.objects.at(0);
    expect_vec3(o.positions[0], {0, 1, 0});
    expect_vec3(o.positions[1], {-1, 0, 0});
    expect_vec3(o.positions[2], {0, 2, 1});
    expect_vec3(o.normals[0], {0, 1, 0});
    expect_vec3(o.normals[1], {0, 0, 1});
    expect_vec3(o.normals[2], {-2, 0, 0});
    // The model itself is not touched.
    expect_vec3(m.mesh.objects[0].positions[0], {1, 0, 0});
}

TEST(SmdPose, SkinsThroughTheRestPoseOfAChain) {
    // Rest: root at (0,0,10), child 2 further along x; a vertex at the
    // child's rest place (2,0,10). The animation turns the root a quarter
    // about z and moves it to (5,0,0); the rotations apply Rx first, then
    // Ry, then Rz, then the translation.
    auto model = skeleton({{0, "kok", -1}, {1, "kol", 0}}, {pose({0, 0, 10}), pose({2, 0, 0})});
    add_triangle(model, {synth::SmdVertex{1, {2, 0, 10}, {0, 0, 3}, {0, 0}},
                         synth::SmdVertex{1, {3, 0, 10}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{0, {0, 0, 10}, {1, 0, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    const SmdModel a = parse_smd(synth::write_smd(
        skeleton({{0, "kok", -1}, {1, "kol", 0}}, {pose({5, 0, 0}, {0, 0, kQuarter}), pose({2, 0, 0})})));
    const MeshObject o = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(o.positions[0], {5, 2, 0});
    expect_vec3(o.positions[1], {5, 3, 0});
    expect_vec3(o.positions[2], {5, 0, 0});
    // Rotated, not translated, length kept.
    expect_vec3(o.normals[0], {0, 0, 3});
    expect_vec3(o.normals[1], {0, 1, 0});

    // Rotation order: with a quarter turn about x and one about z, the x turn
    // acts first (it keeps the child's offset along x) and the z turn then
    // takes it to +y; the other order would end up along z.
    const SmdModel b = parse_smd(synth::write_smd(
        skeleton({{0, "kok", -1}, {1, "kol", 0}}, {pose({0, 0, 10}, {kQuarter, 0, kQuarter}), pose({2, 0, 0})})));
    const MeshObject ob = smd_pose(m, b, 0).objects.at(0);
    // Child offset (2,0,0): Rx keeps it, Rz turns it to (0,2,0).
    expect_vec3(ob.positions[0], {0, 2, 10});
    // Normal (1,0,0) of the root vertex: Rx keeps it, Rz turns it to +y.
    expect_vec3(ob.normals[2], {0, 1, 0});
}

TEST(SmdPose, BonesResolveWhateverTheirOrder) {
    // A chain grandchild, child, root listed against parent order; each bone
    // 1 along x from its parent. The vertex sits at the grandchild (3,0,0).
    const std::vector<SmdBone> bones = {{2, "uc", 1}, {1, "orta", 0}, {0, "kok", -1}};
    auto model = skeleton(bones, {pose({1, 0, 0}), pose({1, 0, 0}), pose({1, 0, 0})});
    add_triangle(model, {synth::SmdVertex{2, {3, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{1, {2, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{0, {1, 0, 0}, {1, 0, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    const SmdModel a = parse_smd(
        synth::write_smd(skeleton(bones, {pose({1, 0, 0}), pose({1, 0, 0}), pose({1, 0, 0}, {0, 0, kQuarter})})));
    const MeshObject o = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(o.positions[0], {1, 2, 0});
    expect_vec3(o.positions[1], {1, 1, 0});
    expect_vec3(o.positions[2], {1, 0, 0});
    expect_vec3(o.normals[0], {0, 1, 0});
}

TEST(SmdPose, CircularParentsStayPutAndDoNotHang) {
    // Bones 0 and 1 are each other's parent; bone 2 hangs below them.
    const std::vector<SmdBone> bones = {{0, "a", 1}, {1, "b", 0}, {2, "c", 1}, {3, "d", 3}};
    auto model = skeleton(bones, {pose({1, 0, 0}), pose({1, 0, 0}), pose({1, 0, 0}), pose({0, 1, 0})});
    add_triangle(model, {synth::SmdVertex{0, {4, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{2, {5, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{3, {6, 0, 0}, {1, 0, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    std::vector<SmdBonePose> turned(4, pose({1, 0, 0}, {0, 0, kQuarter}));
    const SmdModel a = parse_smd(synth::write_smd(skeleton(bones, turned)));
    const MeshObject o = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(o.positions[0], {4, 0, 0});
    expect_vec3(o.positions[1], {5, 0, 0});
    expect_vec3(o.positions[2], {6, 0, 0});
}

TEST(SmdPose, DuplicateIdsMeanTheFirstBoneForVerticesAndChildren) {
    // Two bones with id 0; the child (id 1) and the vertices name id 0. Only
    // the first bone 0 is turned by the animation.
    const std::vector<SmdBone> bones = {{0, "ilk", -1}, {0, "ikinci", -1}, {1, "cocuk", 0}};
    auto model = skeleton(bones, {pose({0, 0, 0}), pose({0, 0, 0}), pose({1, 0, 0})});
    add_triangle(model, {synth::SmdVertex{0, {1, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{1, {1, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{9, {1, 0, 0}, {1, 0, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    const SmdModel a = parse_smd(
        synth::write_smd(skeleton({{0, "ilk", -1}}, {pose({0, 0, 0}, {0, 0, kQuarter})})));
    const MeshObject o = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(o.positions[0], {0, 1, 0});  // bone "ilk"
    expect_vec3(o.positions[1], {0, 1, 0});  // the child follows "ilk"
    expect_vec3(o.positions[2], {1, 0, 0});  // id 9 names no bone
}

TEST(SmdPose, FramesBeyondTheEndUnmatchedBonesAndMissingData) {
    auto model = skeleton({{0, "kok", -1}, {1, "sapka", 0}}, {pose({0, 0, 0}), pose({0, 0, 1})});
    add_triangle(model, {synth::SmdVertex{0, {1, 0, 0}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{1, {0, 0, 1}, {1, 0, 0}, {0, 0}},
                         synth::SmdVertex{0, {0, 0, 0}, {1, 0, 0}, {0, 0}}});
    const SmdModel m = parse_smd(synth::write_smd(model));
    synth::SmdFile anim;
    anim.bones = {{5, "kok", -1}, {6, "baska", 5}};
    for (int f = 0; f < 3; ++f) {
        anim.frames.push_back({pose({0, 0, 0}, {0, 0, kQuarter * static_cast<float>(f)}), pose({9, 9, 9})});
    }
    const SmdModel a = parse_smd(synth::write_smd(anim));
    // Frame 10 of three is the last: a half turn.
    const MeshObject o = smd_pose(m, a, 10).objects.at(0);
    expect_vec3(o.positions[0], {-1, 0, 0});
    expect_vec3(o.positions[1], {0, 0, 1});  // "sapka" keeps its rest pose under the turned root
    expect_vec3(smd_pose(m, a, 1).objects.at(0).positions[0], {0, 1, 0});

    // Without frames or without an object the mesh comes back unposed.
    const SmdModel no_frames = parse_smd("version 1\nnodes\n0 \"kok\" -1\nend\n");
    expect_vec3(smd_pose(m, no_frames, 0).objects.at(0).positions[0], {1, 0, 0});
    SmdModel frameless_model = m;
    frameless_model.frames.clear();
    expect_vec3(smd_pose(frameless_model, a, 2).objects.at(0).positions[0], {1, 0, 0});
    EXPECT_TRUE(smd_pose(no_frames, a, 0).objects.empty());
}

TEST(SmdPose, StaysWithinShortFramesAndVertexLists) {
    // The model's first frame has entries for one of its two bones, and the
    // animation's frame is shorter than its bone list.
    SmdModel m = parse_smd(
        "version 1\nnodes\n0 \"kok\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n"
        "nodes\n1 \"el\" 0\nend\n"
        "triangles\nt\n1 1 0 0 0 0 1 0 0\n1 0 1 0 0 0 1 0 0\n0 0 1 0 0 0 1 0 0\nend\n");
    ASSERT_EQ(m.frames[0].size(), 1u);
    SmdModel a = parse_smd("version 1\nnodes\n0 \"kok\" -1\nend\nskeleton\ntime 0\nend\n"
                           "nodes\n1 \"el\" 0\nend\n");
    a.frames[0] = {pose({0, 0, 0}, {0, 0, kQuarter})};
    const MeshObject o = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(o.positions[0], {0, 1, 0});   // "el" has no pose: follows its parent
    expect_vec3(o.positions[2], {-1, 0, 0});  // "kok"
    // Fewer vertex bones than vertices: the rest stay in place.
    m.vertex_bones.resize(1);
    const MeshObject p = smd_pose(m, a, 0).objects.at(0);
    expect_vec3(p.positions[0], {0, 1, 0});
    expect_vec3(p.positions[2], {0, 1, 0});
}

}  // namespace
}  // namespace kvr
