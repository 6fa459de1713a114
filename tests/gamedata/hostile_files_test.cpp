// Small hostile files that once made a reader write out of bounds, take
// gigabytes, run for minutes or return a plainly wrong value: each must now
// give the reader's error at once. The fuzz corpus under fuzz/corpus/ keeps the inputs as they were
// found.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/bytes.h"
#include "gamedata/image.h"
#include "gamedata/smd.h"
#include "gamedata/tds.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 24-bit BMP whose header gives the size 0 x 0.
Bytes bmp_without_pixels() {
    Bytes b = {'B', 'M'};
    ByteWriter w(b);
    w.u32(54);
    w.u32(0);
    w.u32(54);
    w.u32(40);  // BITMAPINFOHEADER
    w.u32(0);   // width
    w.u32(0);   // height
    w.u16(1);
    w.u16(24);
    w.zeros(24);
    return b;
}

Bytes chunk(std::uint16_t id, const Bytes& body) {
    Bytes b;
    ByteWriter w(b);
    w.u16(id);
    w.u32(static_cast<std::uint32_t>(body.size() + 6));
    w.bytes(body);
    return b;
}

// A 3DS file of `objects` objects, each of `faces` triangles that all share
// the same three vertices, each with a smoothing word of its own
// (`distinct`) or all with the word 1.
Bytes crowded_3ds(std::uint32_t faces, bool distinct, int objects = 1) {
    Bytes points;
    ByteWriter(points).u16(3);
    for (const float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) ByteWriter(points).f32(f);
    Bytes smoothing;
    for (std::uint32_t i = 0; i < faces; ++i) ByteWriter(smoothing).u32(distinct ? i * 2 + 1 : 1);
    Bytes face_list;
    ByteWriter(face_list).u16(static_cast<std::uint16_t>(faces));
    for (std::uint32_t i = 0; i < faces; ++i) {
        for (const std::uint16_t v : {0, 1, 2, 0}) ByteWriter(face_list).u16(v);
    }
    const Bytes with_smoothing = chunk(0x4150, smoothing);
    face_list.insert(face_list.end(), with_smoothing.begin(), with_smoothing.end());
    Bytes trimesh = chunk(0x4110, points);
    const Bytes face_chunk = chunk(0x4120, face_list);
    trimesh.insert(trimesh.end(), face_chunk.begin(), face_chunk.end());
    Bytes object = {'y', 'a', 'v', 'a', 's', 0};
    const Bytes mesh = chunk(0x4100, trimesh);
    object.insert(object.end(), mesh.begin(), mesh.end());
    const Bytes one = chunk(0x4000, object);
    Bytes all;
    for (int i = 0; i < objects; ++i) all.insert(all.end(), one.begin(), one.end());
    return chunk(0x4D4D, chunk(0x3D3D, all));
}

// A skeleton of `bones` bones followed by `frames` "time" lines.
std::string smd_with_frames(int bones, int frames) {
    std::string s = "version 1\nnodes\n";
    for (int i = 0; i < bones; ++i) s += std::to_string(i) + " \"b\" -1\n";
    s += "end\nskeleton\n";
    for (int i = 0; i < frames; ++i) s += "time " + std::to_string(i) + "\n";
    return s + "end\n";
}

std::string error_of(const std::function<void()>& read) { return test::error_of<std::runtime_error>(read); }

TEST(HostileFiles, FailWithTheReadersErrors) {
    const Bytes bmp = bmp_without_pixels();
    const Bytes model = crowded_3ds(8192, true);
    // 300 distinct words at each of the three shared vertices cost 270,000
    // word tests per object: three objects are within the file's budget,
    // four are not.
    const Bytes many = crowded_3ds(300, true, 4);
    // 2048 bones x 2049 frames is one frame more than the poses allowed.
    const std::string skeleton = smd_with_frames(2048, 2049);
    struct Case {
        const char* what;
        std::function<void()> read;
        std::string error;
    } cases[] = {
        {"BMP of 0 x 0 pixels", [&] { load_image_mem(bmp.data(), bmp.size()); }, "image decode failed: 0-pixel image"},
        {"3DS vertex shared by thousands of smoothing groups", [&] { load_3ds(model); },
         "3DS: too many smoothing groups at one vertex in object yavas"},
        {"3DS objects whose crowded vertices add up", [&] { load_3ds(many); },
         "3DS: too many smoothing groups at one vertex in object yavas"},
        {"SMD frames of more poses than allowed", [&] { parse_smd(skeleton); },
         "SMD line " + std::to_string(4 + 2048 + 2049) + ": too many bone poses"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.read), c.error) << c.what;
}

TEST(HostileFiles, OrdinaryFilesNearTheLimitsStillLoad) {
    // Thousands of faces around one vertex with one smoothing word are cheap.
    const Mesh mesh = load_3ds(crowded_3ds(8192, false));
    ASSERT_EQ(mesh.objects.size(), 1u);
    EXPECT_EQ(mesh.objects[0].positions.size(), 3u * 8192);
    EXPECT_EQ(load_3ds(crowded_3ds(300, true, 3)).objects.size(), 3u);
    // Exactly as many poses as allowed.
    const SmdModel model = parse_smd(smd_with_frames(2048, 2048));
    EXPECT_EQ(model.frames.size(), 2048u);
}

}  // namespace
}  // namespace kvr
