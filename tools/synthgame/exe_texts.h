// The texts of the synthetic Kavrel.exe: every address at which the game
// program reads a text, the text this generator stores there (our own
// Turkish wording) and the program's built-in fallback for that address. The
// stored text always differs from the fallback, so a reader of the file can
// tell the text was read, except the build marker, which must be exact.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kvr::synth {

enum class ExeTextKind {
    kLengthPrefixed,  // a 32-bit length before the address
    kShort,           // one length byte at the address
    kZeroTerminated,
};

struct ExeText {
    std::uint32_t address;
    ExeTextKind kind;
    std::string_view text;      // UTF-8; stored as Windows-1254
    std::string_view fallback;  // UTF-8
    // The form component whose "Caption" is the fallback, if any.
    std::string_view component = {};
};

inline constexpr std::uint32_t kExeImageBase = 0x400000;
inline constexpr std::uint32_t kBuildMarkAddress = 0x52D2C0;

// Sorted by address.
std::span<const ExeText> exe_texts();

// The fallback of the text that labels `component` (its form "Caption"), or
// "" when no text names it.
std::string_view caption_of(std::string_view component);

}  // namespace kvr::synth
