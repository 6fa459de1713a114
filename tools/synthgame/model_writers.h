// Writers of the two model formats the game uses: 3DS (binary chunks) and
// SMD (skeletal text). They take plain descriptions of a model and give the
// file's bytes; the model builders and the tests use them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gamedata/bytes.h"
#include "gamedata/smd.h"

namespace kvr::synth {

// Builds nested 3DS chunks: begin() writes a header whose length end()
// fills in. Strings are written as Windows-1254 with a closing NUL.
class ChunkWriter {
public:
    void begin(std::uint16_t id);
    void end();
    void u8(std::uint8_t v) { ByteWriter(bytes_).u8(v); }
    void u16(std::uint16_t v) { ByteWriter(bytes_).u16(v); }
    void u32(std::uint32_t v) { ByteWriter(bytes_).u32(v); }
    void f32(float v) { ByteWriter(bytes_).f32(v); }
    void str(std::string_view utf8);
    // Raw bytes, unconverted.
    void raw(std::string_view bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

struct TdsMaterial {
    std::string name;
    std::string texture;  // empty: none
    glm::vec3 diffuse{0.8f, 0.8f, 0.8f};
    float transparency = 0.0f;
    bool two_sided = false;
};

struct TdsObject {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;  // empty or one per position
    std::vector<std::array<std::uint16_t, 3>> faces;
    // Per face: the material's name, empty for none.
    std::vector<std::string> face_materials;
    // Per face; empty writes no smoothing chunk.
    std::vector<std::uint32_t> smoothing;
};

struct TdsModel {
    std::vector<TdsMaterial> materials;
    std::vector<TdsObject> objects;
};

// A whole 3DS file: main chunk, version, editor chunk with the materials
// (colour as bytes, transparency as a whole percentage) and the objects.
std::vector<std::uint8_t> write_3ds(const TdsModel& model);

struct SmdVertex {
    std::int32_t bone = 0;
    glm::vec3 pos{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    glm::vec2 uv{0.0f};
};

struct SmdTriangle {
    std::string material;
    std::array<SmdVertex, 3> corners;
};

struct SmdFile {
    std::vector<SmdBone> bones;
    // One frame per entry, poses by bone position.
    std::vector<std::vector<SmdBonePose>> frames;
    std::vector<SmdTriangle> triangles;
};

// An SMD text ("version 1", nodes, skeleton, triangles), lines ending in LF.
std::string write_smd(const SmdFile& file);

}  // namespace kvr::synth
