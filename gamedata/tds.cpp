#include "gamedata/tds.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "gamedata/bytes.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

[[noreturn]] void fail(const std::string& reason) { throw std::runtime_error("3DS: " + reason); }

// One chunk: its id and a reader over its body, the bytes after its
// six-byte header. Offsets stay counted from the start of the file.
struct Chunk {
    std::uint16_t id = 0;
    ByteReader body;
};

// Reads the chunk header at the cursor and moves the cursor past the chunk,
// which may not reach past the reader's end.
Chunk read_chunk(ByteReader& r) {
    const std::uint64_t p = r.pos();
    const std::uint16_t id = r.u16();
    const std::uint32_t length = r.u32();
    if (length <= 5 || length > r.end() - p) fail(fmt::format("bad chunk 0x{:04X} length at offset {}", id, p));
    Chunk chunk{id, r.window(p + 6, p + length)};
    r.seek(p + length);
    return chunk;
}

// Calls `handle` for each chunk from the cursor to the end. A chunk may not
// reach past the end; one to five bytes left at the end are ignored.
template <typename Handle>
void walk(ByteReader r, Handle&& handle) {
    while (r.remaining() >= 6) handle(read_chunk(r));
}

// A NUL-terminated Windows-1254 string at the cursor, as UTF-8.
std::string read_string(ByteReader& r) { return cp1254_to_utf8(r.zero_terminated()); }

std::string string_of(const Chunk& chunk) {
    ByteReader r = chunk.body;
    return read_string(r);
}

glm::vec3 read_colour(const Chunk& chunk) {
    ByteReader r = chunk.body;
    while (r.remaining() >= 6) {
        Chunk child = read_chunk(r);
        ByteReader& v = child.body;
        if (child.id == 0x0010 || child.id == 0x0013) return {v.f32(), v.f32(), v.f32()};
        if (child.id == 0x0011 || child.id == 0x0012) {
            return {static_cast<float>(v.u8() / 255.0), static_cast<float>(v.u8() / 255.0),
                    static_cast<float>(v.u8() / 255.0)};
        }
    }
    return MeshMaterial{}.diffuse;
}

// The percentage in the first child of a transparency chunk, as a fraction.
// The result is kept within 0..1 (a NaN counts as 0) so that the opacity
// drawn, 1 - transparency, is always a valid one.
float read_transparency(const Chunk& chunk) {
    double value = 0.0;
    ByteReader r = chunk.body;
    if (r.remaining() >= 6) {
        Chunk first = read_chunk(r);
        if (first.id == 0x0030) {
            value = first.body.u16() / 100.0;
        } else if (first.id == 0x0031) {
            value = first.body.f32() / 100.0;
        }
    }
    if (!(value > 0.0)) return 0.0f;
    return static_cast<float>(std::min(value, 1.0));
}

MeshMaterial read_material(const Chunk& chunk) {
    MeshMaterial m;
    walk(chunk.body, [&](const Chunk& c) {
        switch (c.id) {
            case 0xA000:
                m.name = string_of(c);
                break;
            case 0xA200:
                walk(c.body, [&](const Chunk& map) {
                    if (map.id == 0xA300) m.texture = string_of(map);
                });
                break;
            case 0xA020:
                m.diffuse = read_colour(c);
                break;
            case 0xA050:
                m.transparency = read_transparency(c);
                break;
            case 0xA081:
                m.two_sided = true;
                break;
            default:
                break;
        }
    });
    return m;
}

// Smoothed vertex normals. Each corner's normal is the normalised, unweighted
// sum of the unit normals of the faces around its position whose smoothing
// word shares a bit with the corner's face. Ordinary positions have a handful
// of faces and are summed directly in face order; a position shared by very
// many faces is summed once per distinct smoothing word, so that a file
// stacking thousands of faces on one position stays linear in its faces.
class Smoother {
public:
    // `work` counts the word tests made for the whole file.
    Smoother(const std::vector<std::array<std::uint16_t, 3>>& faces, const std::vector<std::uint32_t>& words,
             const std::vector<glm::vec3>& face_normals, std::size_t position_count, const std::string& object,
             std::size_t& work)
        : words_(words), normals_(face_normals), object_(object), work_(work), start_(position_count + 1, 0) {
        for (const auto& f : faces) {
            for (const std::uint16_t v : f) ++start_[v + 1];
        }
        for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        faces_at_.resize(start_.back());
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            for (const std::uint16_t v : faces[f]) faces_at_[fill[v]++] = static_cast<std::uint32_t>(f);
        }
    }

    glm::vec3 normal(std::uint16_t position, std::uint32_t word) {
        const std::uint32_t b = start_[position];
        const std::uint32_t e = start_[position + 1];
        glm::vec3 sum(0.0f);
        if (e - b <= kDirectLimit) {
            for (std::uint32_t i = b; i < e; ++i) {
                const std::uint32_t f = faces_at_[i];
                if (words_[f] & word) sum += normals_[f];
            }
        } else {
            sum = crowded(position, b, e).sum_for(word, work_);
            if (work_ > kMaxCrowdedWork) fail("too many smoothing groups at one vertex in object " + object_);
        }
        const float len = glm::length(sum);
        return len > 0.0f ? sum / len : sum;
    }

private:
    static constexpr std::uint32_t kDirectLimit = 64;
    // Word tests allowed for the crowded positions of all objects of one
    // file. Each asked word is compared with every distinct word at its
    // position, so a position shared by thousands of faces with thousands of
    // distinct words would cost billions of tests, and a file of many such
    // objects would multiply that; real models stay far below this.
    static constexpr std::size_t kMaxCrowdedWork = std::size_t{1} << 20;

    // The faces of one crowded position, summed per distinct smoothing word;
    // the sum for each asked word is computed once.
    struct Crowded {
        std::vector<std::uint32_t> words;  // distinct, ascending
        std::vector<glm::vec3> sums;       // per word, the faces' normals in face order
        std::vector<glm::vec3> results;    // per word, once asked
        std::vector<bool> known;

        // Adds the word tests made to `work`.
        glm::vec3 sum_for(std::uint32_t word, std::size_t& work) {
            const auto it = std::lower_bound(words.begin(), words.end(), word);
            const auto k = static_cast<std::size_t>(it - words.begin());
            if (it != words.end() && *it == word && known[k]) return results[k];
            work += words.size();
            glm::vec3 sum(0.0f);
            for (std::size_t j = 0; j < words.size(); ++j) {
                if (words[j] & word) sum += sums[j];
            }
            if (it != words.end() && *it == word) {
                results[k] = sum;
                known[k] = true;
            }
            return sum;
        }
    };

    Crowded& crowded(std::uint16_t position, std::uint32_t b, std::uint32_t e) {
        const auto found = crowded_.find(position);
        if (found != crowded_.end()) return found->second;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> by_word;  // (word, face), face order kept
        by_word.reserve(e - b);
        for (std::uint32_t i = b; i < e; ++i) {
            const std::uint32_t f = faces_at_[i];
            if (words_[f] != 0) by_word.emplace_back(words_[f], f);
        }
        std::stable_sort(by_word.begin(), by_word.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        Crowded c;
        for (const auto& [word, face] : by_word) {
            if (c.words.empty() || c.words.back() != word) {
                c.words.push_back(word);
                c.sums.emplace_back(0.0f);
            }
            c.sums.back() += normals_[face];
        }
        c.results.resize(c.words.size());
        c.known.assign(c.words.size(), false);
        return crowded_.emplace(position, std::move(c)).first->second;
    }

    const std::vector<std::uint32_t>& words_;
    const std::vector<glm::vec3>& normals_;
    const std::string& object_;
    std::size_t& work_;
    std::vector<std::uint32_t> start_;     // per position, first entry in faces_at_
    std::vector<std::uint32_t> faces_at_;  // faces around each position, in face order
    std::unordered_map<std::uint16_t, Crowded> crowded_;
};

MeshObject read_trimesh(const Chunk& trimesh, std::string name, const Mesh& mesh, std::size_t& smoothing_work) {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<std::int32_t> face_material;
    std::vector<std::uint32_t> smoothing;

    walk(trimesh.body, [&](const Chunk& c) {
        ByteReader r = c.body;
        switch (c.id) {
            case 0x4110: {
                positions.resize(r.u16());
                for (glm::vec3& p : positions) p = {r.f32(), r.f32(), r.f32()};
                break;
            }
            case 0x4140: {
                uvs.resize(r.u16());
                for (glm::vec2& uv : uvs) uv = {r.f32(), r.f32()};
                break;
            }
            case 0x4120: {
                const std::size_t n = r.u16();
                faces.resize(n);
                for (auto& face : faces) {
                    face = {r.u16(), r.u16(), r.u16()};
                    r.skip(2);  // the face's flags
                }
                face_material.assign(n, -1);
                smoothing.assign(n, 0);
                walk(r.rest(), [&](const Chunk& s) {
                    ByteReader list = s.body;
                    if (s.id == 0x4130) {
                        const int index = mesh.material_index(read_string(list));
                        const std::size_t count = list.u16();
                        for (std::size_t i = 0; i < count; ++i) {
                            const std::size_t face = list.u16();
                            if (face >= n) fail("face material index out of range");
                            face_material[face] = index;
                        }
                    } else if (s.id == 0x4150) {
                        for (std::uint32_t& word : smoothing) word = list.u32();
                    }
                });
                break;
            }
            default:
                break;
        }
    });

    for (const auto& f : faces) {
        for (const std::uint16_t v : f) {
            if (v >= positions.size()) fail("face vertex index out of range in object " + name);
        }
    }
    if (uvs.size() != positions.size()) uvs.clear();

    std::vector<glm::vec3> face_normals(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const glm::vec3& p0 = positions[faces[i][0]];
        const glm::vec3 n = glm::cross(positions[faces[i][1]] - p0, positions[faces[i][2]] - p0);
        const float len = glm::length(n);
        face_normals[i] = len > 0.0f ? n / len : n;
    }

    MeshObject object;
    object.name = std::move(name);
    if (faces.empty()) return object;

    Smoother smoother(faces, smoothing, face_normals, positions.size(), object.name, smoothing_work);
    object.positions.reserve(faces.size() * 3);
    object.normals.reserve(faces.size() * 3);
    if (!uvs.empty()) object.uvs.reserve(faces.size() * 3);
    // Group number by material index + 1; -1 until the material is first used.
    std::vector<int> group_of(mesh.materials.size() + 1, -1);
    std::vector<std::size_t> group_faces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        int& g = group_of[static_cast<std::size_t>(face_material[i] + 1)];
        if (g < 0) {
            g = static_cast<int>(object.groups.size());
            object.groups.push_back({face_material[i], {}});
            group_faces.push_back(0);
        }
        ++group_faces[static_cast<std::size_t>(g)];
    }
    for (std::size_t g = 0; g < object.groups.size(); ++g) object.groups[g].indices.reserve(group_faces[g] * 3);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const int g = group_of[static_cast<std::size_t>(face_material[i] + 1)];
        auto& indices = object.groups[static_cast<std::size_t>(g)].indices;
        for (const std::uint16_t v : faces[i]) {
            indices.push_back(static_cast<std::uint32_t>(object.positions.size()));
            object.positions.push_back(positions[v]);
            object.normals.push_back(smoothing[i] == 0 ? face_normals[i] : smoother.normal(v, smoothing[i]));
            if (!uvs.empty()) object.uvs.push_back(uvs[v]);
        }
    }
    return object;
}

}  // namespace

Mesh load_3ds(std::span<const std::uint8_t> data) {
    ByteReader file(data, "3DS: ", "truncated chunk at offset {}");
    const Chunk main = read_chunk(file);
    if (main.id != 0x4D4D) fail("missing 0x4D4D main chunk");

    Mesh mesh;
    std::size_t smoothing_work = 0;
    // Materials first, so that faces may name a material that stands later
    // in the file.
    walk(main.body, [&](const Chunk& editor) {
        if (editor.id != 0x3D3D) return;
        walk(editor.body, [&](const Chunk& c) {
            if (c.id == 0xAFFF) mesh.materials.push_back(read_material(c));
        });
    });
    walk(main.body, [&](const Chunk& editor) {
        if (editor.id != 0x3D3D) return;
        walk(editor.body, [&](const Chunk& c) {
            if (c.id != 0x4000) return;
            ByteReader r = c.body;
            const std::string name = read_string(r);
            walk(r.rest(), [&](const Chunk& part) {
                if (part.id == 0x4100) mesh.objects.push_back(read_trimesh(part, name, mesh, smoothing_work));
            });
        });
    });
    return mesh;
}

}  // namespace kvr
