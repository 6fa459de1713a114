/*
 * Converts strings between Windows-1254 and UTF-8 through one table, and lowers ASCII letters.
 * Decoding indexes the table by byte, while encoding rebuilds a code point and searches the same
 * table for it, so a changed entry affects both directions. Characters without a counterpart
 * become question marks instead of raising an error.
 */
#include "gamedata/text.h"

namespace kvr {

const std::array<std::uint32_t, 128> kCp1254 = {
    // 0x80
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x0000, 0x0000,
    // 0x90
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x0000, 0x0178,
    // 0xA0
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    // 0xB0
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    // 0xC0
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    // 0xD0
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
    // 0xE0
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    // 0xF0
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};

std::string cp1254_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        // Where char is signed, byte 0xFD would otherwise compare as -3, pass for ASCII and be
        // copied raw.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
            continue;
        }
        const std::uint32_t c = kCp1254[b - 0x80];
        if (c == 0) {
            out.push_back('?');
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Every table entry is below 0x10000, so three bytes are the longest form needed: 0x80
            // maps to 0x20AC and gives E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

char cp1254_byte_of(std::uint32_t code_point) {
    // ASCII returns before the search, so code point 0 cannot match the zeros that mark unmapped
    // bytes.
    if (code_point < 0x80) return static_cast<char>(code_point);
    for (std::size_t i = 0; i < kCp1254.size(); ++i) {
        if (kCp1254[i] == code_point) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

std::string utf8_to_cp1254(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    while (p < n) {
        const std::uint32_t b = at(p);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            p += 1;
        } else if ((b & 0xE0) == 0xC0 && p + 1 < n) {
            out.push_back(cp1254_byte_of(((b & 0x1F) << 6) | (at(p + 1) & 0x3F)));
            p += 2;
        } else if ((b & 0xF0) == 0xE0 && p + 2 < n) {
            out.push_back(cp1254_byte_of(((b & 0x0F) << 12) | ((at(p + 1) & 0x3F) << 6) | (at(p + 2) & 0x3F)));
            p += 3;
        } else {
            // Lead bytes whose sequence would run past the end land here, as do lone continuation
            // bytes. Advancing by one makes a four-byte character yield four question marks.
            out.push_back('?');
            p += 1;
        }
    }
    return out;
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they fall outside this range.
        // 'I' becomes 'i' in any locale, not the Turkish dotless letter.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 0x20);
    }
    return out;
}

}  // namespace kvr
