/*
 * Turns plain model descriptions into file contents: 3DS as nested binary chunks, SMD as text
 * lines. write_3ds drives one ChunkWriter, whose stack of open positions lets end() patch the
 * length of the innermost chunk once its content is known. Every begin() thus needs its own end(),
 * in nesting order, before the bytes are taken. write_smd appends text directly and formats its
 * floats through one helper.
 */
#include "tools/synthgame/model_writers.h"

#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "gamedata/bytes.h"
#include "gamedata/text.h"

namespace kvr::synth {

void ChunkWriter::begin(std::uint16_t id) {
    u16(id);
    open_.push_back(bytes_.size());
    u32(0);
}

void ChunkWriter::end() {
    if (open_.empty()) throw std::logic_error("ChunkWriter::end without begin");
    const std::size_t at = open_.back();
    open_.pop_back();
    // The saved position is that of the length field and the id lies two bytes before it, so the
    // length counts the six header bytes as well. A chunk holding one u32 gets 2 + 4 + 4 = 10.
    put_u32(bytes_, at, static_cast<std::uint32_t>(bytes_.size() - (at - 2)));
}

void ChunkWriter::str(std::string_view utf8) {
    raw(utf8_to_cp1254(utf8));
    u8(0);
}

void ChunkWriter::raw(std::string_view bytes) { ByteWriter(bytes_).text(bytes); }

namespace {

std::uint8_t colour_byte(float v) {
    const float c = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    // Rounds to the nearest step after clamping: 0.8 gives 204, and 1.7 gives 255.
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

void write_material(ChunkWriter& w, const TdsMaterial& m) {
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str(m.name);
    w.end();
    w.begin(0xA020);
    w.begin(0x0011);
    w.u8(colour_byte(m.diffuse.r));
    w.u8(colour_byte(m.diffuse.g));
    w.u8(colour_byte(m.diffuse.b));
    w.end();
    w.end();
    w.begin(0xA050);
    w.begin(0x0030);
    w.u16(static_cast<std::uint16_t>(m.transparency * 100.0f + 0.5f));
    w.end();
    w.end();
    if (m.two_sided) {
        // The chunk has no content; its presence alone marks the material.
        w.begin(0xA081);
        w.end();
    }
    if (!m.texture.empty()) {
        w.begin(0xA200);
        w.begin(0xA300);
        w.str(m.texture);
        w.end();
        w.end();
    }
    w.end();
}

void write_object(ChunkWriter& w, const TdsObject& o) {
    w.begin(0x4000);
    w.str(o.name);
    w.begin(0x4100);
    w.begin(0x4110);
    w.u16(static_cast<std::uint16_t>(o.positions.size()));
    for (const auto& p : o.positions) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
    if (!o.uvs.empty()) {
        w.begin(0x4140);
        w.u16(static_cast<std::uint16_t>(o.uvs.size()));
        for (const auto& t : o.uvs) {
            w.f32(t.x);
            w.f32(t.y);
        }
        w.end();
    }
    w.begin(0x4120);
    w.u16(static_cast<std::uint16_t>(o.faces.size()));
    for (const auto& f : o.faces) {
        w.u16(f[0]);
        w.u16(f[1]);
        w.u16(f[2]);
        w.u16(0x0007);
    }
    // One material chunk per material name, listing its faces in order.
    std::map<std::string, std::vector<std::uint16_t>> by_material;
    // The map sorts by name, so the order of first use is kept separately. Faces marked road,
    // kerb, road give road with 0 and 2, then kerb with 1.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < o.face_materials.size() && i < o.faces.size(); ++i) {
        const std::string& name = o.face_materials[i];
        // A face without a name appears in no material chunk.
        if (name.empty()) continue;
        auto& list = by_material[name];
        if (list.empty()) order.push_back(name);
        list.push_back(static_cast<std::uint16_t>(i));
    }
    // 0x4120 is still open, so the material and smoothing chunks nest inside the face chunk and
    // count towards its length.
    for (const auto& name : order) {
        w.begin(0x4130);
        w.str(name);
        const auto& list = by_material[name];
        w.u16(static_cast<std::uint16_t>(list.size()));
        for (const std::uint16_t f : list) w.u16(f);
        w.end();
    }
    if (!o.smoothing.empty()) {
        w.begin(0x4150);
        // One value for each face, with 0 where the list is short, so the values stay aligned with
        // the faces.
        for (std::size_t i = 0; i < o.faces.size(); ++i) w.u32(i < o.smoothing.size() ? o.smoothing[i] : 0);
        w.end();
    }
    w.end();  // 0x4120
    w.end();  // 0x4100
    w.end();  // 0x4000
}

std::string number(float v) {
    // Six decimals, and never "-0.000000".
    std::string s = fmt::format("{:.6f}", v);
    // A small negative such as -0.0000001 rounds to this text, as does negative zero.
    if (s == "-0.000000") s = "0.000000";
    return s;
}

}  // namespace

std::vector<std::uint8_t> write_3ds(const TdsModel& model) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x0002);  // file version
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0x3D3E);  // mesh version
    w.u32(3);
    w.end();
    for (const auto& m : model.materials) write_material(w, m);
    w.begin(0x0100);  // master scale
    w.f32(1.0f);
    w.end();
    for (const auto& o : model.objects) write_object(w, o);
    w.end();
    w.end();
    return w.take();
}

std::string write_smd(const SmdFile& file) {
    std::string out = "version 1\nnodes\n";
    for (const auto& b : file.bones) out += fmt::format("{} \"{}\" {}\n", b.id, b.name, b.parent);
    out += "end\nskeleton\n";
    for (std::size_t f = 0; f < file.frames.size(); ++f) {
        out += fmt::format("time {}\n", f);
        const auto& poses = file.frames[f];
        // Poses match bones by position, not by id; poses beyond the bone list are dropped.
        for (std::size_t i = 0; i < poses.size() && i < file.bones.size(); ++i) {
            const auto& p = poses[i];
            out += fmt::format("{} {} {} {} {} {} {}\n", file.bones[i].id, number(p.pos.x), number(p.pos.y),
                               number(p.pos.z), number(p.rot.x), number(p.rot.y), number(p.rot.z));
        }
    }
    out += "end\n";
    // Without triangles the section is left out altogether, which leaves a file of bones and
    // frames only, as for an animation.
    if (!file.triangles.empty()) {
        out += "triangles\n";
        for (const auto& t : file.triangles) {
            out += t.material;
            out += '\n';
            for (const auto& v : t.corners) {
                out += fmt::format("{} {} {} {} {} {} {} {} {}\n", v.bone, number(v.pos.x), number(v.pos.y),
                                   number(v.pos.z), number(v.normal.x), number(v.normal.y), number(v.normal.z),
                                   number(v.uv.x), number(v.uv.y));
            }
        }
        out += "end\n";
    }
    return out;
}

}  // namespace kvr::synth
