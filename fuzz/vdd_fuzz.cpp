// QV.vdd: any text gives either a tree or the reader's "QV.vdd line " error,
// and every node of the tree can be reached again by the path of its names.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/text.h"
#include "gamedata/vdd.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvr::VddNode root;
    try {
        root = kvr::parse_vdd(text);
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "QV.vdd line ");
        return 0;
    }
    check(root.name.empty() && root.value.empty(), "root has no name and no value");
    check(root.at("") == &root, "empty path gives the node itself");
    // The input's own bytes as lookup paths.
    const std::string_view raw = text.substr(0, 64);
    (void)root.at(raw);
    (void)root.number(raw);
    (void)root.text(raw, "");

    // Walk the tree without recursion: a deep tree must not need a deep stack
    // here. A node is reached again through the path of its names as long as
    // each name on the path is the first of its spelling among its siblings
    // (lookups take the first) and holds no '-' (the separator).
    struct Item {
        const kvr::VddNode* node;
        std::string path;
        bool reachable;
    };
    std::vector<Item> todo{{&root, "", true}};
    std::size_t visited = 0;
    while (!todo.empty() && visited < 20000) {
        Item item = std::move(todo.back());
        todo.pop_back();
        ++visited;
        for (const kvr::VddNode& c : item.node->children) {
            const kvr::VddNode* first = item.node->child(c.name);
            check(first != nullptr && kvr::to_lower_ascii(first->name) == kvr::to_lower_ascii(c.name),
                  "a child is found by its own name");
            const bool reachable = item.reachable && first == &c && c.name.find('-') == std::string::npos &&
                                   item.path.size() + c.name.size() < 4096;
            std::string path = item.node == &root ? c.name : item.path + "-" + c.name;
            if (reachable) {
                const kvr::VddNode* found = root.at(path);
                // A trailing empty name goes with its '-': the path then ends
                // at the parent.
                check(c.name.empty() ? found != nullptr : found == &c, "a node is found by its path");
                (void)root.number(path);
                check(root.text(path, "\x01") == found->value, "text gives the value of the node found");
            }
            todo.push_back({&c, std::move(path), reachable});
        }
    }
    return 0;
}
