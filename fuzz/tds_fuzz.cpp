// 3DS models: any bytes give either a mesh that keeps the model invariants
// or the reader's "3DS: " error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "fuzz/mesh_check.h"
#include "gamedata/tds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kvr::fuzz::check_mesh(kvr::load_3ds(std::span(data, size)));
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "3DS: ");
    }
    return 0;
}
