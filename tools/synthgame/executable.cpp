// Kavrel.exe of the synthetic game folder: a PE32 image of the later build
// with a code section, a data section whose bytes hold every text the game
// program reads (at the addresses it reads them from) and a resource section
// with the forms TGIRISFORM and TFORMOYUN.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "gamedata/bytes.h"
#include "gamedata/text.h"
#include "tools/synthgame/exe_texts.h"
#include "tools/synthgame/forms.h"
#include "tools/synthgame/pe_writer.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

constexpr std::uint32_t kCodeVa = 0x1000;
constexpr std::uint32_t kDataVa = 0x106000;
constexpr std::uint32_t kDataSize = 0x2E000;
constexpr std::uint32_t kResourceVa = kDataVa + kDataSize;

[[noreturn]] void bad_text(const ExeText& t, const std::string& why) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%06X", t.address);
    throw std::logic_error("synthetic Kavrel.exe text at " + std::string(address) + ": " + why);
}

// Writes every text into the data section. Each text claims the bytes it
// needs (a Delphi string constant also its reference count and length
// before it, and every text its closing zero); claims must not overlap and
// must lie in the section, so each text fits the room the game leaves it.
std::vector<std::uint8_t> data_section() {
    std::vector<std::uint8_t> raw(kDataSize, 0);
    std::uint64_t claimed_to = 0;
    for (const ExeText& t : exe_texts()) {
        const std::string text = utf8_to_cp1254(t.text);
        if (cp1254_to_utf8(text) != t.text) bad_text(t, "not representable in Windows-1254");
        if (t.text == t.fallback && t.address != kBuildMarkAddress) bad_text(t, "same as the built-in text");
        const std::uint64_t at = t.address - kExeImageBase - kDataVa;
        std::uint64_t begin = at;
        std::uint64_t end = at + text.size() + 1;
        switch (t.kind) {
            case ExeTextKind::kLengthPrefixed:
                if (text.empty() || text.size() > 4096) bad_text(t, "length out of range");
                begin = at - 8;
                break;
            case ExeTextKind::kShort:
                if (text.empty() || text.size() > 255) bad_text(t, "length out of range");
                end = at + 1 + text.size();
                break;
            case ExeTextKind::kZeroTerminated:
                if (text.empty() || text.size() > 4096) bad_text(t, "length out of range");
                break;
        }
        if (t.address < kExeImageBase + kDataVa + 8 || end > raw.size()) bad_text(t, "outside the data section");
        if (begin < claimed_to) bad_text(t, "overlaps the text before it");
        claimed_to = end;
        std::uint64_t text_at = at;
        if (t.kind == ExeTextKind::kLengthPrefixed) {
            put_u32(raw, at - 8, 0xFFFFFFFFu);  // reference count of a constant
            put_u32(raw, at - 4, static_cast<std::uint32_t>(text.size()));
        } else if (t.kind == ExeTextKind::kShort) {
            raw[at] = static_cast<std::uint8_t>(text.size());
            text_at = at + 1;
        }
        std::copy(text.begin(), text.end(), raw.begin() + static_cast<std::ptrdiff_t>(text_at));
    }
    return raw;
}

}  // namespace

void write_executable(FolderWriter& out) {
    PeLayout layout;
    layout.image_base = kExeImageBase;
    layout.entry_rva = kCodeVa;
    // The code section holds only a return: the engine never runs the file.
    PeSection code{.name = ".text", .va = kCodeVa, .vsize = 0x1000, .raw = {0xC3}, .characteristics = 0x60000020};
    layout.sections.push_back(std::move(code));
    layout.sections.push_back({.name = ".data", .va = kDataVa, .vsize = 0, .raw = data_section(),
                               .characteristics = 0xC0000040});
    const auto tree = rcdata_tree({{"TFORMOYUN", oyun_form()}, {"TGIRISFORM", giris_form()}});
    auto rsrc = resource_section(tree, kResourceVa);
    layout.resource_rva = kResourceVa;
    layout.resource_size = static_cast<std::uint32_t>(rsrc.size());
    layout.sections.push_back({.name = ".rsrc", .va = kResourceVa, .vsize = 0, .raw = std::move(rsrc)});
    out.put("Kavrel.exe", write_pe32(layout));
}

}  // namespace kvr::synth
