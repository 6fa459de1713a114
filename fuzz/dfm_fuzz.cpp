// Form streams: any bytes give either a component tree or the reader's
// "DFM: " error; every component and property of the tree can be read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "fuzz/dfm_check.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/dfm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kvr::fuzz::check_form(kvr::parse_dfm(std::span(data, size)));
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "DFM: ");
    }
    return 0;
}
