// Executables: any bytes give either the RCDATA resources or the reader's
// "PE: " error, and each resource is parsed as a form, as the start-up and
// the game-folder check do with TGIRISFORM and TFORMOYUN.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "fuzz/dfm_check.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/dfm.h"
#include "gamedata/pe.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto resources = kvr::pe_rcdata(std::span(data, size));
        std::size_t total = 0;
        for (const auto& [name, bytes] : resources) total += bytes.size();
        check(total <= size, "the resources together are no larger than the file");
        for (const auto& [name, bytes] : resources) {
            try {
                kvr::fuzz::check_form(kvr::parse_dfm(bytes));
            } catch (const std::runtime_error& e) {
                kvr::fuzz::expect_message(e, "DFM: ");
            }
        }
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "PE: ");
    }
    return 0;
}
