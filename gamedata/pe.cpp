#include "gamedata/pe.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kvr {

namespace {

constexpr std::uint32_t kRcdata = 10;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kMaxDirectoryEntries = 4096;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("PE: ") + what); }

// Little-endian fields at 64-bit offsets, each checked against the input's
// end before it is read, so no stored offset can wrap around.
struct Bytes {
    std::span<const std::uint8_t> in;

    void need(std::uint64_t at, std::uint64_t width) const {
        if (at > in.size() || in.size() - at < width) fail("truncated");
    }
    std::uint16_t u16(std::uint64_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t at) const {
        need(at, 4);
        return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
               static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
    }
};

struct Section {
    std::uint32_t va = 0;
    std::uint32_t vsize = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
};

// File offset of a relative virtual address: the first section whose range
// (the larger of its virtual and raw sizes) holds it.
std::uint64_t file_offset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& s : sections) {
        const std::uint64_t end = std::uint64_t{s.va} + std::max(s.vsize, s.raw_size);
        if (s.va <= rva && rva < end) return std::uint64_t{rva - s.va} + s.raw_offset;
    }
    fail("RVA outside sections");
}

struct Entry {
    std::uint32_t name = 0;
    std::uint32_t offset = 0;
};

// All entries of the resource directory at d, named and numbered alike.
std::vector<Entry> directory(const Bytes& b, std::uint64_t d) {
    const std::size_t count = std::size_t{b.u16(d + 12)} + b.u16(d + 14);
    if (count > kMaxDirectoryEntries) fail("bad resource directory");
    std::vector<Entry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = d + 16 + 8 * std::uint64_t{i};
        entries[i] = {b.u32(at), b.u32(at + 4)};
    }
    return entries;
}

std::string resource_name(const Bytes& b, std::uint64_t base, std::uint32_t word) {
    if (!(word & kHighBit)) return std::to_string(word);
    const std::uint64_t at = base + (word & ~kHighBit);
    const std::uint16_t units = b.u16(at);
    b.need(at + 2, 2 * std::uint64_t{units});
    std::string name(units, '\0');
    for (std::size_t i = 0; i < units; ++i) name[i] = static_cast<char>(b.in[at + 2 + 2 * i] & 0x7F);
    return name;
}

}  // namespace

std::map<std::string, std::vector<std::uint8_t>> pe_rcdata(std::span<const std::uint8_t> image) {
    const Bytes b{image};
    if (image.size() < 2) fail("truncated");
    if (b.u16(0) != 0x5A4D) fail("no MZ header");
    if (image.size() < 64) fail("truncated");
    const std::uint64_t e = b.u32(0x3C);
    if (b.u32(e) != 0x00004550u) fail("no PE signature");
    const std::uint16_t section_count = b.u16(e + 6);
    const std::uint16_t optional_size = b.u16(e + 20);
    if (b.u16(e + 24) != 0x10B) fail("not PE32");
    const std::uint32_t resource_rva = b.u32(e + 136);

    std::map<std::string, std::vector<std::uint8_t>> out;
    if (section_count == 0) {
        if (resource_rva == 0) return out;
        fail("RVA outside sections");
    }
    std::vector<Section> sections(section_count);
    const std::uint64_t table = e + 24 + optional_size;
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = table + 40 * std::uint64_t{i};
        sections[i].vsize = b.u32(at + 8);
        sections[i].va = b.u32(at + 12);
        sections[i].raw_size = b.u32(at + 16);
        sections[i].raw_offset = b.u32(at + 20);
    }
    if (resource_rva == 0) return out;
    const std::uint64_t base = file_offset(sections, resource_rva);

    // Everything copied into the result, replaced copies included, stays
    // within the input's own size: a real executable stores each resource
    // and name once, so only a crafted tree can exceed it.
    std::uint64_t copied = 0;
    for (const Entry& type : directory(b, base)) {
        if (type.name != kRcdata || !(type.offset & kHighBit)) continue;
        for (const Entry& res : directory(b, base + (type.offset & ~kHighBit))) {
            std::string name = resource_name(b, base, res.name);
            if (!(res.offset & kHighBit)) continue;
            const std::vector<Entry> languages = directory(b, base + (res.offset & ~kHighBit));
            if (languages.empty()) continue;
            const std::uint64_t data = base + languages.front().offset;
            const std::uint32_t rva = b.u32(data);
            const std::uint32_t size = b.u32(data + 4);
            const std::uint64_t f = file_offset(sections, rva);
            if (f > image.size() || size > image.size() - f) fail("resource outside file");
            copied += std::uint64_t{size} + name.size();
            if (copied > image.size()) fail("resources larger than the file");
            out[std::move(name)].assign(image.begin() + static_cast<std::ptrdiff_t>(f),
                                        image.begin() + static_cast<std::ptrdiff_t>(f + size));
        }
    }
    return out;
}

}  // namespace kvr
