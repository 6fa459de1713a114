// 32-bit Windows executables (PE32): the headers the game-data readers use
// (image base, resource directory, section table) and the RCDATA resources.
// The game keeps its menu forms as RCDATA resources inside Kavrel.exe, and
// texts at fixed addresses of its loaded image.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr {

// One row of the section table.
struct PeSectionHeader {
    std::uint32_t va = 0;          // VirtualAddress
    std::uint32_t vsize = 0;       // VirtualSize
    std::uint32_t raw_offset = 0;  // PointerToRawData
    std::uint32_t raw_size = 0;    // SizeOfRawData
};

// Which addresses of a section map to its file bytes.
enum class PeRange {
    // va up to va + raw size: only addresses that have bytes in the file.
    // The loader fills the rest of a section (its virtual tail) with zeros,
    // so nothing stored in the file lies there.
    kRawData,
    // va up to va + the larger of the virtual and raw sizes: also the
    // virtual tail, and whole sections of linkers that store a virtual size
    // of 0. The offset is then limited only by the end of the file.
    kRawOrVirtual,
};

// File offset of a relative virtual address: the first section in table
// order whose range holds it gives rva - va + raw offset. Nothing when no
// section holds it. The sums are 64-bit: a range or offset passing 4 GiB
// does not wrap.
std::optional<std::uint64_t> pe_file_offset(std::span<const PeSectionHeader> sections, std::uint32_t rva,
                                            PeRange range);

struct PeImage {
    std::uint32_t image_base = 0;    // ImageBase of the optional header
    std::uint32_t resource_rva = 0;  // RVA of the resource directory, 0 for none
    std::vector<PeSectionHeader> sections;

    std::optional<std::uint64_t> file_offset(std::uint32_t rva, PeRange range) const {
        return pe_file_offset(sections, rva, range);
    }
};

// How much of a damaged header read_pe_image forgives.
struct PeLeniency {
    // Any optional header magic is read with the PE32 layout (else only
    // 0x10B is accepted).
    bool any_magic = false;
    // A section-table field that lies outside the input reads as 0 and its
    // row is kept (else it throws).
    bool short_section_table = false;
};

// The headers of a PE32 image held in memory. Throws std::runtime_error
// "PE: truncated" (a field outside the input, also an input under 2 or 64
// bytes), "PE: no MZ header", "PE: no PE signature", "PE: not PE32", each as
// the leniency allows.
PeImage read_pe_image(std::span<const std::uint8_t> image, PeLeniency leniency = {});

// Every RCDATA resource of a PE32 image held in memory, by resource name:
// the name string (one character per UTF-16 unit: its low byte with bit 7
// cleared) or the decimal id. Of several languages the first stored is
// taken; a later resource of the same name replaces an earlier one. The
// bytes are copies. RVAs are mapped with PeRange::kRawOrVirtual. Throws
// std::runtime_error "PE: ..." for any defect: the errors of read_pe_image
// (strict), RVA outside sections, bad resource directory (over 4096
// entries), resource outside file, and resources larger than the file (the
// copies together may not exceed the input's size, so entries that all
// point at one large block cannot multiply it).
std::map<std::string, std::vector<std::uint8_t>> pe_rcdata(std::span<const std::uint8_t> image);

}  // namespace kvr
