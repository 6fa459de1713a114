// Text conversion between the game's Windows-1254 (Turkish) files and the
// UTF-8 strings the program holds, and ASCII-only case folding for comparing
// game file and node names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvr {

// Unicode code points of the bytes 0x80..0xFF of Windows-1254, indexed by
// byte - 0x80. The seven bytes without a character hold 0.
extern const std::array<std::uint32_t, 128> kCp1254;

// Windows-1254 bytes to UTF-8. Unmapped bytes become '?'.
std::string cp1254_to_utf8(std::string_view text);

// UTF-8 to Windows-1254, one output byte per decoded step. Characters the code
// page lacks, stray or cut-off bytes and four-byte forms become '?'.
std::string utf8_to_cp1254(std::string_view text);

// A copy with 'A'..'Z' lowered; every other byte (UTF-8 included) unchanged.
std::string to_lower_ascii(std::string_view text);

}  // namespace kvr
