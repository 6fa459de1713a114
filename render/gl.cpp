/*
 * Draws 3-D meshes, a sky box and 2-D quads through OpenGL 3.3, behind the Renderer interface.
 * make_gl_renderer hands out an object whose init has loaded the GL functions, linked both shader
 * programs and filled the shared buffers. Meshes and textures are uploaded through the backend_
 * methods and tracked until destroyed. A window frame runs from begin_window through begin_frame,
 * draw_sky, draw, begin_2d and quad to end_window. Each pass sets the blend, depth and scissor
 * state it needs, since GL state carries over from one pass to the next. A GL context must be
 * current for nearly every call.
 */
#include "render/gl.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gamedata/log.h"
#include "render/draw_rules.h"
#include "render/matrices.h"
#include "render/shader_sources.h"
#include "render/sky_box.h"

namespace kvr {

namespace {

// The unit square of the 2-D pass: corner and texture coordinate per
// vertex, drawn as a triangle strip.
constexpr float kQuadVertices[16] = {
    0, 0, 0, 0,  //
    1, 0, 1, 0,  //
    0, 1, 0, 1,  //
    1, 1, 1, 1,  //
};

// Attributes 0 to 2 of the 32-byte mesh vertex, on the bound buffer.
void mesh_layout() {
    // Three floats fill bytes 0 to 11, three fill 12 to 23 and two fill 24 to 31, so kVertexFloats
    // must stay 8 for these offsets to hold. The layout is recorded in the vertex array bound at
    // the time, so callers bind that and the buffer first.
    constexpr GLsizei stride = kVertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
}

// Waits until the fence has signalled, handing pending commands to the
// driver first; gives up when the wait fails (a lost context).
void wait_for(GLsync fence) {
    // In nanoseconds. One second is only the length of each try: a timeout starts another, while a
    // signalled fence or a failed wait ends the loop.
    constexpr GLuint64 kSecond = 1'000'000'000;
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond) == GL_TIMEOUT_EXPIRED) {
    }
}

// Returns the shader object even when compiling failed, after logging why; link then finds the
// failure, because a program with an uncompiled shader does not link.
GLuint compile(GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The driver cuts a longer message to fit and ends it with a zero, so the buffer can be
        // logged as a string.
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        log_error("shader compile: {}", log);
    }
    return shader;
}

// Builds a program from two sources, or logs the reason and returns 0, which init takes as
// failure.
GLuint link(const std::string& vertex, const std::string& fragment) {
    const GLuint program = glCreateProgram();
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked here and lives on until its program is deleted, so the
    // program's deletion later frees all three.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    log_error("program link: {}", log);
    glDeleteProgram(program);
    return 0;
}

// Uploads a checked picture with its rows flipped, because GL takes the first row as the bottom
// one; quad turns its v coordinates round to match. Leaves the new texture bound.
Texture make_texture(const Image& picture, bool repeat) {
    check_texture_picture(picture);
    Texture t;
    t.translucent = has_translucent_pixels(picture);
    const std::vector<std::uint8_t> rows = flip_rows(picture);
    glGenTextures(1, &t.handle);
    glBindTexture(GL_TEXTURE_2D, t.handle);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    if (repeat) {
        // Coordinates beyond 0 to 1 repeat, and the smaller levels made here are what the mipmap
        // filter below samples when the surface is far away.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        // GL's default minifying filter expects mipmaps; without this line a texture that has only
        // level 0 would be incomplete and not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    t.width = picture.width;
    t.height = picture.height;
    return t;
}

// Uniform locations of the mesh program.
struct MeshUniforms {
    // Minus one is also what GL returns for a uniform the linked program does not use, and setting
    // location -1 is silently ignored, so such uniforms need no checks.
    GLint model = -1, view = -1, proj = -1, nrm = -1, uvx = -1, tex = -1, color = -1, light_dir = -1, amb = -1,
          dif = -1, unlit = -1, fog = -1, fog_color = -1, fog_range = -1, water = -1, time = -1, clouds = -1,
          relief = -1, eye = -1;
};

// Locations are fixed when a program links, so they are looked up once in init and must be fetched
// again if the program is ever rebuilt.
MeshUniforms mesh_uniforms(GLuint p) {
    MeshUniforms u;
    u.model = glGetUniformLocation(p, "uModel");
    u.view = glGetUniformLocation(p, "uView");
    u.proj = glGetUniformLocation(p, "uProj");
    u.nrm = glGetUniformLocation(p, "uNrm");
    u.uvx = glGetUniformLocation(p, "uUvX");
    u.tex = glGetUniformLocation(p, "uTex");
    u.color = glGetUniformLocation(p, "uColor");
    u.light_dir = glGetUniformLocation(p, "uLightDir");
    u.amb = glGetUniformLocation(p, "uAmb");
    u.dif = glGetUniformLocation(p, "uDif");
    u.unlit = glGetUniformLocation(p, "uUnlit");
    u.fog = glGetUniformLocation(p, "uFog");
    u.fog_color = glGetUniformLocation(p, "uFogColor");
    u.fog_range = glGetUniformLocation(p, "uFogRange");
    u.water = glGetUniformLocation(p, "uWater");
    u.time = glGetUniformLocation(p, "uTime");
    u.clouds = glGetUniformLocation(p, "uClouds");
    u.relief = glGetUniformLocation(p, "uRelief");
    u.eye = glGetUniformLocation(p, "uEye");
    return u;
}

// Uniform locations of the 2-D program.
struct QuadUniforms {
    GLint proj = -1, rect = -1, uv_rect = -1, tex = -1, color = -1;
};

// Same lookup for the quad program; the two programs' locations are unrelated even where the
// uniform names match.
QuadUniforms quad_uniforms(GLuint p) {
    QuadUniforms u;
    u.proj = glGetUniformLocation(p, "uProj");
    u.rect = glGetUniformLocation(p, "uRect");
    u.uv_rect = glGetUniformLocation(p, "uUvRect");
    u.tex = glGetUniformLocation(p, "uTex");
    u.color = glGetUniformLocation(p, "uColor");
    return u;
}

// One uploaded mesh: its vertex array, its buffer and how many vertices the
// buffer holds (draw ranges beyond it are not drawn).
struct GlMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    std::int64_t vertices = 0;
};

// Owns the GL objects behind the ids and handles it gives out. Callers keep only small GpuMesh and
// Texture records, which the destroy methods reset.
class GlRenderer final : public Renderer {
public:
    bool init();

    const char* name() const override { return "OpenGL 3.3"; }
    std::string device() const override;
    void shutdown() override;
    void update_texture(const Texture& texture, const Image& picture) override;
    void destroy_texture(Texture& texture) override;
    void destroy(GpuMesh& mesh) override;
    void begin_window(int width, int height) override;
    void end_window() override;
    void begin_frame(int width, int height, const glm::vec3& clear) override;
    void draw_sky(const std::array<const Texture*, 6>& faces) override;
    void draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override;
    void begin_2d(int width, int height) override;
    void quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
              const glm::vec4& uv) override;
    Image read_pixels(int width, int height) override;
    Texture backend_texture(const Image& picture, bool repeat) override;
    std::uint32_t backend_vertices(const std::vector<float>& vertices, const GpuMesh& mesh) override;
    LiveObjects live_objects() const override;

private:
    // The view-independent light and view uniforms of the mesh program.
    void set_scene_uniforms();

    // Keyed by GpuMesh::id, so a record whose mesh was destroyed finds nothing instead of reaching
    // a deleted buffer.
    std::unordered_map<std::uint32_t, GlMesh> meshes;
    // Names of the textures made and not yet deleted, counted by live_objects.
    std::unordered_set<GLuint> textures;
    // Counts up and does not take back the ids of destroyed meshes, so an old record does not come
    // to mean a newer mesh.
    std::uint32_t next_id = 1;
    // Signalled when the last window frame has been drawn.
    GLsync frame_fence = nullptr;
    // These names stay 0 until init creates the objects and go back to 0 in shutdown.
    GLuint program = 0;
    GLuint program_2d = 0;
    GLuint quad_vao = 0, quad_vbo = 0;
    GLuint sky_vao = 0, sky_vbo = 0;
    // Set by begin_2d and used by every quad until the next begin_2d.
    glm::mat4 proj_2d{1.0f};
    MeshUniforms mu;
    QuadUniforms qu;
};

// Needs a current GL context. Returns false when required functions are absent or a program does
// not build; the renderer must not be used then.
bool GlRenderer::init() {
    // Makes GLEW load entry points by asking the driver for each one, as core profiles do not
    // offer the extension string it would otherwise go by.
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // Under EGL (no X display) GLEW reports that it found no GLX display,
    // yet the core functions are loaded.
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !glCreateProgram || !glGenVertexArrays ||
        !glGenerateMipmap || !glFenceSync) {
        log_error("glewInit failed");
        return false;
    }
    // glewInit can itself leave a GL error behind on core profiles; reading it here keeps it from
    // being blamed on later calls.
    glGetError();

    // The pieces are joined into one source, and GLSL reads it top to bottom: a piece can use only
    // what the pieces before it declare, so their order matters.
    std::string fragment = shaders::kMeshGlHeader;
    fragment += shaders::kWaterPiece;
    fragment += shaders::kEnhancedPiece;
    fragment += shaders::kMeshMain;
    program = link(shaders::kMeshVert, fragment);
    program_2d = link(shaders::kQuadVert, shaders::kQuadFrag);
    if (!program || !program_2d) return false;
    mu = mesh_uniforms(program);
    qu = quad_uniforms(program_2d);

    glGenVertexArrays(1, &quad_vao);
    glGenBuffers(1, &quad_vbo);
    glBindVertexArray(quad_vao);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuadVertices, kQuadVertices, GL_STATIC_DRAW);
    // Each vertex is 16 bytes: the corner in bytes 0 to 7 and the texture coordinate in bytes 8 to
    // 15.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));

    // One opaque white pixel, bound by quad and draw_sky wherever the caller gives no texture.
    // Made through backend_texture, it counts as one live texture.
    Image pixel;
    pixel.width = pixel.height = 1;
    pixel.rgba = {255, 255, 255, 255};
    white = backend_texture(pixel, true);

    // draw_sky takes six vertices for each of six faces from this buffer, so it must hold 36
    // vertices in the order of the faces array.
    const std::vector<float> sky = sky_box_vertices();
    glGenVertexArrays(1, &sky_vao);
    glGenBuffers(1, &sky_vbo);
    glBindVertexArray(sky_vao);
    glBindBuffer(GL_ARRAY_BUFFER, sky_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sky.size() * sizeof(float)), sky.data(), GL_STATIC_DRAW);
    mesh_layout();
    // Unbound so that later attribute setup cannot alter the sky's vertex array by accident.
    glBindVertexArray(0);
    return true;
}

// glGetString gives null when it fails, for instance without a current context; a std::string must
// not be built from null, so that becomes an empty name.
std::string GlRenderer::device() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

// Needs the context still current. Cached textures go first, then meshes, the fence, the white
// texture and the shared objects.
void GlRenderer::shutdown() {
    for (auto& [key, t] : texture_cache) {
        // A cache entry may share the white texture's handle; it is left for destroy_texture
        // below, which needs white.handle intact until then.
        if (t.handle != white.handle && t.handle != 0) {
            glDeleteTextures(1, &t.handle);
            textures.erase(t.handle);
        }
    }
    texture_cache.clear();
    for (auto& [id, m] : meshes) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteVertexArrays(1, &m.vao);
    }
    meshes.clear();
    if (frame_fence != nullptr) glDeleteSync(frame_fence);
    frame_fence = nullptr;
    destroy_texture(white);
    // Deleting name 0 is ignored, so a second shutdown does nothing.
    glDeleteProgram(program);
    glDeleteProgram(program_2d);
    glDeleteBuffers(1, &quad_vbo);
    glDeleteVertexArrays(1, &quad_vao);
    glDeleteBuffers(1, &sky_vbo);
    glDeleteVertexArrays(1, &sky_vao);
    program = program_2d = quad_vbo = quad_vao = sky_vbo = sky_vao = 0;
}

// Replaces the pixels of an existing texture in place, so its handle and the records that hold it
// stay good. The size cannot change here: a mismatch is logged and the old picture stays.
void GlRenderer::update_texture(const Texture& texture, const Image& picture) {
    if (texture.handle == 0) return;
    // The byte count is checked as well as the sides, since the upload reads four bytes per pixel:
    // a 64x32 picture must bring 8192 bytes.
    if (picture.width != texture.width || picture.height != texture.height ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4) {
        log_warn("update_texture: a {}x{} picture with {} pixel bytes for a {}x{} texture; not updated",
                 picture.width, picture.height, picture.rgba.size(), texture.width, texture.height);
        return;
    }
    const std::vector<std::uint8_t> rows = flip_rows(picture);
    glBindTexture(GL_TEXTURE_2D, texture.handle);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
}

// Every texture this class makes passes through here, which keeps the set of live names complete.
Texture GlRenderer::backend_texture(const Image& picture, bool repeat) {
    const Texture t = make_texture(picture, repeat);
    textures.insert(t.handle);
    return t;
}

// Resets the caller's record, so destroying it again does nothing. Other copies of the record
// still hold the deleted handle and must not be drawn with.
void GlRenderer::destroy_texture(Texture& texture) {
    if (texture.handle != 0) {
        glDeleteTextures(1, &texture.handle);
        textures.erase(texture.handle);
    }
    texture = Texture{};
}

// An unknown id is ignored and the record is reset either way, so a second call is harmless.
void GlRenderer::destroy(GpuMesh& mesh) {
    if (const auto it = meshes.find(mesh.id); it != meshes.end()) {
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteVertexArrays(1, &it->second.vao);
        meshes.erase(it);
    }
    mesh = GpuMesh{};
}

// Clears the whole window to black, including any part outside the viewport that begin_frame will
// use. The scissor test goes off first because it would limit the clear.
void GlRenderer::begin_window(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    // Clearing obeys the write masks: make sure depth is written.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::end_window() {
    // At most two window frames in flight: this frame's commands go to the
    // driver (the wait's flush), then the program waits until the frame
    // before has been drawn. A window's swap holds the program back like this
    // by itself, but SDL's offscreen video driver draws into an EGL pixel
    // buffer, whose swap does nothing: no flush, no wait. llvmpipe then keeps
    // some 60 frames queued for its rasterizer threads, each holding its
    // commands and state (over 2 GB when the machine is busy), and stalls the
    // program whenever that queue is full.
    const GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Null only before the first window frame has ended and after shutdown, when there is no
    // earlier frame to wait for.
    if (frame_fence != nullptr) {
        wait_for(frame_fence);
        glDeleteSync(frame_fence);
    }
    // Kept for the next call: the end of frame 3 waits for the fence set at the end of frame 2, so
    // the program runs at most one frame ahead.
    frame_fence = done;
    // The wait above flushes only if it found its fence unsignalled, and the first frame has no
    // wait at all; this sends the new fence to the driver in those cases too.
    glFlush();
}

// Starts the 3-D pass in the rectangle at the viewport's corner, clearing its colour and depth.
void GlRenderer::begin_frame(int width, int height, const glm::vec3& clear) {
    glViewport(viewport.x, viewport.y, width, height);
    // glClear ignores the viewport but obeys the scissor box, so this keeps the clear from wiping
    // the window around the frame.
    glScissor(viewport.x, viewport.y, width, height);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The previous frame's 2-D pass left blending on; 3-D draws start opaque.
    glDisable(GL_BLEND);
}

// Uniforms go to the program in use, so the mesh program must be bound before this call. It runs
// for every draw and sky, so changes to the light or camera fields take effect at the next one.
// light_dir must not be zero, as it is normalized here.
void GlRenderer::set_scene_uniforms() {
    glUniformMatrix4fv(mu.proj, 1, GL_FALSE, glm::value_ptr(proj));
    glUniform3fv(mu.light_dir, 1, glm::value_ptr(glm::normalize(light_dir)));
    glUniform3fv(mu.amb, 1, glm::value_ptr(ambient));
    glUniform3fv(mu.dif, 1, glm::value_ptr(diffuse));
    glUniform1f(mu.time, time);
    glUniform3fv(mu.eye, 1, glm::value_ptr(camera_position(view)));
    glUniform1i(mu.tex, 0);
}

// Paints the six faces as a backdrop. It must come after begin_frame and before the meshes: with
// depth testing off it covers whatever is already there, and as it writes no depth, later meshes
// draw over it.
void GlRenderer::draw_sky(const std::array<const Texture*, 6>& faces) {
    glUseProgram(program);
    set_scene_uniforms();
    const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(10.0f));
    // Keeping only the upper 3x3 part drops the camera's translation, so the box turns with the
    // view but stays centred on the eye.
    const glm::mat4 rotation = glm::mat4(glm::mat3(view));
    const glm::mat3 identity(1.0f);
    glUniformMatrix4fv(mu.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(mu.view, 1, GL_FALSE, glm::value_ptr(rotation));
    glUniformMatrix3fv(mu.nrm, 1, GL_FALSE, glm::value_ptr(identity));
    glUniform1i(mu.unlit, 1);
    glUniform1i(mu.fog, 0);
    glUniform1i(mu.water, 0);
    glUniform1f(mu.relief, 0);
    glUniform1i(mu.clouds, enhanced ? 1 : 0);
    glUniform4f(mu.color, 1, 1, 1, 1);
    glUniform4f(mu.uvx, 0, 0, 1, 1);

    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(sky_vao);
    // Face k starts at vertex 6k, so face 2 draws vertices 12 to 17. A null face is drawn with the
    // white texture.
    for (int k = 0; k < 6; ++k) {
        const Texture* t = faces[static_cast<std::size_t>(k)] ? faces[static_cast<std::size_t>(k)] : &white;
        glBindTexture(GL_TEXTURE_2D, t->handle);
        // Repeat wrapping would bleed the opposite edge into the seams.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glDrawArrays(GL_TRIANGLES, 6 * k, 6);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// Draws the mesh's ranges in their stored order, and nothing when its id is unknown. Uniforms that
// hold for the whole mesh are set once; texture, colour, water and relief change per range.
void GlRenderer::draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) {
    const auto it = meshes.find(mesh.id);
    if (it == meshes.end()) return;
    glUseProgram(program);
    set_scene_uniforms();
    glUniformMatrix4fv(mu.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(mu.view, 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix3fv(mu.nrm, 1, GL_FALSE, glm::value_ptr(normal_matrix(model)));
    glUniform1i(mu.unlit, opts.unlit ? 1 : 0);
    glUniform1i(mu.fog, fog ? 1 : 0);
    glUniform3fv(mu.fog_color, 1, glm::value_ptr(fog_color));
    glUniform2f(mu.fog_range, fog_near, fog_far);
    glUniform4fv(mu.uvx, 1, glm::value_ptr(opts.uv));
    // draw_sky may have switched this on in the same program, and uniform values persist, so it is
    // cleared for meshes.
    glUniform1i(mu.clouds, 0);

    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(it->second.vao);
    for (const auto& d : mesh.draws) {
        // Settles the texture, colour and blending for this range. The sum in the check below is
        // 64-bit so that large values cannot wrap and pass: with 36 vertices, first 30 and count 6
        // are drawn, while first 30 and count 9 reach 39 and are skipped.
        const DrawRange r = resolve_draw(*this, mesh, d, opts);
        // A record changed by its holder must not draw past the buffer.
        if (r.first < 0 || r.count <= 0 || std::int64_t{r.first} + r.count > it->second.vertices) continue;
        if (r.blended) {
            // Blended ranges are still tested against depth but do not write it, so they do not
            // hide surfaces behind them that are drawn later.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        glBindTexture(GL_TEXTURE_2D, r.texture->handle);
        glUniform4fv(mu.color, 1, glm::value_ptr(r.color));
        glUniform1i(mu.water, r.water ? 1 : 0);
        glUniform1f(mu.relief, r.relief);
        glDrawArrays(GL_TRIANGLES, r.first, r.count);
        // Back to opaque drawing at once, so the state left after the loop does not depend on
        // which range came last.
        if (r.blended) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
    glBindVertexArray(0);
}

// Starts the 2-D pass, which must come after the 3-D draws: without depth testing, quads cover
// each other in call order. The projection follows width and height while the viewport keeps its
// own size, so the layout is stretched to fit if they differ.
void GlRenderer::begin_2d(int width, int height) {
    proj_2d = projection_2d(width, height);
    glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws one rectangle with the projection from the last begin_2d; with a null texture the white
// pixel is used. The blend and depth state also come from begin_2d.
void GlRenderer::quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
                      const glm::vec4& uv) {
    glUseProgram(program_2d);
    glUniformMatrix4fv(qu.proj, 1, GL_FALSE, glm::value_ptr(proj_2d));
    glUniform4f(qu.rect, x, y, w, h);
    // Textures are stored bottom row first; v counts from the top here.
    glUniform4f(qu.uv_rect, uv.x, 1.0f - uv.y, uv.z, 1.0f - uv.w);
    glUniform4fv(qu.color, 1, glm::value_ptr(color));
    glUniform1i(qu.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, (texture ? texture : &white)->handle);
    glBindVertexArray(quad_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

// Copies from the lower left corner of the current read buffer and returns the picture top row
// first. A width or height of zero or less gives an empty image.
Image GlRenderer::read_pixels(int width, int height) {
    Image out;
    if (width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    out.rgba.resize(raw.size());
    // GL delivers the bottom row first: with a height of 3, output row 0 comes from raw row 2 and
    // row 2 from raw row 0.
    for (int r = 0; r < height; ++r) {
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(r) * row,
                    raw.data() + static_cast<std::size_t>(height - 1 - r) * row, row);
    }
    // Blending leaves arbitrary alpha in the frame buffer, so every fourth byte is set to make the
    // picture opaque.
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
}

// Uploads the vertices once into a buffer of their own and returns the id under which draw and
// destroy find them.
std::uint32_t GlRenderer::backend_vertices(const std::vector<float>& vertices, const GpuMesh& /*mesh*/) {
    GlMesh m;
    // Whole vertices only: 50 floats count as 6, and draw refuses ranges that go beyond that
    // count.
    m.vertices = static_cast<std::int64_t>(vertices.size() / kVertexFloats);
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    mesh_layout();
    glBindVertexArray(0);
    const std::uint32_t id = next_id++;
    meshes.emplace(id, m);
    return id;
}

// Reports what has been made and not yet destroyed, the white texture included. The quad and sky
// buffers are not counted, as they are not in the mesh table.
LiveObjects GlRenderer::live_objects() const {
    LiveObjects live;
    live.textures = static_cast<std::int64_t>(textures.size());
    live.meshes = static_cast<std::int64_t>(meshes.size());
    return live;
}

}  // namespace

// The GL context must already be current. Returns null when init fails, so the caller has to check
// before use.
std::unique_ptr<Renderer> make_gl_renderer() {
    auto r = std::make_unique<GlRenderer>();
    if (!r->init()) return nullptr;
    return r;
}

}  // namespace kvr
