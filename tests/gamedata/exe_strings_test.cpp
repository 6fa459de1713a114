#include "gamedata/exe_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "gamedata/bytes.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/pe_writer.h"

namespace kvr {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kDataVa = 0x1000;
constexpr std::uint32_t kMarkVa = 0x52D2C0 - kBase;
const std::string kMarkCp1254 = "Harita Y\xFCkleniyor";

// An executable with a data section of `size` bytes at kDataVa (the last
// section in the file, so its end is the file's end) and, for the later
// build, a section holding the build's marker text.
struct Exe {
    Bytes raw;
    bool v2 = true;
    std::string mark = kMarkCp1254;

    explicit Exe(std::size_t size = 0x2000) : raw(size, 0x20) {}

    // Address of byte i of the data section.
    static std::uint32_t addr(std::size_t i) { return kBase + kDataVa + static_cast<std::uint32_t>(i); }

    void ansi(std::size_t at, std::string_view text, std::uint32_t stored_length) {
        put_u32(raw, at - 4, stored_length);
        std::copy(text.begin(), text.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void ansi(std::size_t at, std::string_view text) {
        ansi(at, text, static_cast<std::uint32_t>(text.size()));
        raw[at + text.size()] = 0;
    }
    void bytes(std::size_t at, std::string_view text) {
        std::copy(text.begin(), text.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    }

    synth::PeLayout layout() const {
        synth::PeLayout l;
        l.image_base = kBase;
        if (v2) {
            Bytes marker(0x300, 0);
            Bytes text(mark.begin(), mark.end());
            put_u32(marker, 0x2C0 - 4, static_cast<std::uint32_t>(text.size()));
            std::copy(text.begin(), text.end(), marker.begin() + 0x2C0);
            l.sections.push_back({.name = ".mark", .va = kMarkVa & ~0xFFFu, .vsize = 0, .raw = marker});
        }
        l.sections.push_back({.name = ".data", .va = kDataVa, .vsize = 0, .raw = raw});
        return l;
    }
    Bytes image() const { return synth::write_pe32(layout()); }
};

class ExeStringsTest : public ::testing::Test {
protected:
    ExeStrings open(const Bytes& image) { return ExeStrings(dir.write("Kavrel.exe", image)); }
    ExeStrings open(const Exe& exe) { return open(exe.image()); }
    test::TempDir dir;
};

TEST_F(ExeStringsTest, MissingFileGivesFallbacks) {
    const ExeStrings exe(dir.path() / "nothing.exe");
    EXPECT_TRUE(exe.data.empty());
    EXPECT_FALSE(exe.v2);
    EXPECT_EQ(exe.ansi_or(0x52D2C0, "yedek"), "yedek");
    EXPECT_EQ(exe.ansi(0x401000), std::nullopt);
}

TEST_F(ExeStringsTest, NotAPeImageHasNoSections) {
    Exe e;
    e.ansi(0x100, "metin");
    const Bytes good = e.image();
    auto variant = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {
        {"511 bytes", variant([](Bytes& b) { b.resize(511); })},
        {"no MZ", variant([](Bytes& b) { b[1] = 'X'; })},
        {"no PE signature", variant([](Bytes& b) { b[synth::kPeHeaderOffset + 1] = 'X'; })},
        {"PE offset past the end", variant([](Bytes& b) { put_u32(b, 0x3C, static_cast<std::uint32_t>(b.size())); })},
        {"PE offset wrapping in 32 bits", variant([](Bytes& b) { put_u32(b, 0x3C, 0xFFFFFFF0u); })},
        {"headers end past the file", variant([](Bytes& b) { put_u32(b, 0x3C, static_cast<std::uint32_t>(b.size() - 200)); })},
    };
    for (const auto& c : cases) {
        const ExeStrings exe = open(c.image);
        EXPECT_TRUE(exe.sections.empty()) << c.what;
        EXPECT_EQ(exe.image_base, 0u) << c.what;
        EXPECT_FALSE(exe.v2) << c.what;
        EXPECT_EQ(exe.ansi_or(Exe::addr(0x100), "yedek"), "yedek") << c.what;
    }
    // The unchanged image reads.
    EXPECT_EQ(open(good).ansi_or(Exe::addr(0x100), "yedek"), "metin");
}

TEST_F(ExeStringsTest, HeadersAndOffsets) {
    Exe e;
    const auto layout = e.layout();
    const ExeStrings exe = open(e);
    EXPECT_EQ(exe.image_base, kBase);
    ASSERT_EQ(exe.sections.size(), 2u);
    EXPECT_EQ(exe.sections[1].va, kDataVa);
    EXPECT_EQ(exe.sections[1].vsize, 0x2000u);
    EXPECT_EQ(exe.sections[1].raw_size, 0x2000u);
    EXPECT_EQ(exe.sections[1].raw_offset, synth::pe_raw_offset(layout, 1));
    EXPECT_EQ(exe.offset(Exe::addr(0x10)), synth::pe_raw_offset(layout, 1) + 0x10);
    EXPECT_EQ(exe.offset(kBase - 1), std::nullopt) << "below the image base";
    EXPECT_EQ(exe.offset(Exe::addr(0x2000)), std::nullopt) << "past the section";
    EXPECT_EQ(exe.offset(0xFFFFFFFFu), std::nullopt);
}

TEST_F(ExeStringsTest, FirstSectionHoldingTheAddressWinsAndVirtualSizeIsIgnored) {
    Exe e;
    auto image = e.image();
    const std::size_t rows = synth::kPeHeaderOffset + 24 + 224;
    // Section 0 becomes A (va 0x1000, raw 0x200 at file 0x400), section 1 B
    // (va 0x1000, raw 0x400 at file 0x800), with a huge virtual size on A.
    put_u32(image, rows + 8, 0x10000);
    put_u32(image, rows + 12, 0x1000);
    put_u32(image, rows + 16, 0x200);
    put_u32(image, rows + 20, 0x400);
    put_u32(image, rows + 40 + 12, 0x1000);
    put_u32(image, rows + 40 + 16, 0x400);
    put_u32(image, rows + 40 + 20, 0x800);
    const ExeStrings exe = open(image);
    EXPECT_EQ(exe.offset(kBase + 0x1100), 0x500u);
    EXPECT_EQ(exe.offset(kBase + 0x1300), 0xB00u);
    EXPECT_EQ(exe.offset(kBase + 0x1500), std::nullopt) << "inside A's virtual size only";
}

TEST_F(ExeStringsTest, AddressArithmeticDoesNotWrapIn32Bits) {
    Exe e;
    auto image = e.image();
    const std::size_t rows = synth::kPeHeaderOffset + 24 + 224;
    // Section 0: raw bytes said to start at 0xFFFFFF00, so its byte 0x140
    // would wrap to file offset 0x40 (the DOS stub) in 32-bit arithmetic.
    put_u32(image, rows + 12, 0x1000);
    put_u32(image, rows + 16, 0x200);
    put_u32(image, rows + 20, 0xFFFFFF00u);
    // Section 1: at the very top of the address space; va + raw size passes
    // 2^32, and its addresses are still found.
    put_u32(image, rows + 40 + 12, 0xFFFFF000u - kBase);
    put_u32(image, rows + 40 + 16, 0x2000);
    const ExeStrings exe = open(image);
    EXPECT_EQ(exe.offset(kBase + 0x1140), std::nullopt);
    EXPECT_EQ(exe.ansi_or(kBase + 0x1140, "yedek"), "yedek");
    EXPECT_EQ(exe.offset(0xFFFFF010u), exe.sections[1].raw_offset + 0x10);
}

TEST_F(ExeStringsTest, TextsAreNotReadFromTheVirtualTailOfASection) {
    // The data section claims a virtual size past its file bytes, and the
    // file goes on after them with what looks like a text. The loader fills
    // a section's tail with zeros, so no text is read there; the resource
    // mapping, which measures a section by the larger size, does reach
    // those bytes.
    Exe e;
    const auto layout = e.layout();
    auto image = e.image();
    const std::uint32_t raw_end = synth::pe_raw_offset(layout, 1) + 0x2000;
    ASSERT_EQ(image.size(), raw_end);
    put_u32(image, synth::kPeHeaderOffset + 24 + 224 + 40 + 8, 0x3000);  // virtual size
    image.resize(raw_end + 0x100, 0);
    const std::string text = "kuyruk";
    put_u32(image, raw_end + 0x10 - 4, static_cast<std::uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), image.begin() + raw_end + 0x10);

    const ExeStrings exe = open(image);
    const std::uint32_t tail_rva = kDataVa + 0x2010;
    EXPECT_EQ(exe.offset(Exe::addr(0x1FFF)), raw_end - 1) << "the last byte with file bytes";
    EXPECT_EQ(exe.offset(kBase + tail_rva), std::nullopt);
    EXPECT_EQ(exe.ansi_or(kBase + tail_rva, "yedek"), "yedek");

    const PeImage pe = read_pe_image(image);
    EXPECT_EQ(pe.file_offset(tail_rva, PeRange::kRawData), std::nullopt);
    EXPECT_EQ(pe.file_offset(tail_rva, PeRange::kRawOrVirtual), raw_end + 0x10);
}

TEST_F(ExeStringsTest, SectionFieldsOutsideTheFileReadAsZero) {
    Exe e;
    auto image = e.image();
    image[synth::kPeHeaderOffset + 6] = 0xFF;  // 65535 sections: the table runs past the file
    image[synth::kPeHeaderOffset + 7] = 0xFF;
    const ExeStrings exe = open(image);
    ASSERT_EQ(exe.sections.size(), 65535u);
    EXPECT_EQ(exe.sections[1].va, kDataVa);
    EXPECT_EQ(exe.sections.back().va, 0u);
    EXPECT_EQ(exe.sections.back().raw_size, 0u);
}

TEST_F(ExeStringsTest, LengthPrefixedTexts) {
    Exe e(0x3000);
    e.ansi(0x10, "\xDD" "stanbul ve Ispart\xFD");
    e.ansi(0x100, std::string(4096, 'x'));
    e.ansi(0x1200, "abc", 4097);
    e.ansi(0x1300, "abc", 0);
    const std::size_t end = e.raw.size();
    e.ansi(end - 5, "sonda", 5);
    e.ansi(end - 20, "tasan", 21);
    const ExeStrings exe = open(e);
    EXPECT_EQ(exe.ansi(Exe::addr(0x10)), "\xC4\xB0stanbul ve Ispart\xC4\xB1");
    EXPECT_EQ(exe.ansi(Exe::addr(0x100)), std::string(4096, 'x'));
    EXPECT_EQ(exe.ansi(Exe::addr(0x1200)), std::nullopt);
    EXPECT_EQ(exe.ansi_or(Exe::addr(0x1300), "bos"), "bos");
    EXPECT_EQ(exe.ansi(Exe::addr(end - 5)), "sonda");
    EXPECT_EQ(exe.ansi_or(Exe::addr(end - 20), "yedek"), "yedek");
}

TEST_F(ExeStringsTest, NoRoomForTheLengthBeforeOffsetFour) {
    Exe e;
    auto image = e.image();
    const std::size_t row = synth::kPeHeaderOffset + 24 + 224 + 40;
    put_u32(image, row + 20, 0);  // the data section's bytes start at file offset 0
    const ExeStrings exe = open(image);
    for (std::uint32_t f = 0; f < 4; ++f) EXPECT_EQ(exe.ansi(Exe::addr(f)), std::nullopt) << f;
    // At offset 4 the length is the four bytes "MZ\0\0" = 0x5A4D: too long.
    EXPECT_EQ(exe.ansi(Exe::addr(4)), std::nullopt);
}

TEST_F(ExeStringsTest, DetectsTheLaterBuild) {
    Exe e;
    e.raw[0x40] = 3;
    e.bytes(0x41, "Ev\xFE");
    e.bytes(0x80, "ab");
    e.raw[0x82] = 0;
    e.ansi(0x90, "uzun");
    EXPECT_TRUE(open(e).v2);
    e.mark = "Harita Yukleniyor";
    const ExeStrings older = open(e);
    EXPECT_FALSE(older.v2);
    EXPECT_EQ(older.short_or(Exe::addr(0x40), "yedek"), "yedek");
    EXPECT_EQ(older.pchar_or(Exe::addr(0x80), "yedek"), "yedek");
    EXPECT_EQ(older.ansi_or(Exe::addr(0x90), "yedek"), "uzun") << "length-prefixed texts read from any build";
    e.v2 = false;
    EXPECT_FALSE(open(e).v2);
}

TEST_F(ExeStringsTest, ShortTexts) {
    Exe e;
    e.raw[0x40] = 3;
    e.bytes(0x41, "Ev\xFE");
    e.raw[0x50] = 0;
    const std::size_t end = e.raw.size();
    e.raw[end - 4] = 2;
    e.bytes(end - 3, "ok");  // ends one byte before the file's end
    e.raw[end - 1] = 1;      // its one byte would lie past the end
    const ExeStrings exe = open(e);
    EXPECT_EQ(exe.short_or(Exe::addr(0x40), "yedek"), "Ev\xC5\x9F");
    EXPECT_EQ(exe.short_or(Exe::addr(0x50), "yedek"), "yedek");
    EXPECT_EQ(exe.short_or(Exe::addr(end - 4), "yedek"), "ok");
    EXPECT_EQ(exe.short_or(Exe::addr(end - 1), "yedek"), "yedek");
    EXPECT_EQ(exe.short_or(kBase - 4, "yedek"), "yedek");
}

TEST_F(ExeStringsTest, ZeroTerminatedTexts) {
    Exe e(0x4000);
    e.bytes(0x10, std::string("ab\0", 3));
    e.raw[0x20] = 0;
    e.bytes(0x100, std::string(5000, 'y'));
    e.bytes(0x2000, std::string(4096, 'z'));
    e.raw[0x2000 + 4096] = 0;
    e.bytes(0x3F00, std::string(0x100, 'w'));  // to the end of the file
    const ExeStrings exe = open(e);
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x10), "yedek"), "ab");
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x20), "yedek"), "yedek");
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x100), "yedek"), std::string(4096, 'y'));
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x2000), "yedek"), std::string(4096, 'z'));
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x3F00), "yedek"), "yedek");
    EXPECT_EQ(exe.pchar_or(Exe::addr(0x4000), "yedek"), "yedek");
}

TEST_F(ExeStringsTest, ZeroTerminatedTextCutWhenTheFileHoldsOneMoreByte) {
    // 4096 non-zero bytes followed by exactly one more byte: cut at 4096; with
    // the file ending right after the 4096: no text.
    Exe e(0x2000);
    e.bytes(0x2000 - 4097, std::string(4097, 'q'));
    EXPECT_EQ(open(e).pchar_or(Exe::addr(0x2000 - 4097), "yedek"), std::string(4096, 'q'));
    EXPECT_EQ(open(e).pchar_or(Exe::addr(0x2000 - 4096), "yedek"), "yedek");
}

}  // namespace
}  // namespace kvr
