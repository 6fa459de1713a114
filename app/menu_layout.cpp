/*
 * Turns form properties into canvas rectangles, keeps a selected list row in view, tests points,
 * and picks and encodes text. form_rect reads its four numbers through form_number, so a damaged
 * property becomes 0 instead of a stray coordinate, and in_rect expects the same x, y, width,
 * height order. file_url is percent_encode with the slashes kept. No state is held between calls,
 * so they may come in any order.
 */
#include "app/menu_layout.h"

#include <algorithm>
#include <optional>

namespace kvr {

int form_number(const DfmObject& component, std::string_view property, int def) {
    const auto it = component.properties.find(property);
    if (it == component.properties.end()) return def;
    const std::optional<std::int64_t> value = it->second.integer();
    // The range is tested on the 64-bit value, before the cast to int could cut it.
    if (!value || *value < -kFormNumberLimit || *value > kFormNumberLimit) return def;
    return static_cast<int>(*value);
}

glm::vec4 form_rect(const DfmObject& component, glm::vec2 origin) {
    return {origin.x + static_cast<float>(form_number(component, "Left", 0)),
            origin.y + static_cast<float>(form_number(component, "Top", 0)),
            static_cast<float>(form_number(component, "Width", 0)),
            static_cast<float>(form_number(component, "Height", 0))};
}

std::size_t list_first_row(std::size_t first, int selection, std::size_t count) {
    // Ten drivers allow a first row of at most 3. Comparing before subtracting keeps a short list
    // from wrapping the unsigned difference.
    first = std::min(first, count > kListRows ? count - kListRows : 0);
    if (selection < 0 || static_cast<std::size_t>(selection) >= count) return first;
    const auto row = static_cast<std::size_t>(selection);
    if (row < first) return row;
    // Puts the selected row last: row 9 gives 9 + 1 - 7 = 3.
    if (row >= first + kListRows) return row + 1 - kListRows;
    return first;
}

bool in_rect(glm::vec4 rect, glm::vec2 point) {
    return point.x >= rect.x && point.x < rect.x + rect.z && point.y >= rect.y && point.y < rect.y + rect.w;
}

std::string exe_text(const ExeStrings* exe, std::uint32_t address, std::string_view fallback) {
    return exe ? exe->ansi_or(address, fallback) : std::string(fallback);
}

std::string exe_pchar(const ExeStrings* exe, std::uint32_t address, std::string_view fallback) {
    return exe ? exe->pchar_or(address, fallback) : std::string(fallback);
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

void utf8_pop_back(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

std::string percent_encode(std::string_view text, bool keep_slash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Unsigned, so that the shift below yields an index of 0 to 15 even for bytes above 127. A
        // blank, 0x20, becomes %20.
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '.' || b == '_' || b == '~' || (keep_slash && b == '/');
        if (plain) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[b >> 4]);
            encoded.push_back(kHex[b & 15]);
        }
    }
    return encoded;
}

std::string file_url(const std::string& path) {
    return "file://" + percent_encode(path, true);
}

}  // namespace kvr
