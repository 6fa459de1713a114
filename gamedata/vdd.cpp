/*
 * Turns the indented lines into a tree in one pass and then answers lookups by path. While
 * parsing, a chain of pointers to the open ancestors shows where the next line hangs, so nothing
 * is searched. Lookups go the other way: at() splits the path and calls child() per step, and
 * number() and text() rest on at(), so they share its matching and its null for a failed step.
 */
#include "gamedata/vdd.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "gamedata/text.h"

namespace kvr {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

[[noreturn]] void fail(std::size_t line, const char* what) {
    throw std::runtime_error("QV.vdd line " + std::to_string(line) + ": " + what);
}

}  // namespace

VddNode parse_vdd(std::string_view text) {
    VddNode root;
    // The chain from the root to the most recent node. Appending to the
    // parent's children can move only nodes that are no longer on the chain.
    std::vector<VddNode*> chain{&root};
    std::size_t line_no = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;

        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;

        // A line of nothing but tabs gives npos here; min() turns that into the line's length, so
        // `rest` is empty and the line fails for its missing '='.
        const std::size_t depth = std::min(line.find_first_not_of('\t'), line.size());
        const std::string_view rest = line.substr(depth);
        const std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos) fail(line_no, "missing '='");
        // A line may be at most one level deeper than the one before. With the root alone the
        // chain has one entry and just depth 0 passes; after a line at depth 2 it has four, so
        // depths 0 to 3 pass.
        if (depth + 1 > chain.size()) fail(line_no, "unexpected indentation");

        // Cuts the chain back so that its end is the parent: after a line at depth 2, one at depth
        // 1 shortens four entries to two, the root and the last node at depth 0.
        chain.resize(depth + 1);
        VddNode& parent = *chain.back();
        parent.children.push_back(VddNode{cp1254_to_utf8(rest.substr(0, eq)), cp1254_to_utf8(rest.substr(eq + 1)), {}});
        chain.push_back(&parent.children.back());
    }
    return root;
}

const VddNode* VddNode::child(std::string_view wanted) const {
    for (const VddNode& c : children) {
        if (std::equal(c.name.begin(), c.name.end(), wanted.begin(), wanted.end(),
                       [](char a, char b) { return lower(a) == lower(b); })) {
            return &c;
        }
    }
    return nullptr;
}

const VddNode* VddNode::at(std::string_view path) const {
    const VddNode* node = this;
    while (!path.empty()) {
        const std::size_t dash = path.find('-');
        // The last name has no dash after it. A node whose own name holds '-' therefore cannot be
        // reached by a path, though child() finds it.
        if (dash == std::string_view::npos) return node->child(path);
        node = node->child(path.substr(0, dash));
        if (node == nullptr) return nullptr;
        path.remove_prefix(dash + 1);
    }
    return node;
}

std::optional<double> VddNode::number(std::string_view path) const {
    const VddNode* node = at(path);
    if (node == nullptr) return std::nullopt;
    std::string value = node->value;
    std::replace(value.begin(), value.end(), ',', '.');
    // from_chars does not skip blanks itself. " 3,5 m" becomes " 3.5 m" and is read from index 1
    // as 3.5; a value of blanks alone leaves an empty range, which is an error and gives no
    // number.
    const std::size_t first = std::min(value.find_first_not_of(' '), value.size());
    double result = 0;
    const auto [ptr, ec] = std::from_chars(value.data() + first, value.data() + value.size(), result,
                                           std::chars_format::general);
    if (ec != std::errc()) return std::nullopt;
    return result;
}

std::string VddNode::text(std::string_view path, std::string_view fallback) const {
    const VddNode* node = at(path);
    return node != nullptr ? node->value : std::string(fallback);
}

}  // namespace kvr
