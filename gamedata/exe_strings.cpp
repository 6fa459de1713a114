#include "gamedata/exe_strings.h"

#include <algorithm>
#include <exception>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

constexpr std::uint64_t kMaxText = 4096;
constexpr std::string_view kV2Mark = "Harita Y\xC3\xBCkleniyor";

}  // namespace

ExeStrings::ExeStrings(const std::filesystem::path& path) {
    try {
        data = read_file(path);
    } catch (const std::exception&) {
        data.clear();
        return;
    }
    // The headers are taken from a file of at least 512 bytes that holds
    // all of them (e + 248 bytes); a section table running past the end
    // keeps its rows, their missing fields as 0. The arithmetic is 64-bit:
    // a PE offset near 4 GiB fails the size test instead of wrapping.
    const ByteReader b(data, "PE: ");
    if (data.size() < 512 || data.size() - 248 < b.u32_at(0x3C)) return;
    try {
        PeImage pe = read_pe_image(data, {.any_magic = true, .short_section_table = true});
        image_base = pe.image_base;
        sections = std::move(pe.sections);
    } catch (const std::exception&) {
        return;
    }
    const auto mark = ansi(kV2MarkAddress);
    v2 = mark && *mark == kV2Mark;
}

std::optional<std::uint32_t> ExeStrings::offset(std::uint32_t address) const {
    if (address < image_base) return std::nullopt;
    const auto f = pe_file_offset(sections, address - image_base, PeRange::kRawData);
    if (!f || *f > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*f);
}

std::string ExeStrings::text_at(std::uint64_t from, std::uint64_t n) const {
    return cp1254_to_utf8(std::string_view(reinterpret_cast<const char*>(data.data() + from), n));
}

std::optional<std::string> ExeStrings::ansi(std::uint32_t address) const {
    const auto f = offset(address);
    if (!f || *f < 4 || *f > data.size()) return std::nullopt;
    const std::uint64_t len = ByteReader(data, "PE: ").u32_at(*f - 4);
    if (len == 0 || len > kMaxText || *f + len > data.size()) return std::nullopt;
    return text_at(*f, len);
}

std::string ExeStrings::ansi_or(std::uint32_t address, std::string_view fallback) const {
    auto text = ansi(address);
    return text ? std::move(*text) : std::string(fallback);
}

std::string ExeStrings::short_or(std::uint32_t address, std::string_view fallback) const {
    if (!v2) return std::string(fallback);
    const auto f = offset(address);
    if (!f || *f >= data.size()) return std::string(fallback);
    const std::uint64_t n = data[*f];
    if (n == 0 || *f + 1 + n > data.size()) return std::string(fallback);
    return text_at(*f + 1, n);
}

std::string ExeStrings::pchar_or(std::uint32_t address, std::string_view fallback) const {
    if (!v2) return std::string(fallback);
    const auto f = offset(address);
    if (!f || *f >= data.size()) return std::string(fallback);
    const std::uint64_t room = data.size() - *f;
    const std::uint64_t scan = std::min(room, kMaxText + 1);
    const auto begin = data.begin() + static_cast<std::ptrdiff_t>(*f);
    const auto zero = std::find(begin, begin + static_cast<std::ptrdiff_t>(scan), std::uint8_t{0});
    const auto k = static_cast<std::uint64_t>(zero - begin);
    if (k < scan) return k == 0 ? std::string(fallback) : text_at(*f, k);
    // No zero byte: a text longer than the limit is cut when the file goes on
    // past it; a text running into the end of the file is no text.
    if (room > kMaxText) return text_at(*f, kMaxText);
    return std::string(fallback);
}

}  // namespace kvr
