/*
 * Lays out a setup folder on disk and packs folder trees into archives. A tree made by
 * write_setup_folder can be read back by entries_of into a sorted in-memory list, which feeds
 * either write_archive, streaming it through libarchive to a file, or rar4_stored, which assembles
 * the bytes itself and returns them. Both stamp entries with a constant time, so the source files'
 * times never reach an archive. libarchive errors and links given to rar4_stored surface as
 * exceptions.
 */
#include "tools/synthgame/setup_media.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace fs = std::filesystem;

namespace {

// Deleters for the libarchive handles, so that a throw from check before the close still releases
// them.
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Throws only for codes below ARCHIVE_WARN, so a mere warning lets the writing go on.
void check(archive* a, int r, const fs::path& path) {
    if (r < ARCHIVE_WARN) {
        const char* text = archive_error_string(a);
        throw std::runtime_error("cannot write " + path.string() + ": " + (text ? text : ""));
    }
}

// Table-driven CRC-32, the table being built on the first call. Empty input gives 0, because the
// start value and the final XOR cancel; folder entries get their CRC this way.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends one RAR 4 block header: its CRC (low 16 bits of the CRC-32 of the
// header from its type byte on), type, flags, size, then `rest`.
void put_block(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint16_t flags,
               const std::vector<std::uint8_t>& rest) {
    std::vector<std::uint8_t> head;
    ByteWriter h(head);
    h.u8(type);
    h.u16(flags);
    // The size counts the whole header: 7 fixed bytes (CRC 2, type 1, flags 2, size 2) plus rest,
    // so the main header's 6 bytes give 13. The field has 16 bits, so rest may hold at most 65528.
    h.u16(static_cast<std::uint16_t>(7 + rest.size()));
    h.bytes(rest);
    ByteWriter w(out);
    w.u16(static_cast<std::uint16_t>(crc32(head) & 0xFFFF));
    w.bytes(head);
}

}  // namespace

void write_setup_folder(const fs::path& dir) {
    write_game_folder(dir / fs::path(kSetupGameRoot));
    FolderWriter out(dir);
    out.put("Kurulum1\\kurulum.ini", "[Kurulum]\r\nBaslik=Velmora Kavrel deneme kurulumu\r\nHedef=Program Files\\Orkamet\r\n");
    out.put("Kurulum1\\Program Files\\Orkamet\\Beni Oku.txt", "Bu klasor deneme amaclidir.\r\n");
    out.put("Kurulum2\\ikinci.ini", "[Kurulum]\r\nParca=2\r\n");
    out.put("Kurulum2\\veri.bin", std::string(300, '\x5A'));
}

std::vector<ArchiveEntry> entries_of(const fs::path& dir, std::string_view prefix) {
    std::vector<ArchiveEntry> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        // Folders are skipped, so an empty one leaves no entry. The prefix is joined as it is and
        // needs its own slash: "cd/" and a/b.txt give cd/a/b.txt.
        if (!e.is_regular_file()) continue;
        entries.push_back({std::string(prefix) + e.path().lexically_relative(dir).generic_string(),
                           read_text(e.path()), ArchiveEntry::Kind::kFile, {}});
    }
    // Directory iteration has no specified order; sorting makes the archive layout repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.name < b.name; });
    return entries;
}

void write_archive(const fs::path& path, ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
    std::unique_ptr<archive, WriterFree> a(archive_write_new());
    switch (format) {
        case ArchiveFormat::kTar: check(a.get(), archive_write_set_format_pax_restricted(a.get()), path); break;
        case ArchiveFormat::kZip: check(a.get(), archive_write_set_format_zip(a.get()), path); break;
        case ArchiveFormat::k7z: check(a.get(), archive_write_set_format_7zip(a.get()), path); break;
    }
    check(a.get(), archive_write_open_filename(a.get(), path.c_str()), path);
    for (const ArchiveEntry& e : entries) {
        std::unique_ptr<archive_entry, EntryFree> ae(archive_entry_new());
        archive_entry_set_pathname(ae.get(), e.name.c_str());
        archive_entry_set_mtime(ae.get(), 946684800, 0);
        switch (e.kind) {
            case ArchiveEntry::Kind::kFile:
                archive_entry_set_filetype(ae.get(), AE_IFREG);
                archive_entry_set_perm(ae.get(), 0644);
                // The size goes into the entry before its header is written, since the header
                // announces how much data follows.
                archive_entry_set_size(ae.get(), static_cast<la_int64_t>(e.data.size()));
                break;
            case ArchiveEntry::Kind::kFolder:
                archive_entry_set_filetype(ae.get(), AE_IFDIR);
                archive_entry_set_perm(ae.get(), 0755);
                break;
            case ArchiveEntry::Kind::kSymlink:
                archive_entry_set_filetype(ae.get(), AE_IFLNK);
                archive_entry_set_perm(ae.get(), 0777);
                archive_entry_set_symlink(ae.get(), e.link.c_str());
                break;
            case ArchiveEntry::Kind::kHardlink:
                archive_entry_set_filetype(ae.get(), AE_IFREG);
                archive_entry_set_perm(ae.get(), 0644);
                archive_entry_set_hardlink(ae.get(), e.link.c_str());
                archive_entry_set_size(ae.get(), 0);
                break;
        }
        check(a.get(), archive_write_header(a.get(), ae.get()), path);
        if (e.kind == ArchiveEntry::Kind::kFile && !e.data.empty()) {
            // The result is a byte count or a negative error code. It is narrowed to int only when
            // negative, so a large count can't be mistaken for an error.
            const la_ssize_t n = archive_write_data(a.get(), e.data.data(), e.data.size());
            if (n < 0) check(a.get(), static_cast<int>(n), path);
        }
    }
    // Closing writes what is still pending, such as the zip directory, and can fail. The deleter
    // would drop that result, so the close is explicit and checked.
    check(a.get(), archive_write_close(a.get()), path);
}

std::vector<std::uint8_t> rar4_stored(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};  // marker block
    put_block(out, 0x73, 0x0000, std::vector<std::uint8_t>(6, 0));              // main header
    for (const ArchiveEntry& e : entries) {
        const bool folder = e.kind == ArchiveEntry::Kind::kFolder;
        if (!folder && e.kind != ArchiveEntry::Kind::kFile) throw std::invalid_argument("rar4_stored: links are not supported");
        std::string name = e.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        // A folder gets an empty span whatever its data holds, which makes both sizes and the CRC
        // 0.
        const std::span data(reinterpret_cast<const std::uint8_t*>(e.data.data()), folder ? 0 : e.data.size());
        std::vector<std::uint8_t> rest;
        // The fixed fields below take 25 bytes before the name, so a.txt gives a rest of 30 and a
        // header size of 37.
        ByteWriter r(rest);
        r.u32(static_cast<std::uint32_t>(data.size()));  // packed size
        r.u32(static_cast<std::uint32_t>(data.size()));  // unpacked size
        r.u8(2);                                         // host: Windows
        r.u32(crc32(data));
        // The date is the high half: years since 1980 times 512, plus month times 32, plus day,
        // here 0 + 32 + 1 = 0x21. The low half, the time, is midnight.
        r.u32(0x21 << 16);  // 1980-01-01 00:00, DOS date and time
        r.u8(20);           // version needed to extract: 2.0
        r.u8(0x30);         // method: store
        r.u16(static_cast<std::uint16_t>(name.size()));
        r.u32(folder ? 0x10 : 0x20);  // attributes: folder / archive
        r.text(name);
        // 0x8000: data follows the header; 0x00E0: the entry is a folder.
        put_block(out, 0x74, static_cast<std::uint16_t>(0x8000 | (folder ? 0x00E0 : 0)), rest);
        // The data lies outside the header: its length is the packed size, and the header's own
        // size and CRC leave it out.
        out.insert(out.end(), data.begin(), data.end());
    }
    put_block(out, 0x7B, 0x4000, {});  // end of archive
    return out;
}

}  // namespace kvr::synth
