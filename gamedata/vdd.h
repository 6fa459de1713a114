// The configuration tree QV.vdd: Windows-1254 lines "name=value" whose nesting
// is given by leading tabs. Looked up by '-'-separated paths of names, ASCII
// letter case ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

struct VddNode {
    std::string name;   // UTF-8, not trimmed, may be empty
    std::string value;  // UTF-8, everything after the first '=', may hold '='
    std::vector<VddNode> children;

    // The first child whose name equals `name`, ASCII letter case ignored.
    const VddNode* child(std::string_view name) const;
    // Follows child() once per '-'-separated name; null as soon as a step
    // fails. An empty path gives this node; a trailing '-' is ignored.
    const VddNode* at(std::string_view path) const;
    // The value at `path` read as a number (a decimal comma counts as a point,
    // leading spaces skipped, trailing text ignored); empty when the node is
    // missing or the value does not start with a number. "inf" and "nan" are
    // numbers here: callers that need a finite value check it.
    std::optional<double> number(std::string_view path) const;
    // The value at `path`, or `fallback` when there is no such node.
    std::string text(std::string_view path, std::string_view fallback) const;
};

// Parses the whole file (Windows-1254 bytes). Throws std::runtime_error
// "QV.vdd line <n>: missing '='" or "QV.vdd line <n>: unexpected indentation";
// line numbers count every line-feed-separated line from 1.
VddNode parse_vdd(std::string_view text);

}  // namespace kvr
