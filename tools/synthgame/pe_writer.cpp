/*
 * Assembles a PE32 image in memory and builds the resource tree that can fill one of its sections.
 * The image buffer is allocated at its final size, zeroed, and then filled by offset, so a field
 * that is not written stays zero. The resource builder instead grows its buffer and patches
 * earlier slots once it knows where their targets landed. Callers build the resource section
 * first, because its bytes and size go into the layout.
 */
#include "tools/synthgame/pe_writer.h"

#include <algorithm>
#include <stdexcept>

#include "gamedata/bytes.h"

namespace kvr::synth {

namespace {

constexpr std::uint32_t kOptionalHeaderSize = 224;  // PE32 with 16 data directories

// Works for any nonzero step: 0x201 with step 0x200 gives 0x400, while exact multiples and 0 stay
// as they are.
std::uint32_t align_up(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

// The fixed part is 0x80 + 24 + 224 = 376 bytes. Three sections make 496 and fit in 0x200; a
// fourth makes 536 and moves all raw data to 0x400.
std::uint32_t headers_size(const PeLayout& layout) {
    return align_up(kPeHeaderOffset + 24 + kOptionalHeaderSize + 40 * static_cast<std::uint32_t>(layout.sections.size()),
                    kPeFileAlign);
}

std::uint32_t section_vsize(const PeSection& s) {
    return s.vsize ? s.vsize : static_cast<std::uint32_t>(s.raw.size());
}

// Lays out a resource tree in two passes: directories first (recursively,
// each parent before its children), then what they point at.
class ResourceBuilder {
public:
    explicit ResourceBuilder(std::uint32_t rva) : rva_(rva) {}

    // Use a builder for one build only: the buffer is moved out at the end and the lists are not
    // cleared. The tree must stay alive and unchanged meanwhile, since leaves are kept as pointers
    // into it.
    std::vector<std::uint8_t> build(const std::vector<ResNode>& root) {
        directory(root);
        for (const Leaf& leaf : leaves_) {
            const std::size_t entry = grow(16);
            put_u32(out_, leaf.slot, static_cast<std::uint32_t>(entry));
            leaf_entries_.push_back(entry);
        }
        // A name is a 16-bit character count followed by 16-bit characters, with no terminator, so
        // "AB" takes 6 bytes. The high bit in the slot tells a name offset from a numeric id.
        for (const Name& n : names_) {
            const std::size_t at = grow(2 + 2 * n.text.size());
            put_u16(out_, at, static_cast<std::uint16_t>(n.text.size()));
            for (std::size_t i = 0; i < n.text.size(); ++i)
                put_u16(out_, at + 2 + 2 * i, static_cast<std::uint8_t>(n.text[i]));
            put_u32(out_, n.slot, static_cast<std::uint32_t>(at) | 0x80000000u);
        }
        for (std::size_t i = 0; i < leaves_.size(); ++i) {
            const auto& data = leaves_[i].node->data;
            // Alignment counts from the start of the section, so the section itself must start on
            // a 4-byte boundary.
            out_.resize(align_up(static_cast<std::uint32_t>(out_.size()), 4));
            const std::size_t at = grow(data.size());
            std::copy(data.begin(), data.end(), out_.begin() + static_cast<std::ptrdiff_t>(at));
            // Data entries hold an RVA, unlike the other links, which are offsets within the
            // section. Data at offset 0x58 of a section at 0x3000 is recorded as 0x3058.
            put_u32(out_, leaf_entries_[i], rva_ + static_cast<std::uint32_t>(at));
            put_u32(out_, leaf_entries_[i] + 4, static_cast<std::uint32_t>(data.size()));
        }
        return std::move(out_);
    }

private:
    struct Leaf {
        // An offset into the buffer rather than a pointer, because growing the buffer may move it.
        std::size_t slot;
        const ResNode* node;
    };
    struct Name {
        std::size_t slot;
        std::string text;
    };

    // Returns the offset of the new zeroed block.
    std::size_t grow(std::size_t n) {
        const std::size_t at = out_.size();
        out_.resize(at + n, 0);
        return at;
    }

    // Writes one table and, depth first, those below it. The whole table is reserved before any
    // recursion, so its rows stay contiguous. Named entries go first because the header only
    // stores the two counts; within each group the given order is kept.
    std::size_t directory(const std::vector<ResNode>& entries) {
        std::vector<const ResNode*> order;
        for (const ResNode& e : entries)
            if (e.name) order.push_back(&e);
        const auto named = order.size();
        for (const ResNode& e : entries)
            if (!e.name) order.push_back(&e);
        const std::size_t at = grow(16 + 8 * order.size());
        put_u16(out_, at + 12, static_cast<std::uint16_t>(named));
        put_u16(out_, at + 14, static_cast<std::uint16_t>(order.size() - named));
        for (std::size_t i = 0; i < order.size(); ++i) {
            const ResNode& e = *order[i];
            const std::size_t slot = at + 16 + 8 * i;
            if (e.name) names_.push_back({slot, *e.name});
            else put_u32(out_, slot, e.id);
            if (e.is_dir) {
                const std::size_t sub = directory(e.children);
                // The high bit marks a subdirectory; a leaf's slot is later filled without it.
                put_u32(out_, slot + 4, static_cast<std::uint32_t>(sub) | 0x80000000u);
            } else {
                leaves_.push_back({slot + 4, &e});
            }
        }
        return at;
    }

    std::uint32_t rva_;
    std::vector<std::uint8_t> out_;
    std::vector<Leaf> leaves_;
    // Parallel to leaves_: element i is the data entry of leaf i.
    std::vector<std::size_t> leaf_entries_;
    std::vector<Name> names_;
};

}  // namespace

// An index equal to the number of sections is allowed and gives the file's total size.
std::uint32_t pe_raw_offset(const PeLayout& layout, std::size_t index) {
    std::uint32_t at = headers_size(layout);
    for (std::size_t i = 0; i < index; ++i)
        at += align_up(static_cast<std::uint32_t>(layout.sections[i].raw.size()), kPeFileAlign);
    return at;
}

std::vector<std::uint8_t> write_pe32(const PeLayout& layout) {
    const std::uint32_t headers = headers_size(layout);
    std::uint32_t image_size = align_up(headers, kPeSectionAlign);
    for (const PeSection& s : layout.sections) {
        if (s.name.size() > 8) throw std::invalid_argument("section name longer than 8: " + s.name);
        // Uses the furthest end of any section: one at 0x1000 with size 0x1800 ends at 0x2800,
        // which rounds to 0x3000.
        image_size = std::max(image_size, align_up(s.va + section_vsize(s), kPeSectionAlign));
    }
    std::vector<std::uint8_t> out(pe_raw_offset(layout, layout.sections.size()), 0);

    // DOS header: "MZ", the PE header's offset at 0x3C, and a stub message.
    out[0] = 'M';
    out[1] = 'Z';
    put_u32(out, 0x3C, kPeHeaderOffset);
    // Has to fit in the 64 bytes between 0x40 and the PE header; it takes 42.
    const std::string stub = "This program cannot be run in DOS mode.\r\n$";
    std::copy(stub.begin(), stub.end(), out.begin() + 0x40);

    const std::size_t e = kPeHeaderOffset;
    out[e] = 'P';
    out[e + 1] = 'E';
    put_u16(out, e + 4, 0x014C);  // i386
    put_u16(out, e + 6, static_cast<std::uint16_t>(layout.sections.size()));
    put_u16(out, e + 20, static_cast<std::uint16_t>(kOptionalHeaderSize));
    put_u16(out, e + 22, 0x010F);  // executable, 32-bit, stripped

    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t o = e + 24;
    put_u16(out, o, layout.magic);
    put_u32(out, o + 16, layout.entry_rva);
    put_u32(out, o + 28, layout.image_base);
    put_u32(out, o + 32, kPeSectionAlign);
    put_u32(out, o + 36, kPeFileAlign);
    put_u16(out, o + 40, 4);  // operating system version 4.0
    put_u16(out, o + 48, 4);  // subsystem version 4.0
    put_u32(out, o + 56, image_size);
    put_u32(out, o + 60, headers);
    put_u16(out, o + 68, 2);  // Windows GUI
    put_u32(out, o + 72, 0x100000);
    put_u32(out, o + 76, 0x4000);
    put_u32(out, o + 80, 0x100000);
    put_u32(out, o + 84, 0x1000);
    put_u32(out, o + 92, 16);  // number of data directories
    // Each directory row is 8 bytes, and row 2 is the resource table.
    put_u32(out, o + 96 + 2 * 8, layout.resource_rva);
    put_u32(out, o + 96 + 2 * 8 + 4, layout.resource_size);

    std::size_t row = o + kOptionalHeaderSize;
    for (std::size_t i = 0; i < layout.sections.size(); ++i, row += 40) {
        const PeSection& s = layout.sections[i];
        // Shorter names stay zero-padded; a name of 8 characters has no terminator.
        std::copy(s.name.begin(), s.name.end(), out.begin() + static_cast<std::ptrdiff_t>(row));
        put_u32(out, row + 8, section_vsize(s));
        put_u32(out, row + 12, s.va);
        put_u32(out, row + 16, align_up(static_cast<std::uint32_t>(s.raw.size()), kPeFileAlign));
        put_u32(out, row + 20, pe_raw_offset(layout, i));
        put_u32(out, row + 36, s.characteristics);
        std::copy(s.raw.begin(), s.raw.end(), out.begin() + pe_raw_offset(layout, i));
    }
    return out;
}

// The RVA must equal the `va` of the section that will hold these bytes, or the data entries point
// elsewhere.
std::vector<std::uint8_t> resource_section(const std::vector<ResNode>& root, std::uint32_t section_rva) {
    return ResourceBuilder(section_rva).build(root);
}

// Entries keep the order of the input, and the bytes are copied into the tree, so the input need
// not outlive it.
std::vector<ResNode> rcdata_tree(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& resources) {
    ResNode type{.name = std::nullopt, .id = 10, .is_dir = true, .children = {}, .data = {}};
    for (const auto& [name, bytes] : resources) {
        ResNode lang{.name = std::nullopt, .id = 0x0409, .is_dir = false, .children = {}, .data = bytes};
        type.children.push_back({.name = name, .id = 0, .is_dir = true, .children = {lang}, .data = {}});
    }
    return {type};
}

}  // namespace kvr::synth
