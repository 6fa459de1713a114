// SMD models and animations: any text gives either a model that keeps the
// model invariants or the reader's "SMD line " error; a model can be posed
// into its own frames (the first and one past the last), as the scene does
// with a model and its animation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/mesh_check.h"
#include "gamedata/smd.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvr::SmdModel model;
    try {
        model = kvr::parse_smd(text);
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "SMD line ");
        return 0;
    }
    kvr::fuzz::check_mesh(model.mesh);
    check(model.mesh.objects.size() <= 1, "at most one object");
    const std::size_t vertices = model.mesh.objects.empty() ? 0 : model.mesh.objects.front().positions.size();
    check(model.vertex_bones.size() == vertices, "one bone per vertex");
    check(model.mesh.materials.size() == (vertices ? model.mesh.objects.front().groups.size() : 0),
          "one group per material");
    for (const auto& frame : model.frames) check(frame.size() <= model.bones.size(), "a pose per bone at most");

    for (const std::size_t frame : {std::size_t{0}, std::numeric_limits<std::size_t>::max()}) {
        const kvr::Mesh posed = kvr::smd_pose(model, model, frame);
        check(posed.objects.size() == model.mesh.objects.size(), "posing keeps the objects");
        if (!posed.objects.empty()) {
            check(posed.objects.front().positions.size() == vertices, "posing keeps the vertices");
        }
    }
    return 0;
}
