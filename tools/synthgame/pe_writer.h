// A writer of 32-bit Windows executables (PE32) as far as the game's data
// needs them: DOS and PE headers, a section table, raw section data and a
// resource tree. The synthetic Kavrel.exe is made with it, and tests build
// small images with it (and patch their bytes for broken ones).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr::synth {

inline constexpr std::uint32_t kPeFileAlign = 0x200;
inline constexpr std::uint32_t kPeSectionAlign = 0x1000;
// File offset of the PE signature in every image this writer makes.
inline constexpr std::uint32_t kPeHeaderOffset = 0x80;

struct PeSection {
    std::string name;  // at most 8 characters
    std::uint32_t va = 0;
    std::uint32_t vsize = 0;  // 0: the size of `raw`
    std::vector<std::uint8_t> raw;
    std::uint32_t characteristics = 0x40000040;  // initialised, readable data
};

struct PeLayout {
    std::uint32_t image_base = 0x400000;
    std::uint16_t magic = 0x10B;  // PE32
    std::uint32_t entry_rva = 0;
    std::uint32_t resource_rva = 0;
    std::uint32_t resource_size = 0;
    std::vector<PeSection> sections;  // ascending `va`
};

// The whole file. Each section's raw data starts at a file offset aligned to
// kPeFileAlign and is padded with zeros to a multiple of it.
std::vector<std::uint8_t> write_pe32(const PeLayout& layout);

// File offset of section `index` in the output of write_pe32.
std::uint32_t pe_raw_offset(const PeLayout& layout, std::size_t index);

// One entry of a resource directory: named by `name` when it is set, else by
// `id`; a subdirectory when `is_dir`, else a data leaf holding `data`.
struct ResNode {
    std::optional<std::string> name;  // ASCII, stored as UTF-16
    std::uint32_t id = 0;
    bool is_dir = false;
    std::vector<ResNode> children;
    std::vector<std::uint8_t> data;
};

// A resource tree, laid out for a section at `section_rva`: all directories
// (named entries before numbered ones), then data entries, name strings and
// the data, each data block 4-byte aligned.
std::vector<std::uint8_t> resource_section(const std::vector<ResNode>& root, std::uint32_t section_rva);

// The usual three-level tree: type RCDATA (10), one named entry per
// resource, one language each.
std::vector<ResNode> rcdata_tree(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& resources);

}  // namespace kvr::synth
