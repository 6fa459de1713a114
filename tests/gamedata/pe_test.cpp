#include "gamedata/pe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "gamedata/bytes.h"
#include "tools/synthgame/pe_writer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using synth::ResNode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kE = synth::kPeHeaderOffset;
constexpr std::uint32_t kRsrcVa = 0x3000;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

ResNode leaf(std::uint32_t id, Bytes data) {
    return {.name = std::nullopt, .id = id, .is_dir = false, .children = {}, .data = std::move(data)};
}
ResNode dir(std::uint32_t id, std::vector<ResNode> children) {
    return {.name = std::nullopt, .id = id, .is_dir = true, .children = std::move(children), .data = {}};
}
ResNode named(std::string name, std::vector<ResNode> children) {
    return {.name = std::move(name), .id = 0, .is_dir = true, .children = std::move(children), .data = {}};
}

// An image with a small data section and a resource section holding `tree`
// (any bytes when `rsrc` is given instead).
synth::PeLayout layout_with(const std::vector<ResNode>& tree) {
    synth::PeLayout layout;
    layout.sections.push_back({.name = ".data", .va = 0x1000, .vsize = 0, .raw = Bytes(0x40, 0xAA)});
    layout.sections.push_back({.name = ".rsrc", .va = kRsrcVa, .vsize = 0, .raw = synth::resource_section(tree, kRsrcVa)});
    layout.resource_rva = kRsrcVa;
    layout.resource_size = static_cast<std::uint32_t>(layout.sections[1].raw.size());
    return layout;
}

Bytes image_with(const std::vector<ResNode>& tree) { return synth::write_pe32(layout_with(tree)); }

std::string error_of(const Bytes& image) {
    return test::error_of<std::runtime_error>([&] { pe_rcdata(image); });
}

TEST(PeRcdata, ReadsNamedAndNumberedRcdataOnly) {
    const auto image = image_with({
        dir(3, {named("ICONLIKE", {leaf(0x409, bytes("icon"))})}),
        dir(10, {named("TGIRISFORM", {leaf(0x409, bytes("TPF0giris"))}),
                 named("TFORMOYUN", {leaf(0x41F, bytes("TPF0oyun"))}),
                 dir(1, {leaf(0x409, bytes("one"))}),
                 dir(0, {leaf(0x409, bytes("zero"))}),
                 named("BO\xC5", {leaf(0x409, {})})}),
    });
    const auto res = pe_rcdata(image);
    ASSERT_EQ(res.size(), 5u);
    EXPECT_EQ(res.at("TGIRISFORM"), bytes("TPF0giris"));
    EXPECT_EQ(res.at("TFORMOYUN"), bytes("TPF0oyun"));
    EXPECT_EQ(res.at("1"), bytes("one"));
    EXPECT_EQ(res.at("0"), bytes("zero"));
    // A unit keeps its low seven bits: 0xC5 becomes 'E'. A size-0 resource is kept.
    EXPECT_TRUE(res.at("BOE").empty());
    EXPECT_FALSE(res.contains("ICONLIKE"));
}

TEST(PeRcdata, NameUnitsKeepOnlyTheLowSevenBitsOfTheLowByte) {
    auto image = image_with({dir(10, {named("AB", {leaf(0x409, bytes("x"))})})});
    // Find the stored name (count 2, 'A', 'B') and give its units high bytes.
    const Bytes needle{2, 0, 'A', 0, 'B', 0};
    const auto it = std::search(image.begin(), image.end(), needle.begin(), needle.end());
    ASSERT_NE(it, image.end());
    const auto at = static_cast<std::size_t>(it - image.begin());
    put_u16(image, at + 2, 0x00E9);  // é -> 'i'
    put_u16(image, at + 4, 0x0130);  // İ -> '0'
    const auto res = pe_rcdata(image);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res.begin()->first, "i0");
}

TEST(PeRcdata, SkipsEntriesWithoutTheThreeLevels) {
    const auto res = pe_rcdata(image_with({
        leaf(10, bytes("type points at data")),
        dir(10, {leaf(7, bytes("name points at data")),
                 named("EMPTY", {}),
                 named("TWO", {leaf(0x41F, bytes("first")), leaf(0x409, bytes("second"))})}),
    }));
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res.at("TWO"), bytes("first"));
}

TEST(PeRcdata, LaterResourceOfTheSameNameReplacesTheEarlier) {
    const auto res = pe_rcdata(image_with({
        dir(10, {named("SAME", {leaf(0x409, bytes("old"))})}),
        dir(10, {named("SAME", {leaf(0x409, bytes("new"))})}),
    }));
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res.at("SAME"), bytes("new"));
}

TEST(PeRcdata, ResourceRvaZeroIsAnEmptyMap) {
    auto layout = layout_with({dir(10, {named("X", {leaf(1, bytes("x"))})})});
    layout.resource_rva = 0;
    EXPECT_TRUE(pe_rcdata(synth::write_pe32(layout)).empty());
    layout.sections.clear();
    EXPECT_TRUE(pe_rcdata(synth::write_pe32(layout)).empty());
    layout.resource_rva = kRsrcVa;
    EXPECT_EQ(error_of(synth::write_pe32(layout)), "PE: RVA outside sections");
}

TEST(PeRcdata, DirectoryEntryLimitAtEveryLevel) {
    auto many = [](std::size_t n, const ResNode& proto) {
        std::vector<ResNode> out(n, proto);
        for (std::size_t i = 0; i < n; ++i) out[i].id = static_cast<std::uint32_t>(100 + i);
        return out;
    };
    const ResNode tiny = leaf(0, bytes("d"));
    // Root: 4095 other types plus the RCDATA type.
    auto root = many(4095, dir(0, {}));
    root.push_back(dir(10, {dir(1, {tiny})}));
    EXPECT_EQ(pe_rcdata(image_with(root)).size(), 1u);
    root.push_back(dir(3, {}));
    EXPECT_EQ(error_of(image_with(root)), "PE: bad resource directory");

    EXPECT_EQ(pe_rcdata(image_with({dir(10, many(4096, dir(0, {})))})).size(), 0u);
    EXPECT_EQ(error_of(image_with({dir(10, many(4097, dir(0, {})))})), "PE: bad resource directory");

    EXPECT_EQ(pe_rcdata(image_with({dir(10, {dir(1, many(4096, tiny))})})).size(), 1u);
    EXPECT_EQ(error_of(image_with({dir(10, {dir(1, many(4097, tiny))})})), "PE: bad resource directory");
}

TEST(PeRcdata, HeaderErrors) {
    const auto good = image_with({dir(10, {named("X", {leaf(1, bytes("x"))})})});
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto patched = [&](std::size_t at, std::uint32_t v, bool wide) {
        Bytes b = good;
        wide ? put_u32(b, at, v) : put_u16(b, at, static_cast<std::uint16_t>(v));
        return b;
    };
    const struct {
        const char* what;
        Bytes image;
        const char* error;
    } cases[] = {
        {"empty", {}, "PE: truncated"},
        {"one byte", bytes("M"), "PE: truncated"},
        {"not MZ", patched(0, 0x4D5A, false), "PE: no MZ header"},
        {"MZ but under 64 bytes", cut(63), "PE: truncated"},
        {"PE offset past the end", patched(0x3C, 0xFFFFFFF0u, true), "PE: truncated"},
        {"bad signature", patched(kE, 0x00004551u, true), "PE: no PE signature"},
        {"cut in the COFF header", cut(kE + 10), "PE: truncated"},
        {"cut before the magic", cut(kE + 25), "PE: truncated"},
        {"PE32+", patched(kE + 24, 0x20B, false), "PE: not PE32"},
        {"cut before the resource RVA", cut(kE + 138), "PE: truncated"},
        {"cut in the section table", cut(kE + 24 + 224 + 60), "PE: truncated"},
        {"resource RVA in no section", patched(kE + 136, 0x9000, true), "PE: RVA outside sections"},
        {"resource base past the end", cut(synth::pe_raw_offset(layout_with({}), 1) + 8), "PE: truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.image), c.error) << c.what;
}

TEST(PeImage, HeadersAsStored) {
    auto layout = layout_with({dir(10, {named("X", {leaf(1, bytes("x"))})})});
    layout.image_base = 0x500000;
    const PeImage pe = read_pe_image(synth::write_pe32(layout));
    EXPECT_EQ(pe.image_base, 0x500000u);
    EXPECT_EQ(pe.resource_rva, kRsrcVa);
    ASSERT_EQ(pe.sections.size(), 2u);
    EXPECT_EQ(pe.sections[0].va, 0x1000u);
    EXPECT_EQ(pe.sections[0].vsize, 0x40u);
    EXPECT_EQ(pe.sections[0].raw_size, 0x200u);
    EXPECT_EQ(pe.sections[1].va, kRsrcVa);
    EXPECT_EQ(pe.sections[1].raw_offset, synth::pe_raw_offset(layout, 1));
    // The first section holding an address gives its offset; the data
    // section's raw bytes (padded to 0x200) outlast its virtual size.
    EXPECT_EQ(pe.file_offset(0x1100, PeRange::kRawData), synth::pe_raw_offset(layout, 0) + 0x100);
    EXPECT_EQ(pe.file_offset(0x1100, PeRange::kRawOrVirtual), synth::pe_raw_offset(layout, 0) + 0x100);
    EXPECT_EQ(pe.file_offset(0x1200, PeRange::kRawOrVirtual), std::nullopt);
    EXPECT_EQ(pe.file_offset(0x0FFF, PeRange::kRawOrVirtual), std::nullopt);
}

TEST(PeImage, LeniencyForgivesOnlyWhatItNames) {
    const auto good = image_with({dir(10, {named("X", {leaf(1, bytes("x"))})})});
    Bytes pe32_plus = good;
    put_u16(pe32_plus, kE + 24, 0x20B);
    EXPECT_EQ(error_of(pe32_plus), "PE: not PE32");
    EXPECT_EQ(read_pe_image(pe32_plus, {.any_magic = true}).sections.size(), 2u);

    Bytes long_table = good;
    put_u16(long_table, kE + 6, 0xFFFF);  // the table runs past the file
    EXPECT_EQ(error_of(long_table), "PE: truncated");
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { read_pe_image(long_table, {.any_magic = true}); }),
              "PE: truncated");
    const PeImage pe = read_pe_image(long_table, {.short_section_table = true});
    ASSERT_EQ(pe.sections.size(), 0xFFFFu);
    EXPECT_EQ(pe.sections[1].va, kRsrcVa);
    EXPECT_EQ(pe.sections.back().va, 0u);
    EXPECT_EQ(pe.sections.back().raw_size, 0u);

    // Nothing forgives a file that is no PE image.
    Bytes no_signature = good;
    no_signature[kE] = 'X';
    EXPECT_EQ(test::error_of<std::runtime_error>(
                  [&] { read_pe_image(no_signature, {.any_magic = true, .short_section_table = true}); }),
              "PE: no PE signature");
}

// A hand-made resource section: root -> type 10 -> `names` id entries, all
// sharing one language directory and one data entry. The data entry holds
// `data_rva` (default: `size` bytes of the section right after it) and
// `stored_size` (default: `size`).
struct Shared {
    std::uint32_t names = 1;
    std::uint32_t size = 16;
    std::uint32_t data_rva = 0;
    std::int64_t stored_size = -1;
    std::uint32_t vsize = 0;
};

Bytes shared_data_image(const Shared& s) {
    Bytes rsrc;
    auto grow = [&](std::size_t n) {
        const auto at = rsrc.size();
        rsrc.resize(at + n, 0);
        return at;
    };
    const auto root = grow(16 + 8);
    const auto name_dir = grow(16 + 8 * std::size_t{s.names});
    const auto lang_dir = grow(16 + 8);
    const auto entry = grow(16);
    const auto data = grow(s.size);
    put_u16(rsrc, root + 14, 1);
    put_u32(rsrc, root + 16, 10);
    put_u32(rsrc, root + 20, static_cast<std::uint32_t>(name_dir) | 0x80000000u);
    put_u16(rsrc, name_dir + 14, s.names);
    for (std::uint32_t i = 0; i < s.names; ++i) {
        put_u32(rsrc, name_dir + 16 + 8 * i, i);
        put_u32(rsrc, name_dir + 20 + 8 * i, static_cast<std::uint32_t>(lang_dir) | 0x80000000u);
    }
    put_u16(rsrc, lang_dir + 14, 1);
    put_u32(rsrc, lang_dir + 20, static_cast<std::uint32_t>(entry));
    put_u32(rsrc, entry, s.data_rva ? s.data_rva : kRsrcVa + static_cast<std::uint32_t>(data));
    put_u32(rsrc, entry + 4, s.stored_size < 0 ? s.size : static_cast<std::uint32_t>(s.stored_size));
    for (std::uint32_t i = 0; i < s.size; ++i) rsrc[data + i] = static_cast<std::uint8_t>('a' + i % 26);
    synth::PeLayout layout;
    layout.sections.push_back({.name = ".rsrc", .va = kRsrcVa, .vsize = s.vsize, .raw = std::move(rsrc)});
    layout.resource_rva = kRsrcVa;
    return synth::write_pe32(layout);
}

TEST(PeRcdata, DataEntryErrors) {
    EXPECT_EQ(pe_rcdata(shared_data_image({})).at("0"), bytes("abcdefghijklmnop"));
    EXPECT_EQ(error_of(shared_data_image({.data_rva = 0x9000})), "PE: RVA outside sections");
    EXPECT_EQ(error_of(shared_data_image({.stored_size = 0xFFFFFFFF})), "PE: resource outside file");
    // Data entry offsets keep bit 31 as stored, which puts them out of reach.
    auto image = shared_data_image({});
    const std::size_t lang_offset_word = 0x200 + 24 + 24 + 20;
    image[lang_offset_word + 3] |= 0x80;
    EXPECT_EQ(error_of(image), "PE: truncated");
}

TEST(PeRcdata, ResourceEndingExactlyAtTheFileEndIsRead) {
    // Raw data padded to 0x200: a size reaching the padding's end is fine, one more byte is not.
    const std::uint32_t data_at = 24 + 24 + 24 + 16;
    const std::uint32_t room = 0x200 - data_at;
    EXPECT_EQ(pe_rcdata(shared_data_image({.stored_size = room})).at("0").size(), room);
    EXPECT_EQ(error_of(shared_data_image({.stored_size = room + 1})), "PE: resource outside file");
}

TEST(PeRcdata, SectionRangeIsTheLargerOfVirtualAndRawSize) {
    // The data RVA lies past the section's raw size but inside its virtual
    // size; the mapped offset is limited only by the end of the input.
    auto image = shared_data_image({.data_rva = kRsrcVa + 0x400, .stored_size = 3, .vsize = 0x1000});
    EXPECT_EQ(error_of(image), "PE: resource outside file");
    image.resize(0x200 + 0x400 + 3, 'q');
    EXPECT_EQ(pe_rcdata(image).at("0"), bytes("qqq"));
    EXPECT_EQ(error_of(shared_data_image({.data_rva = kRsrcVa + 0x1000, .vsize = 0x1000})), "PE: RVA outside sections");
}

TEST(PeRcdata, FileOffsetsDoNotWrapAroundFourGiB) {
    // A second section stored at file offset 0xFFFFFF00: its byte 0x100 lies
    // at 4 GiB, far past the file, and must not wrap around to offset 0 (the
    // MZ header).
    auto image = shared_data_image({.data_rva = 0x5100, .stored_size = 2});
    const std::size_t table = kE + 24 + 224;
    image[kE + 6] = 2;
    // The table has room for a second row before the first section's bytes.
    put_u32(image, table + 40 + 8, 0x1000);
    put_u32(image, table + 40 + 12, 0x5000);
    put_u32(image, table + 40 + 16, 0x200);
    put_u32(image, table + 40 + 20, 0xFFFFFF00u);
    EXPECT_EQ(error_of(image), "PE: resource outside file");
}

TEST(PeRcdata, ManyEntriesSharingOneLargeBlockCannotMultiplyIt) {
    // 4096 names all pointing at one 64 KiB block would copy 256 MiB.
    EXPECT_EQ(error_of(shared_data_image({.names = 4096, .size = 0x10000})), "PE: resources larger than the file");
    // A few sharing names stay within the file's size and are all read.
    const auto res = pe_rcdata(shared_data_image({.names = 3, .size = 0x100}));
    EXPECT_EQ(res.size(), 3u);
}

}  // namespace
}  // namespace kvr
