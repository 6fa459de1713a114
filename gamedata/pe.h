// RCDATA resources of a 32-bit Windows executable. The game keeps its menu
// forms as RCDATA resources inside Kavrel.exe; this walks the executable's
// resource tree far enough to hand them out by name.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kvr {

// Every RCDATA resource of a PE32 image held in memory, by resource name:
// the name string (one character per UTF-16 unit: its low byte with bit 7
// cleared) or the decimal id. Of several languages the first stored is
// taken; a later resource of the same name replaces an earlier one. The
// bytes are copies. Throws std::runtime_error "PE: ..." for any defect:
// truncated, no MZ header, no PE signature, not PE32, RVA outside sections,
// bad resource directory (over 4096 entries), resource outside file, and
// resources larger than the file (the copies together may not exceed the
// input's size, so entries that all point at one large block cannot
// multiply it).
std::map<std::string, std::vector<std::uint8_t>> pe_rcdata(std::span<const std::uint8_t> image);

}  // namespace kvr
