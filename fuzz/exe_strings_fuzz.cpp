// Executable texts: any file gives an object that reads texts or falls back,
// never reading outside the file; texts stay within their length limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/bytes.h"
#include "gamedata/exe_strings.h"

using kvr::fuzz::check;

namespace {

// Reads a text of every kind at one address and checks the limits: a
// Windows-1254 byte becomes at most three bytes of UTF-8.
void read_at(const kvr::ExeStrings& exe, std::uint32_t address) {
    static const std::string fallback = "\x01yedek";
    if (const auto f = exe.offset(address)) check(address >= exe.image_base, "an offset only above the image base");
    if (const auto text = exe.ansi(address)) check(!text->empty() && text->size() <= 4096 * 3, "length-prefixed text");
    const std::string a = exe.ansi_or(address, fallback);
    const std::string s = exe.short_or(address, fallback);
    const std::string p = exe.pchar_or(address, fallback);
    check(a == fallback || a.size() <= 4096 * 3, "ansi_or length");
    check(s == fallback || s.size() <= 255 * 3, "short_or length");
    check(p == fallback || p.size() <= 4096 * 3, "pchar_or length");
    if (!exe.v2) check(s == fallback && p == fallback, "only the later build has short and zero-ended texts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kvr::fuzz::ScratchDir scratch("exe_strings");
    const kvr::ExeStrings exe(scratch.write("Kavrel.exe", data, size));
    check(exe.data.size() == size, "the whole file is held");
    if (exe.sections.empty()) check(!exe.v2, "no sections, not the later build");

    read_at(exe, kvr::ExeStrings::kV2MarkAddress);
    read_at(exe, 0);
    read_at(exe, 0xFFFFFFFFu);
    // The edges of every section, where a text may run past the file.
    std::size_t n = 0;
    for (const auto& s : exe.sections) {
        if (++n > 16) break;
        const std::uint32_t start = exe.image_base + s.va;
        for (const std::uint32_t d : {0u, 1u, 4u, s.raw_size - 1, s.raw_size, s.raw_size - 4}) read_at(exe, start + d);
    }
    // Addresses taken from the input itself, so the fuzzer can aim them.
    const kvr::ByteReader input({data, size}, "input: ");
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) read_at(exe, input.u32_at(size - 4 - i));
    return 0;
}
