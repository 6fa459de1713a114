#include "gamedata/exe_strings.h"

#include <algorithm>
#include <exception>

#include "gamedata/fs.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

constexpr std::uint64_t kMaxText = 4096;
constexpr std::string_view kV2Mark = "Harita Y\xC3\xBCkleniyor";

// A little-endian field of `width` bytes at a 64-bit offset; 0 when it does
// not lie wholly inside the data.
std::uint32_t field(const std::vector<std::uint8_t>& d, std::uint64_t at, int width) {
    if (at > d.size() || d.size() - at < static_cast<std::uint64_t>(width)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(d[at + i]) << (8 * i);
    return v;
}

}  // namespace

ExeStrings::ExeStrings(const std::filesystem::path& path) {
    try {
        data = read_file(path);
    } catch (const std::exception&) {
        data.clear();
        return;
    }
    // All header arithmetic is 64-bit: a PE offset near 4 GiB must fail the
    // size test, not wrap into the file.
    if (data.size() < 512 || data[0] != 'M' || data[1] != 'Z') return;
    const std::uint64_t e = field(data, 0x3C, 4);
    if (data.size() < e + 248 || field(data, e, 4) != 0x00004550u) return;
    const std::uint32_t count = field(data, e + 6, 2);
    const std::uint64_t table = e + 24 + field(data, e + 20, 2);
    image_base = field(data, e + 52, 4);
    sections.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + 40 * i;
        sections.push_back({field(data, at + 12, 4), field(data, at + 8, 4), field(data, at + 20, 4),
                            field(data, at + 16, 4)});
    }
    const auto mark = ansi(kV2MarkAddress);
    v2 = mark && *mark == kV2Mark;
}

std::optional<std::uint32_t> ExeStrings::offset(std::uint32_t address) const {
    if (address < image_base) return std::nullopt;
    const std::uint32_t r = address - image_base;
    for (const Section& s : sections) {
        if (s.va <= r && r < std::uint64_t{s.va} + s.raw_size) {
            const std::uint64_t f = std::uint64_t{r - s.va} + s.raw_offset;
            if (f > UINT32_MAX) return std::nullopt;
            return static_cast<std::uint32_t>(f);
        }
    }
    return std::nullopt;
}

std::string ExeStrings::text_at(std::uint64_t from, std::uint64_t n) const {
    return cp1254_to_utf8(std::string_view(reinterpret_cast<const char*>(data.data() + from), n));
}

std::optional<std::string> ExeStrings::ansi(std::uint32_t address) const {
    const auto f = offset(address);
    if (!f || *f < 4 || *f > data.size()) return std::nullopt;
    const std::uint64_t len = field(data, *f - 4, 4);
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
