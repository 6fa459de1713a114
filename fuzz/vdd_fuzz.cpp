// QV.vdd parsing and lookups on arbitrary text: either a tree or one of the
// two line errors, and lookups that never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gamedata/vdd.h"

namespace {

void walk(const kvr::VddNode& node, int depth) {
    if (depth > 4) return;
    for (const kvr::VddNode& c : node.children) {
        if (node.child(c.name) == nullptr) std::abort();
        (void)node.number(c.name);
        (void)node.text(c.name, "x");
        walk(c, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const kvr::VddNode root = kvr::parse_vdd(text);
        walk(root, 0);
        // The input's own bytes as lookup paths.
        const std::string_view path = text.substr(0, 64);
        (void)root.at(path);
        (void)root.number(path);
        (void)root.text(path, "");
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 12) != "QV.vdd line ") std::abort();
    }
    return 0;
}
