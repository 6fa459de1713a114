// Fixtures shared by the scene's tests: a recording renderer that also keeps
// the ids of the meshes it releases, and one-triangle models written in the
// game's formats.
#pragma once

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tests/render/recording_renderer.h"
#include "tools/synthgame/model_writers.h"

namespace kvr::test {

// Records every mesh id released, to check that each upload is released once.
class CountingRenderer : public RecordingRenderer {
public:
    void destroy(GpuMesh& mesh) override {
        released.push_back(mesh.id);
        RecordingRenderer::destroy(mesh);
    }
    // Every id handed out so far (the recording renderer counts from 101).
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> out(uploaded.size());
        std::iota(out.begin(), out.end(), 101u);
        return out;
    }
    std::vector<std::uint32_t> released;
};

// One textured triangle in an SMD text; the texture name tells which file
// was read.
inline std::string triangle_smd(const std::string& texture) {
    return "version 1\nnodes\n0 \"r\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n" + texture +
           "\n0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n0 0 1 0 0 0 1 0 1\nend\n";
}

// One triangle in a 3DS file: without a material, or with one material
// naming `texture`.
inline std::vector<std::uint8_t> triangle_3ds() {
    synth::TdsModel model;
    synth::TdsObject obj;
    obj.name = "o";
    obj.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    obj.faces = {{0, 1, 2}};
    obj.face_materials = {""};
    model.objects.push_back(obj);
    return synth::write_3ds(model);
}

inline std::vector<std::uint8_t> triangle_3ds(const std::string& texture) {
    synth::TdsModel model;
    model.materials.push_back({"m", texture});
    synth::TdsObject obj;
    obj.name = "o";
    obj.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    obj.faces = {{0, 1, 2}};
    obj.face_materials = {"m"};
    model.objects.push_back(obj);
    return synth::write_3ds(model);
}

}  // namespace kvr::test
