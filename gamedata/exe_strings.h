// Texts compiled into the game's executable, read at the addresses the game
// itself uses (virtual addresses of the loaded image, not file offsets). Each
// read has a built-in fallback for when the address holds no text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/pe.h"

namespace kvr {

class ExeStrings {
public:
    using Section = PeSectionHeader;

    // Reads the executable; a file that is missing, unreadable or no PE image
    // leaves an object on which every read gives its fallback. Never throws
    // because of the file.
    explicit ExeStrings(const std::filesystem::path& path);

    // File offset of an address: the first section whose file bytes hold it
    // (PeRange::kRawData: the texts are stored data, never in a section's
    // zero-filled virtual tail).
    std::optional<std::uint32_t> offset(std::uint32_t address) const;
    // The text with a 32-bit length (1 to 4096) just before the address.
    std::optional<std::string> ansi(std::uint32_t address) const;
    std::string ansi_or(std::uint32_t address, std::string_view fallback) const;
    // The text with one length byte at the address; the later build only.
    std::string short_or(std::uint32_t address, std::string_view fallback) const;
    // The zero-terminated text at the address (at most 4096 bytes); the later
    // build only.
    std::string pchar_or(std::uint32_t address, std::string_view fallback) const;

    std::vector<std::uint8_t> data;
    std::vector<Section> sections;
    std::uint32_t image_base = 0;
    // The file is the later build, which has "Harita Yükleniyor" at
    // kV2MarkAddress.
    bool v2 = false;

    static constexpr std::uint32_t kV2MarkAddress = 0x52D2C0;

private:
    // The text bytes [from, from + n), converted to UTF-8.
    std::string text_at(std::uint64_t from, std::uint64_t n) const;
};

}  // namespace kvr
