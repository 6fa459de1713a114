/*
 * Turns the bytes of an executable into its header values and, on top of those, a map of its
 * RCDATA resources. read_pe_image checks the signatures in order and collects the section rows,
 * which pe_file_offset uses to turn a load address into a file position. pe_rcdata needs both: it
 * maps the root of the resource tree first, then walks down from there and maps each resource's
 * own data address. Defects end the work with an exception, so no partial map is returned.
 */
#include "gamedata/pe.h"

#include <algorithm>
#include <utility>

#include "gamedata/bytes.h"

namespace kvr {

namespace {

constexpr std::uint16_t kMz = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550u;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint32_t kRcdata = 10;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kMaxDirectoryEntries = 4096;
constexpr std::uint64_t kSectionRowSize = 40;

// A section-table field; outside the input it throws, or reads as 0 when the
// table may be short.
std::uint32_t section_field(const ByteReader& b, std::uint64_t at, bool short_table) {
    if (short_table && !b.fits(at, 4)) return 0;
    return b.u32_at(at);
}

struct Entry {
    std::uint32_t name = 0;
    std::uint32_t offset = 0;
};

// All entries of the resource directory at d, named and numbered alike.
std::vector<Entry> directory(const ByteReader& b, std::uint64_t d) {
    // Named entries are counted at d + 12 and numbered ones at d + 14; both follow as one run of
    // 8-byte entries from d + 16. With counts 2 and 3, the last of the five is read at d + 48.
    const std::size_t count = std::size_t{b.u16_at(d + 12)} + b.u16_at(d + 14);
    // Must come before the vector is sized: two 16-bit counts could ask for 131070 entries.
    if (count > kMaxDirectoryEntries) b.fail("bad resource directory");
    std::vector<Entry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = d + 16 + 8 * std::uint64_t{i};
        entries[i] = {b.u32_at(at), b.u32_at(at + 4)};
    }
    return entries;
}

std::string resource_name(const ByteReader& b, std::uint64_t base, std::uint32_t word) {
    // With the high bit clear the word is the id itself, so 101 becomes "101". With it set, the
    // rest is an offset from base: 0x80000120 leads to a unit count at base + 0x120, with the text
    // after it.
    if (!(word & kHighBit)) return std::to_string(word);
    const std::uint64_t at = base + (word & ~kHighBit);
    const std::uint16_t units = b.u16_at(at);
    const auto stored = b.bytes_at(at + 2, 2 * std::uint64_t{units});
    std::string name(units, '\0');
    for (std::size_t i = 0; i < units; ++i) name[i] = static_cast<char>(stored[2 * i] & 0x7F);
    return name;
}

}  // namespace

std::optional<std::uint64_t> pe_file_offset(std::span<const PeSectionHeader> sections, std::uint32_t rva,
                                            PeRange range) {
    for (const PeSectionHeader& s : sections) {
        const std::uint32_t size = range == PeRange::kRawData ? s.raw_size : std::max(s.vsize, s.raw_size);
        // Testing va <= rva first keeps rva - va from wrapping. With va 0x1000 and raw offset
        // 0x400, rva 0x1234 gives 0x634.
        if (s.va <= rva && rva < std::uint64_t{s.va} + size) return std::uint64_t{rva - s.va} + s.raw_offset;
    }
    return std::nullopt;
}

PeImage read_pe_image(std::span<const std::uint8_t> image, PeLeniency leniency) {
    const ByteReader b(image, "PE: ");
    if (b.u16_at(0) != kMz) b.fail("no MZ header");
    if (image.size() < 64) b.fail("truncated");
    const std::uint64_t e = b.u32_at(0x3C);
    if (b.u32_at(e) != kPeSignature) b.fail("no PE signature");
    const std::uint16_t section_count = b.u16_at(e + 6);
    const std::uint16_t optional_size = b.u16_at(e + 20);
    if (b.u16_at(e + 24) != kPe32Magic && !leniency.any_magic) b.fail("not PE32");

    PeImage pe;
    pe.image_base = b.u32_at(e + 52);
    pe.resource_rva = b.u32_at(e + 136);  // data directory 2
    pe.sections.resize(section_count);
    // The table starts where the optional header ends, by its stored size: 224 puts it at e + 248.
    const std::uint64_t table = e + 24 + optional_size;
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = table + kSectionRowSize * i;
        PeSectionHeader& s = pe.sections[i];
        // A row whose fields all read as 0 spans no addresses, so it never matches in
        // pe_file_offset.
        s.vsize = section_field(b, at + 8, leniency.short_section_table);
        s.va = section_field(b, at + 12, leniency.short_section_table);
        s.raw_size = section_field(b, at + 16, leniency.short_section_table);
        s.raw_offset = section_field(b, at + 20, leniency.short_section_table);
    }
    return pe;
}

std::map<std::string, std::vector<std::uint8_t>> pe_rcdata(std::span<const std::uint8_t> image) {
    const PeImage pe = read_pe_image(image);
    std::map<std::string, std::vector<std::uint8_t>> out;
    if (pe.resource_rva == 0) return out;

    const ByteReader b(image, "PE: ");
    const auto mapped = [&](std::uint32_t rva) {
        const auto f = pe.file_offset(rva, PeRange::kRawOrVirtual);
        if (!f) b.fail("RVA outside sections");
        return *f;
    };
    const std::uint64_t base = mapped(pe.resource_rva);

    // Everything copied into the result, replaced copies included, stays
    // within the input's own size: a real executable stores each resource
    // and name once, so only a crafted tree can exceed it.
    std::uint64_t copied = 0;
    // The three levels (type, name, language) are nested loops, not recursion, so a directory that
    // points back to itself cannot run forever.
    for (const Entry& type : directory(b, base)) {
        if (type.name != kRcdata || !(type.offset & kHighBit)) continue;
        for (const Entry& res : directory(b, base + (type.offset & ~kHighBit))) {
            // Read before the subdirectory test, so a name outside the input throws even when its
            // entry would be skipped.
            std::string name = resource_name(b, base, res.name);
            if (!(res.offset & kHighBit)) continue;
            const std::vector<Entry> languages = directory(b, base + (res.offset & ~kHighBit));
            if (languages.empty()) continue;
            const std::uint64_t data = base + languages.front().offset;
            const std::uint32_t rva = b.u32_at(data);
            const std::uint32_t size = b.u32_at(data + 4);
            const std::uint64_t f = mapped(rva);
            // Needed although the address was mapped: a virtual tail can lie past the end of the
            // file.
            if (!b.fits(f, size)) b.fail("resource outside file");
            copied += std::uint64_t{size} + name.size();
            if (copied > image.size()) b.fail("resources larger than the file");
            const auto bytes = b.bytes_at(f, size);
            out[std::move(name)].assign(bytes.begin(), bytes.end());
        }
    }
    return out;
}

}  // namespace kvr
