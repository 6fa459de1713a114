/*
 * Builds small 3DS files in memory and checks either the Mesh that load_3ds returns or the exact
 * text of the error it throws. A chunk starts with a two-byte id and a four-byte length, and that
 * length counts these six header bytes, so the offsets in the expected messages can be added up by
 * hand. The helpers wrap one another: a callback writes the innermost chunks, and editor_file,
 * material_from or object_file puts the enclosing ones around it. The tests run from the outer
 * chunks inwards: headers, materials, objects, then normals from smoothing words.
 */
#include "gamedata/tds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include <glm/geometric.hpp>

#include "tests/support/test_support.h"
#include "tools/synthgame/model_writers.h"

namespace kvr {
namespace {

using synth::ChunkWriter;
using Bytes = std::vector<std::uint8_t>;

// Gives the message of the std::runtime_error that loading the bytes raises, so that a test can
// compare the whole text, offset included.
std::string error_of(const Bytes& data) {
    return test::error_of<std::runtime_error>([&] { load_3ds(data); });
}

// A main chunk holding one editor chunk whose body `fill` writes.
Bytes editor_file(const std::function<void(ChunkWriter&)>& fill) {
    // Chunks close in the reverse order of opening, so `fill` must end each chunk it begins. One
    // left open would take the end meant for the editor chunk, and the lengths around it would be
    // wrong.
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    fill(w);
    w.end();
    w.end();
    return w.take();
}

// A material chunk whose body `fill` writes.
MeshMaterial material_from(const std::function<void(ChunkWriter&)>& fill) {
    const Mesh mesh = load_3ds(editor_file([&](ChunkWriter& w) {
        w.begin(0xAFFF);
        fill(w);
        w.end();
    }));
    EXPECT_EQ(mesh.materials.size(), 1u);
    // EXPECT_EQ records a failure but lets the function go on, so the empty list has to be handled
    // before element 0 is read.
    return mesh.materials.empty() ? MeshMaterial{} : mesh.materials[0];
}

// Compares each component on its own, so a failure names the axis. A NaN in the result fails too,
// because no comparison with NaN holds.
void expect_vec3(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Writes a whole vertex chunk: header, 16-bit count, then 12 bytes per vertex. Eight vertices take
// 6 + 2 + 96 = 104 bytes, a size that the offsets expected further down rely on. The count is
// narrowed to 16 bits, so a list may hold at most 65,535 entries.
void vertices(ChunkWriter& w, const std::vector<glm::vec3>& ps) {
    w.begin(0x4110);
    w.u16(static_cast<std::uint16_t>(ps.size()));
    for (const auto& p : ps) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
}

// Writes just the count and the records, not the chunk around them. The caller opens and closes
// 0x4120 itself, because material lists and smoothing words are sub-chunks that follow the records
// inside that same chunk. A record is 8 bytes: three vertex indices and a fourth word, zero here.
void face_records(ChunkWriter& w, const std::vector<std::array<std::uint16_t, 3>>& faces) {
    w.u16(static_cast<std::uint16_t>(faces.size()));
    for (const auto& f : faces) {
        w.u16(f[0]);
        w.u16(f[1]);
        w.u16(f[2]);
        w.u16(0);
    }
}

// Assigns faces to a material by name. The numbers count the face records from 0 and are written
// unchecked, so a test can pass repeated or out-of-range ones.
void face_material(ChunkWriter& w, std::string_view name, const std::vector<std::uint16_t>& faces) {
    w.begin(0x4130);
    w.str(name);
    w.u16(static_cast<std::uint16_t>(faces.size()));
    for (const auto f : faces) w.u16(f);
    w.end();
}

// A truncation message gives the offset of the field that could not be read: with two bytes the id
// at 0 is complete and the length at 2 is missing. A bad length is reported at the start of the
// chunk instead.
TEST(Load3dsHeader, ReportsBrokenMainChunks) {
    Bytes wrong_id;
    {
        ChunkWriter w;
        // An empty chunk has the valid length 6, so the id is the one thing wrong with this file.
        w.begin(0x1234);
        w.end();
        wrong_id = w.take();
    }
    // The length is little-endian: 20 in a file of 8 bytes reaches past the end, while the 5 below
    // is smaller than the header it has to include.
    Bytes too_long = {0x4D, 0x4D, 20, 0, 0, 0, 0, 0};
    Bytes too_short = {0x4D, 0x4D, 5, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        Bytes data;
        const char* message;
    } cases[] = {
        {"empty", {}, "3DS: truncated chunk at offset 0"},
        {"one byte", {0x4D}, "3DS: truncated chunk at offset 0"},
        {"id only", {0x4D, 0x4D}, "3DS: truncated chunk at offset 2"},
        {"five bytes", {0x4D, 0x4D, 6, 0, 0}, "3DS: truncated chunk at offset 2"},
        {"length past the file", too_long, "3DS: bad chunk 0x4D4D length at offset 0"},
        {"length below six", too_short, "3DS: bad chunk 0x4D4D length at offset 0"},
        {"not the main chunk", wrong_id, "3DS: missing 0x4D4D main chunk"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.data), c.message) << c.what;
}

TEST(Load3dsHeader, IgnoresTrailingBytesAndFilesWithoutEditorData) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x0002);
    w.u32(3);
    w.end();
    w.end();
    // The main chunk ends at 6 + 10 = 16 and these 13 bytes lie behind it. A reader that went on
    // to the end of the file would take "tr" for an id and the next four letters for a length.
    w.raw("trailing junk");
    const Mesh mesh = load_3ds(w.bytes());
    EXPECT_TRUE(mesh.materials.empty());
    EXPECT_TRUE(mesh.objects.empty());
}

TEST(Load3dsHeader, ReportsChildrenReachingPastTheirParent) {
    // Inside the main chunk (body at 6), a child at 6 claims 100 bytes.
    Bytes data = {0x4D, 0x4D, 18, 0, 0, 0, 0x3D, 0x3D, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    // The child would end at 6 + 100 = 106, but its parent ends at 18. The limit is the enclosing
    // chunk, and the offset is that of the child's header.
    EXPECT_EQ(error_of(data), "3DS: bad chunk 0x3D3D length at offset 6");
    // A skipped child's header is tested too.
    data[6] = 0x99;
    // Just the id changes; the length of 100 stays. Skipping a chunk means jumping by its length,
    // so the length has to be tested before the id matters.
    data[7] = 0x99;
    EXPECT_EQ(error_of(data), "3DS: bad chunk 0x9999 length at offset 6");
}

TEST(Load3dsMaterial, AnEmptyMaterialHasTheDefaults) {
    // The material chunk has no children at all, so each value checked here is what a material
    // keeps when its chunk is absent.
    const MeshMaterial m = material_from([](ChunkWriter&) {});
    EXPECT_EQ(m.name, "");
    EXPECT_EQ(m.texture, "");
    expect_vec3(m.diffuse, {0.8f, 0.8f, 0.8f});
    EXPECT_EQ(m.transparency, 0.0f);
    EXPECT_FALSE(m.two_sided);
}

TEST(Load3dsMaterial, ReadsNameTextureAndTwoSidedness) {
    const MeshMaterial m = material_from([](ChunkWriter& w) {
        w.begin(0xA000);
        // The name is written as raw code-page bytes, so the closing NUL has to be added
        // separately.
        w.raw("K\xFDrm\xFDz\xFD");  // "Kırmızı" in Windows-1254
        w.u8(0);
        w.end();
        // This chunk has no body: its presence alone turns two_sided on.
        w.begin(0xA081);
        w.end();
        // The texture name sits one level deeper than the material name, in a 0xA300 child of the
        // map chunk.
        w.begin(0xA200);
        w.begin(0xA300);
        w.str("eski.bmp");
        w.end();
        w.begin(0xA351);  // map parameters: skipped
        w.u16(0);
        w.end();
        w.begin(0xA300);
        w.str("Kap\xC4\xB1.BMP");  // the later name wins
        w.end();
        w.end();
    });
    EXPECT_EQ(m.name, "K\xC4\xB1rm\xC4\xB1z\xC4\xB1");
    // The material name is converted to UTF-8, but the texture name comes back byte for byte. Had
    // it been converted as well, the bytes C4 and B1 would have been read as two code-page
    // characters and become four bytes.
    EXPECT_EQ(m.texture, "Kap\xC4\xB1.BMP");
    EXPECT_TRUE(m.two_sided);
}

TEST(Load3dsMaterial, ReadsDiffuseColours) {
    const auto colour = [](const std::function<void(ChunkWriter&)>& fill) {
        return material_from([&](ChunkWriter& w) {
            w.begin(0xA020);
            fill(w);
            w.end();
        }).diffuse;
    };
    // Bytes 255, 0, 128 in a 0x0011 child.
    expect_vec3(colour([](ChunkWriter& w) {
                    // Byte colours are divided by 255, so 128 becomes about 0.502.
                    w.begin(0x0011);
                    w.u8(255);
                    w.u8(0);
                    w.u8(128);
                    w.end();
                }),
                {1.0f, 0.0f, 128.0f / 255.0f});
    // Floats as stored, after a child of another id; the first colour wins.
    expect_vec3(colour([](ChunkWriter& w) {
                    w.begin(0x0100);
                    w.f32(9.0f);
                    w.end();
                    w.begin(0x0013);
                    w.f32(0.25f);
                    // Float components are kept even outside 0 to 1, unlike transparency, which is
                    // clamped. Black in the 0x0012 child below would show up as zeros if a later
                    // colour replaced the first.
                    w.f32(1.5f);
                    w.f32(-0.5f);
                    w.end();
                    w.begin(0x0012);
                    w.u8(0);
                    w.u8(0);
                    w.u8(0);
                    w.end();
                }),
                {0.25f, 1.5f, -0.5f});
    // A colour chunk without a colour child resets an earlier colour.
    const MeshMaterial reset = material_from([](ChunkWriter& w) {
        // Between two 0xA020 chunks the later one decides, even when it holds no colour; inside
        // one chunk the first colour does. Without the reset, red would stay at 10 / 255, about
        // 0.04, instead of 0.8.
        w.begin(0xA020);
        w.begin(0x0011);
        w.u8(10);
        w.u8(20);
        w.u8(30);
        w.end();
        w.end();
        w.begin(0xA020);
        w.begin(0x0030);
        w.u16(5);
        w.end();
        w.end();
    });
    expect_vec3(reset.diffuse, {0.8f, 0.8f, 0.8f});
}

TEST(Load3dsMaterial, ReadsTransparencyAndKeepsItWithinZeroToOne) {
    // The second child holds 90 percent in a form the loader accepts as a first child. If the
    // loader searched on past an unsuitable first child, the "other first child" case would give
    // 0.9 instead of 0.
    const auto with_first_child = [](std::uint16_t id, const std::function<void(ChunkWriter&)>& value) {
        return material_from([&](ChunkWriter& w) {
                   w.begin(0xA050);
                   w.begin(id);
                   value(w);
                   w.end();
                   w.begin(0x0030);  // never looked at: only the first child counts
                   w.u16(90);
                   w.end();
                   w.end();
               })
            .transparency;
    };
    // The value is captured by copy because the returned lambda is called long after this one has
    // finished.
    const auto u16 = [](std::uint16_t v) { return [v](ChunkWriter& w) { w.u16(v); }; };
    const auto f32 = [](float v) { return [v](ChunkWriter& w) { w.f32(v); }; };
    // Percentages are divided by 100 and then limited: 250 gives 2.5 and ends at 1, -40 gives -0.4
    // and ends at 0. NaN needs its own rule, since it is neither below 0 nor above 1, and it has
    // to come out as 0.
    const struct {
        const char* what;
        std::uint16_t id;
        std::function<void(ChunkWriter&)> value;
        float expected;
    } cases[] = {
        {"whole percent", 0x0030, u16(50), 0.5f},
        {"float percent", 0x0031, f32(25.0f), 0.25f},
        {"other first child", 0x0011, u16(50), 0.0f},
        {"above 100 percent", 0x0030, u16(250), 1.0f},
        {"negative", 0x0031, f32(-40.0f), 0.0f},
        {"NaN", 0x0031, f32(std::numeric_limits<float>::quiet_NaN()), 0.0f},
        {"infinite", 0x0031, f32(std::numeric_limits<float>::infinity()), 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(with_first_child(c.id, c.value), c.expected) << c.what;

    const MeshMaterial empty = material_from([](ChunkWriter& w) {
        // With no child to read, the chunk leaves the material opaque.
        w.begin(0xA050);
        w.end();
    });
    EXPECT_EQ(empty.transparency, 0.0f);
}

TEST(Load3dsMaterial, ReportsValuesCutShort) {
    // Material at 12, its name chunk at 18 with body 24..27 and no NUL.
    const Bytes no_nul = editor_file([](ChunkWriter& w) {
        w.begin(0xAFFF);
        w.begin(0xA000);
        w.raw("abc");
        w.end();
        w.end();
    });
    // The search for the NUL stops at the end of the name chunk, 24 + 3 = 27, and that end is the
    // offset reported.
    EXPECT_EQ(error_of(no_nul), "3DS: truncated chunk at offset 27");
    // Colour chunk at 18, byte colour at 24 with body 30..31: the third byte is missing.
    const Bytes short_colour = editor_file([](ChunkWriter& w) {
        w.begin(0xAFFF);
        w.begin(0xA020);
        w.begin(0x0011);
        w.u8(1);
        w.u8(2);
        w.end();
        w.end();
        w.end();
    });
    // The two bytes present fill 30 and 31, so the third is looked for at 32, where the chunk
    // ends.
    EXPECT_EQ(error_of(short_colour), "3DS: truncated chunk at offset 32");
}

// One triangle mesh object with the given vertices and faces; `more` adds
// chunks after the face records, inside the face chunk.
Bytes object_file(const std::vector<glm::vec3>& ps, const std::vector<std::array<std::uint16_t, 3>>& faces,
                  const std::function<void(ChunkWriter&)>& more = {}, std::string_view name = "Kutu") {
    return editor_file([&](ChunkWriter& w) {
        w.begin(0x4000);
        // The default name takes five bytes with its NUL. The offsets expected in
        // ReportsBadIndicesAndShortLists are counted with it, so another default would shift them.
        w.str(name);
        w.begin(0x4100);
        vertices(w, ps);
        w.begin(0x4120);
        face_records(w, faces);
        // Calling an empty std::function throws std::bad_function_call, so the default argument
        // has to be tested for first.
        if (more) more(w);
        w.end();
        w.end();
        w.end();
    });
}

TEST(Load3dsObject, ATriangleHasItsFaceNormal) {
    // The edges (2,0,0) and (0,3,0) have the cross product (0,0,6). The expected (0,0,1) therefore
    // checks the winding as well as the scaling to unit length.
    const Mesh mesh = load_3ds(object_file({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(mesh.objects.size(), 1u);
    const MeshObject& o = mesh.objects[0];
    EXPECT_EQ(o.name, "Kutu");
    ASSERT_EQ(o.positions.size(), 3u);
    expect_vec3(o.positions[1], {2, 0, 0});
    for (const auto& n : o.normals) expect_vec3(n, {0, 0, 1});
    EXPECT_TRUE(o.uvs.empty());
    ASSERT_EQ(o.groups.size(), 1u);
    // No material list names the face, which gives the group material -1.
    EXPECT_EQ(o.groups[0].material, -1);
    EXPECT_EQ(o.groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(Load3dsObject, ExpandsVerticesPerFaceAndKeepsMatchingTextureCoordinates) {
    const auto file = [](std::size_t uv_count) {
        return editor_file([&](ChunkWriter& w) {
            w.begin(0x4000);
            w.str("Kare");
            w.begin(0x4100);
            // Faces before vertices: the corner test runs after the whole chunk.
            w.begin(0x4120);
            face_records(w, {{0, 1, 2}, {0, 2, 3}});
            w.end();
            vertices(w, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            w.begin(0x4160);  // local axes: skipped
            for (int i = 0; i < 12; ++i) w.f32(0.0f);
            w.end();
            w.begin(0x4140);
            w.u16(static_cast<std::uint16_t>(uv_count));
            for (std::size_t i = 0; i < uv_count; ++i) {
                w.f32(static_cast<float>(i));
                w.f32(static_cast<float>(i) + 0.5f);
            }
            w.end();
            w.end();
            w.end();
        });
    };
    const Mesh mesh = load_3ds(file(4));
    ASSERT_EQ(mesh.objects.size(), 1u);
    const MeshObject& o = mesh.objects[0];
    // Two faces give six corners, although only four vertices are stored. Corner c of face f lands
    // at 3f + c: entry 4 is corner 1 of face 1, which is vertex 2, and entry 5 is corner 2, which
    // is vertex 3.
    ASSERT_EQ(o.positions.size(), 6u);
    ASSERT_EQ(o.uvs.size(), 6u);
    expect_vec3(o.positions[4], {1, 1, 0});
    EXPECT_EQ(o.uvs[5], glm::vec2(3.0f, 3.5f));
    EXPECT_EQ(o.groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

    // Three texture coordinates for four vertices do not match, so the whole list is dropped and
    // the object still loads.
    EXPECT_TRUE(load_3ds(file(3)).objects[0].uvs.empty());
}

// Groups follow the first face that uses them, not the order of the materials. Face 0 is
// unassigned, so -1 comes first; face 1 brings in cam and face 3 boya. The object precedes the
// materials, so its names can be resolved only once these have been read.
TEST(Load3dsObject, GroupsFacesByMaterialInOrderOfFirstUse) {
    // The object stands before the materials it names.
    const Bytes data = editor_file([](ChunkWriter& w) {
        w.begin(0x4000);
        w.str("Araba");
        w.begin(0x4100);
        vertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        w.begin(0x4120);
        // The five faces are identical on purpose of the test: the expanded corner numbers, not
        // the positions, tell them apart. Face f owns corners 3f to 3f + 2, so face 4 owns 12, 13
        // and 14.
        face_records(w, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
        face_material(w, "boya", {3, 1});
        face_material(w, "cam", {1, 2});  // face 1 is listed again: the later chunk decides
        face_material(w, "yok", {4});     // no such material
        w.end();
        w.end();
        w.end();
        for (const char* name : {"cam", "boya"}) {
            w.begin(0xAFFF);
            w.begin(0xA000);
            w.str(name);
            w.end();
            w.end();
        }
    });
    const Mesh mesh = load_3ds(data);
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.material_index("boya"), 1);
    // The lookup is case-sensitive and answers -1 for an unknown name, the same value that marks a
    // group without material.
    EXPECT_EQ(mesh.material_index("Boya"), -1);
    ASSERT_EQ(mesh.objects.size(), 1u);
    const auto& groups = mesh.objects[0].groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].material, -1);  // faces 0 and 4
    EXPECT_EQ(groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 12, 13, 14}));
    EXPECT_EQ(groups[1].material, 0);  // cam: faces 1 and 2
    EXPECT_EQ(groups[1].indices, (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(groups[2].material, 1);  // boya: face 3
    EXPECT_EQ(groups[2].indices, (std::vector<std::uint32_t>{9, 10, 11}));
}

TEST(Load3dsObject, ObjectsWithoutMeshesOrFacesAndRepeatedMeshes) {
    const Bytes data = editor_file([](ChunkWriter& w) {
        w.begin(0x4000);
        w.str("Lamba01");
        w.begin(0x4600);  // a light: no object
        w.f32(0);
        w.f32(0);
        w.f32(0);
        w.end();
        w.end();
        w.begin(0x4000);
        w.str("Iki");
        w.begin(0x4100);
        // One vertex and no faces: positions are stored per face corner, so this mesh ends up with
        // no positions although a vertex was read.
        vertices(w, {{0, 0, 0}});
        w.end();
        w.begin(0x4100);
        w.end();
        w.end();
    });
    const Mesh mesh = load_3ds(data);
    // Each 0x4100 chunk makes an object of its own, so "Iki" appears twice under the same name,
    // and the light adds nothing.
    ASSERT_EQ(mesh.objects.size(), 2u);
    for (const auto& o : mesh.objects) {
        EXPECT_EQ(o.name, "Iki");
        EXPECT_TRUE(o.positions.empty());
        EXPECT_TRUE(o.groups.empty());
    }
}

TEST(Load3dsObject, ReportsBadIndicesAndShortLists) {
    const std::vector<glm::vec3> eight(8, glm::vec3(0.0f));
    // Eight vertices allow indices 0 to 7, so 8 is the first one out of range. In the next check,
    // face number 1 is likewise the first that a single face does not allow.
    EXPECT_EQ(error_of(object_file(eight, {{0, 8, 1}})), "3DS: face vertex index out of range in object Kutu");
    EXPECT_EQ(error_of(object_file(eight, {{0, 1, 2}}, [](ChunkWriter& w) { face_material(w, "x", {1}); })),
              "3DS: face material index out of range");

    // Layout: main 0, editor 6, object 12 (name "Kutu" 18..22), mesh 23,
    // vertex chunk 29 (count at 35, floats from 37), face chunk 37 + 96 = 133
    // (count at 139, records 141..156), its sub-chunks from 157.
    const auto smoothing = [](std::size_t words) {
        return [words](ChunkWriter& w) {
            w.begin(0x4150);
            for (std::size_t i = 0; i < words; ++i) w.u32(1);
            w.end();
        };
    };
    const auto two_faces = std::vector<std::array<std::uint16_t, 3>>{{0, 1, 2}, {1, 2, 3}};
    // The smoothing chunk holds one 32-bit word per face record and no count of its own, so the
    // number of words expected comes from the face records before it.
    EXPECT_NO_THROW(load_3ds(object_file(eight, two_faces, smoothing(2))));
    // 0x4150 at 157, body 163: the second word at 167 is missing.
    EXPECT_EQ(error_of(object_file(eight, two_faces, smoothing(1))), "3DS: truncated chunk at offset 167");

    // A face chunk with two records announced and one present: the second
    // record (at 149) does not fit.
    const Bytes short_faces = editor_file([&](ChunkWriter& w) {
        w.begin(0x4000);
        w.str("Kutu");
        w.begin(0x4100);
        vertices(w, eight);
        w.begin(0x4120);
        w.u16(2);
        // Four zero words fill one record, 141 to 148. Its indices are valid, so the missing
        // second record is the one error left to report.
        for (int i = 0; i < 4; ++i) w.u16(0);
        w.end();
        w.end();
        w.end();
    });
    EXPECT_EQ(error_of(short_faces), "3DS: truncated chunk at offset 149");
}

// Corners at the same vertex share a normal when the smoothing words of their faces have a bit in
// common. Words 3 and 2 share bit 1 and blend, words 1 and 2 share none, and 0 shares nothing with
// any word.
TEST(Load3dsSmoothing, FlatWithoutSmoothingAndAveragedAcrossSharedBits) {
    // Two triangles meeting at a right angle along the edge (0,0,0)-(0,1,0):
    // one in the z = 0 plane (normal +z), one in the x = 0 plane (normal +x).
    const std::vector<glm::vec3> ps = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const std::vector<std::array<std::uint16_t, 3>> faces = {{0, 2, 1}, {0, 1, 3}};
    const auto normals_with = [&](std::uint32_t a, std::uint32_t b) {
        const Mesh mesh = load_3ds(object_file(ps, faces, [&](ChunkWriter& w) {
            w.begin(0x4150);
            w.u32(a);
            w.u32(b);
            w.end();
        }));
        return mesh.objects.at(0).normals;
    };
    // Both triangles have area 1/2, so neither dominates the blend: z + x is (1,0,1), with length
    // sqrt(2).
    const glm::vec3 z(0, 0, 1), x(1, 0, 0), both = glm::vec3(1, 0, 1) / std::sqrt(2.0f);
    // The expected normals follow the corners of the faces, vertices 0, 2, 1 and then 0, 1, 3.
    // Vertices 2 and 3 belong to one face each, so entries 1 and 5 stay flat in each case.
    const struct {
        std::uint32_t a, b;
        std::vector<glm::vec3> expected;
    } cases[] = {
        {0, 0, {z, z, z, x, x, x}},
        {1, 2, {z, z, z, x, x, x}},
        {1, 1, {both, z, both, both, both, x}},
        {3, 2, {both, z, both, both, both, x}},
        {1, 0, {z, z, z, x, x, x}},  // a face without smoothing stays flat
    };
    for (const auto& c : cases) {
        const auto got = normals_with(c.a, c.b);
        ASSERT_EQ(got.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            // expect_vec3 has no message of its own, so the trace tells which case and corner
            // failed.
            SCOPED_TRACE(testing::Message() << "words " << c.a << "," << c.b << " vertex " << i);
            expect_vec3(got[i], c.expected[i]);
        }
    }
}

TEST(Load3dsSmoothing, ACubeWithOneGroupHasCornerNormalsPointingOutwards) {
    const std::vector<glm::vec3> ps = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each side split along a diagonal that ends on corners 0 or 6, so that
    // corners 0 and 6 touch two triangles per side and the rest one or two.
    const std::vector<std::array<std::uint16_t, 3>> faces = {
        {0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
        {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    const auto flat = load_3ds(object_file(ps, faces)).objects.at(0);
    ASSERT_EQ(flat.positions.size(), 36u);
    // Entry 0 is the first corner of face 0 on the bottom side, and entry 6 the first corner of
    // face 2 on the top. Without smoothing words each keeps the normal of its own side.
    expect_vec3(flat.normals[0], {0, 0, -1});
    expect_vec3(flat.normals[6], {0, 0, 1});

    const auto smooth = load_3ds(object_file(ps, faces, [&](ChunkWriter& w) {
                            w.begin(0x4150);
                            for (std::size_t i = 0; i < faces.size(); ++i) w.u32(1);
                            w.end();
                        })).objects.at(0);
    ASSERT_EQ(smooth.positions.size(), 36u);
    const glm::vec3 centre(0.5f);
    for (std::size_t i = 0; i < 36; ++i) {
        // Corners 0 and 6 see two triangles on each of their three sides:
        // exactly the diagonal direction.
        const glm::vec3 p = smooth.positions[i];
        // Comparing floats with == works here because the corners are the stored 0 and 1, copied
        // without arithmetic.
        if (p == ps[0] || p == ps[6]) expect_vec3(smooth.normals[i], glm::normalize(p - centre));
        EXPECT_NEAR(glm::length(smooth.normals[i]), 1.0f, 1e-5f);
        // The other corners lean towards the side that gives them two triangles. Corner 1 sees -z
        // once, -y once and +x twice, a plain sum of (2,-1,-1): off the diagonal, but its product
        // with (0.5,-0.5,-0.5) is 2, so it points outwards.
        EXPECT_GT(glm::dot(smooth.normals[i], p - centre), 0.0f) << i;
    }
}

TEST(Load3dsSmoothing, AllFacesOnOnePositionStayCheapAndCorrect) {
    // A fan of 65,535 faces around position 0 in the z = 0 plane, with
    // smoothing words 1, 2 and 3 in turn and every tenth face turned over.
    const std::size_t n = 65535;
    std::vector<glm::vec3> ps = {{0, 0, 0}};
    for (int i = 0; i < 300; ++i) {
        // The last angle is 299 * 0.02 = 5.98, less than a full turn, so the rim does not overlap
        // itself.
        const float a = static_cast<float>(i) * 0.02f;
        ps.emplace_back(std::cos(a), std::sin(a), 0.0f);
    }
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<std::uint32_t> words;
    for (std::size_t f = 0; f < n; ++f) {
        // Rim positions are numbered from 1, as 0 is the centre. Face 298 uses 299 and 300, the
        // last position, and face 299 starts again at 1 and 2.
        const auto a = static_cast<std::uint16_t>(1 + f % 299);
        const auto b = static_cast<std::uint16_t>(a + 1);
        // Swapping the two rim corners reverses the winding, which turns the normal from +z to -z.
        faces.push_back(f % 10 == 9 ? std::array<std::uint16_t, 3>{0, b, a} : std::array<std::uint16_t, 3>{0, a, b});
        words.push_back(static_cast<std::uint32_t>(1 + f % 3));
    }
    const Mesh mesh = load_3ds(object_file(ps, faces, [&](ChunkWriter& w) {
        w.begin(0x4150);
        for (const auto word : words) w.u32(word);
        w.end();
    }));
    const auto& o = mesh.objects.at(0);
    ASSERT_EQ(o.normals.size(), 3 * n);
    // Expected from the plain definition: per word, the faces whose words
    // share a bit, +z for upright faces and -z for turned ones.
    const auto expected = [&](std::uint32_t word) {
        double z = 0;
        for (std::size_t f = 0; f < n; ++f) {
            // Word 1 meets words 1 and 3, word 2 meets 2 and 3, and word 3 meets them all. For
            // word 3 that is 58,982 upright faces against 6,553 turned ones, a sum of 52,429.
            if (words[f] & word) z += f % 10 == 9 ? -1.0 : 1.0;
        }
        return z > 0 ? 1.0f : -1.0f;
    };
    // Indexed by the word itself; entry 0 is a filler, as the words run from 1 to 3.
    const float for_word[4] = {0, expected(1), expected(2), expected(3)};
    // The step 97 shares no factor with 3 or 10, so the sample meets all three words and both
    // windings. Face 679 is a turned one, and its corner must still follow the majority.
    for (std::size_t f = 0; f < n; f += 97) {
        const glm::vec3 normal = o.normals[3 * f];  // the corner at position 0
        expect_vec3(normal, {0, 0, for_word[words[f]]}, 1e-4f);
    }
}

}  // namespace
}  // namespace kvr
