/*
 * Turns meshes into one interleaved vertex array with draw ranges, and pictures into cached
 * textures. Both upload entry points go through upload_meshes, where an Uploader appends the
 * frames one after another: the first fixes the draws, their materials and the vertex count, and
 * later ones add only vertices. Textures named by first-frame materials are loaded through the
 * renderer's texture_cache on the way. The back end is called last, with the finished array. The
 * free functions at the end check and convert RGBA pictures.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "gamedata/log.h"
#include "gamedata/text.h"
#include "render/matrices.h"

namespace kvr {

namespace {

// Names must be in lower case, because the lookup compares them exactly with a lowered texture
// name.
struct ReliefDepth {
    std::string_view name;
    float depth;
};

// Texture names whose surfaces get parallax relief, with the depth in
// texels; negative depths make dark texels high (bricks).
constexpr ReliefDepth kRelief[] = {
    {"asphalt.jpg", 1.5f}, {"asphalt2.jpg", 1.5f}, {"asphalt3.jpg", 1.5f}, {"yaya.jpg", 1.0f},
    {"kal2.jpg", 1.5f},    {"kal_tas.jpg", 1.5f},  {"tren_yol.jpg", 2.0f}, {"dirt.jpg", 2.0f},
    {"tas.jpg", 2.0f},     {"kaya.jpg", 3.0f},     {"kiremit.jpg", 2.0f},  {"tugla.jpg", -2.0f},
    {"tugla2.jpg", -2.0f},
};

float relief_depth(std::string_view lowered_name) {
    for (const auto& r : kRelief) {
        if (r.name == lowered_name) return r.depth;
    }
    return 0.0f;
}

// Where a triangle corner of an object reads its vertex data: in range only
// when the position, the normal and (when the object has them) the texture
// coordinate exist.
bool index_in_range(const MeshObject& object, std::uint32_t v) {
    return v < object.positions.size() && v < object.normals.size() &&
           (object.uvs.empty() || v < object.uvs.size());
}

// Builds the vertex array and draw ranges of an upload.
class Uploader {
public:
    Uploader(Renderer& renderer, const glm::mat4& transform, const TextureResolver& resolver)
        : renderer_(renderer), transform_(transform), resolver_(resolver) {
        // The inverse-transpose of the upper-left 3x3, computed once: the
        // sign-corrected cofactor matrix over |det|. A singular transform
        // keeps the bare cofactor matrix (finite; normals are normalised).
        normals_ = normal_matrix(transform);
        const float det = std::abs(glm::determinant(glm::mat3(transform)));
        // A uniform scale of 2 gives cofactors of 4 and a determinant of 8, so normals are scaled
        // by 0.5. A NaN determinant fails the first test and also keeps the cofactors.
        if (det > 0.0f && std::isfinite(det)) normals_ /= det;
    }

    // Appends one frame; returns the vertices it produced.
    std::int64_t add_frame(const Mesh& mesh, bool first_frame) {
        const std::int64_t base = vertex_count();
        for (const auto& object : mesh.objects) {
            for (const auto& group : object.groups) {
                GpuMesh::Draw draw;
                // Draw ranges count from the start of their frame, not of the whole array.
                draw.first = static_cast<std::int32_t>(vertex_count() - base);
                // Later frames pass through here too, but their draw is discarded, and the flag
                // keeps them from resolving or loading textures.
                apply_material(draw, mesh, object, group, first_frame);
                const std::int64_t before = vertex_count();
                add_vertices(object, group);
                const std::int64_t produced = vertex_count() - before;
                // A group whose triangles were all skipped leaves no draw.
                if (first_frame && produced > 0) {
                    draw.count = static_cast<std::int32_t>(produced);
                    result.draws.push_back(std::move(draw));
                }
            }
        }
        return vertex_count() - base;
    }

    void drop_after(std::int64_t vertices) { array.resize(static_cast<std::size_t>(vertices) * kVertexFloats); }

    // add_vertex appends eight floats at a time, so kVertexFloats must stay in step with that
    // layout.
    std::int64_t vertex_count() const { return static_cast<std::int64_t>(array.size() / kVertexFloats); }

    GpuMesh result;
    std::vector<float> array;

private:
    void apply_material(GpuMesh::Draw& draw, const Mesh& mesh, const MeshObject& object,
                        const MeshGroup& group, bool first_frame) {
        // A negative index means no material; the draw keeps its default values.
        if (group.material < 0) return;
        if (static_cast<std::size_t>(group.material) >= mesh.materials.size()) {
            log_warn("upload: object '{}' names material {} of {}; drawn without one", object.name,
                     group.material, mesh.materials.size());
            return;
        }
        const MeshMaterial& m = mesh.materials[static_cast<std::size_t>(group.material)];
        draw.color = m.diffuse;
        draw.alpha = 1.0f - m.transparency;
        draw.name = to_lower_ascii(m.texture);
        // This name returns before the resolver is asked, so the draw keeps the diffuse colour and
        // gets no texture.
        if (draw.name == "null.bmp") {
            draw.tint = true;
            return;
        }
        // Set before the early returns below, so water is marked even when its picture cannot be
        // found.
        draw.water = draw.name == "deniz.jpg";
        if (!first_frame || m.texture.empty()) return;
        const std::optional<std::filesystem::path> path =
            resolver_ ? resolver_(m.texture) : std::optional<std::filesystem::path>{};
        if (!path) {
            log_warn("texture not found: {}", m.texture);
            return;
        }
        draw.texture = renderer_.texture(*path);
        // White replaces the diffuse colour once a texture is assigned. A missing path returns
        // earlier and keeps the diffuse colour.
        draw.color = glm::vec3(1.0f);
        // Relief is for opaque surfaces only. The margin absorbs rounding: a transparency of
        // 0.0005 still counts as opaque, 0.01 does not.
        if (!draw.texture->translucent && draw.alpha >= 0.999f) draw.relief = relief_depth(draw.name);
    }

    void add_vertices(const MeshObject& object, const MeshGroup& group) {
        const auto& idx = group.indices;
        std::size_t skipped = 0;
        // Seven indices give triangles at 0 and 3 and one loose index. A bad corner drops its
        // whole triangle, so the array stays in groups of three vertices.
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            if (!index_in_range(object, idx[t]) || !index_in_range(object, idx[t + 1]) ||
                !index_in_range(object, idx[t + 2])) {
                ++skipped;
                continue;
            }
            for (std::size_t k = 0; k < 3; ++k) add_vertex(object, idx[t + k]);
        }
        if (skipped > 0 || idx.size() % 3 != 0) {
            log_warn("upload: object '{}': {} triangles with indices out of range and {} loose indices skipped",
                     object.name, skipped, idx.size() % 3);
        }
    }

    void add_vertex(const MeshObject& object, std::uint32_t v) {
        const glm::vec3 p = glm::vec3(transform_ * glm::vec4(object.positions[v], 1.0f));
        // The tiny offset keeps a zero normal from being divided by a zero length; it becomes
        // about (0.577, 0.577, 0.577) instead of NaN.
        const glm::vec3 n = glm::normalize(normals_ * object.normals[v] + glm::vec3(1e-9f));
        const glm::vec2 uv = object.uvs.empty() ? glm::vec2(0.0f) : object.uvs[v];
        // The first vertex seeds the bounding box, so this test must run before the insert below.
        if (array.empty()) {
            result.lo = result.hi = p;
        } else {
            result.lo = glm::min(result.lo, p);
            result.hi = glm::max(result.hi, p);
        }
        array.insert(array.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }

    Renderer& renderer_;
    glm::mat4 transform_;
    // Held by reference: the resolver must outlive the Uploader, which lives only within
    // upload_meshes.
    const TextureResolver& resolver_;
    glm::mat3 normals_{1.0f};
};

// The triangle corners of every group of the frames: the vertices an upload
// produces at most.
std::size_t corner_count(const std::vector<const Mesh*>& frames) {
    // Skipped triangles and loose indices are counted too, so this suits a reservation but not an
    // exact size.
    std::size_t n = 0;
    for (const Mesh* mesh : frames)
        for (const auto& object : mesh->objects)
            for (const auto& group : object.groups) n += group.indices.size();
    return n;
}

// Frames must all produce as many vertices as the first. With counts of 300, 300 and 297, the
// third is removed, the loop stops, and the result has 2 frames in an array of 600 vertices.
GpuMesh upload_meshes(Renderer& renderer, const std::vector<const Mesh*>& frames, const glm::mat4& transform,
                      const TextureResolver& resolver) {
    Uploader up(renderer, transform, resolver);
    // One allocation for the whole array: animated meshes run to megabytes.
    up.array.reserve(corner_count(frames) * kVertexFloats);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int64_t before = up.vertex_count();
        const std::int64_t produced = up.add_frame(*frames[i], i == 0);
        if (i == 0) {
            up.result.frame_vertices = static_cast<std::int32_t>(produced);
        } else if (produced != up.result.frame_vertices) {
            log_warn("upload_frames: frame {} vertex count differs", i);
            up.drop_after(before);
            break;
        } else {
            up.result.frames = static_cast<std::int32_t>(i + 1);
        }
    }
    // With no vertices the back end is not called and the id keeps its default.
    if (!up.array.empty()) up.result.id = renderer.backend_vertices(up.array, up.result);
    return std::move(up.result);
}

}  // namespace

// A failed load is cached as a copy of the white texture, so the same path is neither retried nor
// logged again. The returned pointer refers into texture_cache and does not survive removal of its
// entry.
const Texture* Renderer::texture(const std::filesystem::path& path) {
    const std::string key = path.string();
    if (const auto it = texture_cache.find(key); it != texture_cache.end()) return &it->second;
    Texture made = white;
    try {
        made = backend_texture(load_image(path), true);
    } catch (const std::exception& e) {
        log_warn("{}", e.what());
    }
    return &texture_cache.emplace(key, made).first->second;
}

// Keys share the cache with path strings, so they must not collide with them. A key already
// present returns its stored texture and ignores the new picture.
const Texture* Renderer::texture_image(const std::string& key, const Image& picture) {
    if (const auto it = texture_cache.find(key); it != texture_cache.end()) return &it->second;
    Texture made = white;
    try {
        made = backend_texture(picture, true);
    } catch (const std::exception& e) {
        log_warn("texture_image {}: {}", key, e.what());
    }
    return &texture_cache.emplace(key, made).first->second;
}

GpuMesh Renderer::upload(const Mesh& mesh, const glm::mat4& transform, const TextureResolver& resolver) {
    return upload_meshes(*this, {&mesh}, transform, resolver);
}

GpuMesh Renderer::upload_frames(const std::vector<Mesh>& meshes, const glm::mat4& transform,
                                const TextureResolver& resolver) {
    // Only pointers are gathered, which avoids copying the meshes; they are used up before this
    // call returns.
    std::vector<const Mesh*> frames;
    frames.reserve(meshes.size());
    for (const Mesh& m : meshes) frames.push_back(&m);
    return upload_meshes(*this, frames, transform, resolver);
}

void check_texture_picture(const Image& picture) {
    // Negative sides are clamped before the cast, which would otherwise wrap them to huge sizes. A
    // 2x2 picture needs 16 bytes.
    const auto expected = static_cast<std::size_t>(std::max(picture.width, 0)) *
                          static_cast<std::size_t>(std::max(picture.height, 0)) * 4;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() != expected) {
        throw std::runtime_error(fmt::format("texture: a {}x{} picture with {} pixel bytes", picture.width,
                                             picture.height, picture.rgba.size()));
    }
}

bool has_translucent_pixels(const Image& picture) {
    // Alpha is the fourth byte of each pixel, and a single value below 255 is enough.
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 255) return true;
    }
    return false;
}

// Reverses the row order: in a picture 3 rows high, output row 0 comes from source row 2. The
// result is as long as the input.
std::vector<std::uint8_t> flip_rows(const Image& picture) {
    std::vector<std::uint8_t> out(picture.rgba.size(), 0);
    if (picture.width <= 0 || picture.height <= 0) return out;
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    // This limit guards the writes, while the check inside the loop guards the reads. With a
    // height of 4 but bytes for 3 rows, output row 0 wants the absent source row 3 and stays zero,
    // and output row 1 takes source row 2.
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(picture.height), out.size() / row);
    // Rows that the pixel bytes do not hold in full stay zero.
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t src = static_cast<std::size_t>(picture.height) - 1 - r;
        if ((src + 1) * row > picture.rgba.size()) continue;
        std::memcpy(out.data() + r * row, picture.rgba.data() + src * row, row);
    }
    return out;
}

}  // namespace kvr
