// Delphi form streams ("TPF0"): the game's menu layouts, stored as RCDATA in
// its executable. parse_dfm reads one stream into a tree of components.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvr {

// One property value: 64-bit integer (index 0), double (1), string (2) or
// bytes (3). Only the two Windows-1254 string types of the stream are
// converted to UTF-8; identifiers, sets, wide and UTF-8 strings are kept as
// the stream holds them. Default-made it holds the integer 0.
struct DfmValue : std::variant<std::int64_t, double, std::string, std::vector<std::uint8_t>> {
    using variant::variant;

    std::optional<std::int64_t> integer() const;
};

// One component: class and object names as stored, its properties by name
// ("Font.Height" is one name; a repeated name keeps the last value) and its
// children in stream order.
struct DfmObject {
    std::string class_name;
    std::string name;
    std::map<std::string, DfmValue, std::less<>> properties;
    std::vector<DfmObject> children;

    // The first component named `name` (exact bytes), this one first, then
    // the children depth-first in stream order; null when there is none.
    const DfmObject* find(std::string_view name) const;
    // This component's integer property as a 32-bit int (its low 32 bits),
    // else `def`.
    int num(std::string_view property, int def) const;
    // This component's string property, else "".
    std::string text(std::string_view property) const;
    // The BMP or JPEG file inside a stored bitmap or picture property (a
    // 4-byte size before a BMP file, or a class name, a 4-byte size and a
    // BMP or JPEG file); empty when there is none. Points into this object.
    std::span<const std::uint8_t> image(std::string_view property) const;
};

// Reads a whole form stream. Throws std::runtime_error whose message begins
// "DFM: ": missing TPF0 signature, truncated at <position>, nesting too deep
// (65 levels), unknown value type <t> at <position>, bad collection item.
DfmObject parse_dfm(std::span<const std::uint8_t> stream);

}  // namespace kvr
