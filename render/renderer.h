// The one drawing interface of the game program. Two back ends implement it
// (OpenGL 3.3 and Vulkan 1.3); this header holds what they share: the view
// state the callers set before drawing, the virtual operations in slot order,
// the texture cache and the mesh upload, and the data types they hand out.
// Nothing here depends on a graphics API.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gamedata/image.h"
#include "gamedata/mesh.h"

namespace kvr {

// A back-end texture. A plain value: copying it does not copy the back-end
// object.
struct Texture {
    std::uint32_t handle = 0;  // OpenGL texture name or Vulkan bindless slot; 0 = none
    std::int32_t width = 0;    // pixel columns of the picture it was made from
    std::int32_t height = 0;   // pixel rows
    bool translucent = false;  // some pixel had an alpha other than 255
};

// An uploaded mesh, owned by whoever holds it and released with
// Renderer::destroy. The record may be copied (not the vertices) to draw the
// same vertices with other draw settings.
struct GpuMesh {
    // One draw range per material group of the first frame.
    struct Draw {
        std::int32_t first = 0;  // first vertex of the range within one frame
        std::int32_t count = 0;  // vertices in the range, a multiple of 3
        const Texture* texture = nullptr;  // from the cache; null = drawn with the white texture
        glm::vec3 color{1.0f, 1.0f, 1.0f};  // multiplied with the texture
        float alpha = 1.0f;                 // 1 - the material's transparency
        bool tint = false;   // the caller's colour may replace color ("null.bmp" materials)
        bool water = false;  // sea surface: animated water shading ("deniz.jpg")
        float relief = 0.0f;  // parallax depth in texels; 0 = none, negative = dark texels high
        std::string name;     // the material's texture name, A to Z lowered
    };

    std::uint32_t id = 0;  // the back end's mesh id; 0 = nothing uploaded
    std::vector<Draw> draws;
    std::int32_t frame_vertices = 0;  // vertices per animation frame
    std::int32_t frames = 1;          // animation frames; 1 for a still mesh
    glm::vec3 lo{0.0f};  // component-wise minimum of the transformed positions
    glm::vec3 hi{0.0f};  // component-wise maximum
};

// The options of one Renderer::draw call.
struct DrawOpts {
    glm::vec3 color{0.0f, 0.0f, 0.0f};  // the caller's colour (car paint, clothes)
    bool tint = false;                  // use color for tintable draws
    bool unlit = false;                 // no lighting; also no water and no relief
    float alpha = 1.0f;                 // multiplied with every draw's alpha
    bool force_tint = false;            // with tint: use color for every draw
    std::int32_t frame = 0;             // animation frame, clamped into the mesh's frames
    // Texture-coordinate transform: t becomes (x, y) + t * (z, w).
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    bool casts_shadow = false;  // part of the ray-traced shadow scene (Vulkan only)
    // Identity of the drawn object from frame to frame, for motion vectors
    // (Vulkan only); 0 = no history (static geometry).
    std::uint64_t key = 0;
};

// Back-end objects alive at one moment, counted for leak checks.
struct LiveObjects {
    std::int64_t textures = 0;  // every texture made and not destroyed: cached, the callers' own, white
    std::int64_t meshes = 0;    // registered meshes (their vertex buffers)
    std::int64_t retired = 0;   // released objects still kept for frames in flight
};

// Finds a material's texture file: takes the texture name as the model stores
// it and returns a file path, or nothing when there is no such file.
using TextureResolver =
    std::function<std::optional<std::filesystem::path>(const std::string& name)>;

// Floats per vertex of every mesh: position xyz, normal xyz, texture uv.
inline constexpr int kVertexFloats = 8;

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Releases memory only; back-end objects are released by shutdown.
    virtual ~Renderer() = default;

    // --- View state, set by the users before drawing -----------------------

    Texture white;  // 1x1 opaque white, made by the back end's initialisation
    // Window-pixel rectangle (x, y, w, h) of the 3-D and 2-D passes, y counted
    // from the bottom edge of the window.
    glm::ivec4 viewport{0, 0, 1, 1};
    glm::mat4 view{1.0f};  // camera matrix
    glm::mat4 proj{1.0f};  // projection matrix
    glm::vec3 light_dir{0.3f, -1.0f, 0.4f};  // direction the sun's light travels
    glm::vec3 ambient{0.45f, 0.45f, 0.45f};
    glm::vec3 diffuse{0.75f, 0.75f, 0.75f};
    bool fog = false;  // linear distance fog
    glm::vec3 fog_color{0.7f, 0.8f, 0.9f};
    float fog_near = 100.0f;  // eye distance where the fog starts, metres
    float fog_far = 600.0f;   // eye distance where the fog is complete
    float time = 0.0f;        // animation time of water and clouds, seconds
    bool enhanced = true;     // volumetric clouds and parallax relief
    // Cached textures by file path or caller key. Entries stay until shutdown;
    // each lives in a node of its own, so pointers to them stay valid.
    std::unordered_map<std::string, Texture> texture_cache;

    // --- Virtual operations, in slot order ---------------------------------

    // "OpenGL 3.3" or "Vulkan 1.3".
    virtual const char* name() const = 0;
    // The graphics device's name as the driver reports it.
    virtual std::string device() const = 0;
    // Releases every back-end object still held: cached textures (the white
    // texture once), registered meshes, programs or pipelines, buffers.
    // Textures made with backend_texture belong to their makers.
    virtual void shutdown() = 0;
    // Replaces the texture's pixels with a picture of the texture's size.
    virtual void update_texture(const Texture& texture, const Image& picture) = 0;
    // Releases the back-end texture when handle is not 0 and clears the record.
    virtual void destroy_texture(Texture& texture) = 0;
    // Releases the buffers registered under the mesh's id and empties the record.
    virtual void destroy(GpuMesh& mesh) = 0;
    // Starts a window frame on the whole window, cleared to opaque black.
    virtual void begin_window(int width, int height) = 0;
    // Finishes the window frame (Vulkan presents; OpenGL: the application swaps).
    virtual void end_window() = 0;
    // Starts the 3-D pass at (viewport x, y) with the given size, cleared to
    // the colour; depth test on, no face culling.
    virtual void begin_frame(int width, int height, const glm::vec3& clear) = 0;
    // The sky box around the eye, faces +X, -X, +Y, -Y, +Z, -Z; null = white.
    virtual void draw_sky(const std::array<const Texture*, 6>& faces) = 0;
    // Draws every range of the mesh; a mesh not registered draws nothing.
    virtual void draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) = 0;
    // A draw call the caller left out because the mesh lies wholly outside
    // the view: nothing is drawn, but what a back end keeps of the frame's
    // objects beyond the picture takes it in as `draw` would (Vulkan: the
    // ray-traced shadow casters and the motion history). Base: nothing.
    virtual void draw_outside_view(const GpuMesh& /*mesh*/, const glm::mat4& /*model*/, const DrawOpts& /*opts*/) {}
    // Starts the 2-D pass over the viewport: (0, 0) top-left to (width,
    // height) bottom-right; depth test off, alpha blending on.
    virtual void begin_2d(int width, int height) = 0;
    // One rectangle of the 2-D pass, texture (null = white) times colour. uv
    // holds (left u, top v, right u, bottom v) with v = 0 at the picture's top.
    virtual void quad(float x, float y, float w, float h, const Texture* texture,
                      const glm::vec4& color, const glm::vec4& uv) = 0;
    // The window's frame just drawn, top row first, every alpha 255.
    virtual Image read_pixels(int width, int height) = 0;

    virtual bool ray_tracing_supported() const { return false; }
    virtual void set_ray_tracing(bool /*on*/) {}
    virtual bool ray_tracing() const { return false; }
    virtual bool upscaler_supported() const { return false; }
    // -1 off, 0 to 4 the quality modes.
    virtual void set_upscaler(std::int32_t /*mode*/) {}
    virtual std::int32_t upscaler() const { return -1; }
    virtual bool frame_generation_supported() const { return false; }
    virtual void set_frame_generation(bool /*on*/) {}
    virtual bool frame_generation() const { return false; }

    // A texture of an 8-bit RGBA picture (rows flipped), owned by the caller.
    // repeat: wrapping repeat, full mip chain, trilinear; otherwise clamped,
    // no mips, linear. Throws std::runtime_error when the picture's pixel
    // bytes do not match its size.
    virtual Texture backend_texture(const Image& picture, bool repeat) = 0;
    // Uploads the vertex array (kVertexFloats per vertex) and registers it
    // under a new id, never 0. mesh is the result being built, complete but
    // for its id.
    virtual std::uint32_t backend_vertices(const std::vector<float>& vertices,
                                           const GpuMesh& mesh) = 0;
    // Counts the back-end objects alive now; walks the back end's tables, so
    // it is for checks and measurements, not for every frame.
    virtual LiveObjects live_objects() const = 0;

    // --- Texture cache and mesh upload (shared by every back end) ----------

    // The cached texture of a picture file, never null. A file that cannot be
    // read or made into a texture warns once and stands for `white`.
    const Texture* texture(const std::filesystem::path& path);
    // The texture cached under a caller's key; a known key returns its entry
    // without looking at the picture.
    const Texture* texture_image(const std::string& key, const Image& picture);
    // One still mesh.
    GpuMesh upload(const Mesh& mesh, const glm::mat4& transform, const TextureResolver& resolver);
    // The meshes as the frames of one animated mesh.
    GpuMesh upload_frames(const std::vector<Mesh>& meshes, const glm::mat4& transform,
                          const TextureResolver& resolver);
};

// The picture's pixel bytes with the rows in reverse order (bottom row
// first), as every back end uploads textures.
std::vector<std::uint8_t> flip_rows(const Image& picture);

// Refuses a picture that no texture can be made of: one without pixels (a
// side of 0 or less; a texture needs at least one texel) or whose pixel
// bytes do not match its size (the upload would read past them). Throws
// std::runtime_error, which the texture cache turns into a missing picture.
void check_texture_picture(const Image& picture);

// Whether some pixel of the picture has an alpha other than 255 (a texture's
// `translucent` flag).
bool has_translucent_pixels(const Image& picture);

}  // namespace kvr
