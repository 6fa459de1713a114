// The Vulkan back end's object, shared by its source files (render/vk*.cpp)
// and by the tests that look at what it queued; the application makes it
// only through make_vk_renderer.
#pragma once

#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "render/fsr.h"
#include "render/renderer.h"

struct SDL_Window;

namespace kvr::vk {

// Texture slots of the bindless array; slot 0 is the white texture.
inline constexpr std::uint32_t kTextureSlots = 4096;
inline constexpr VkFormat kColorFormat = VK_FORMAT_R8G8B8A8_UNORM;
inline constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
// Pipelines of the window pass: opaque meshes, blended meshes, sky, quads;
// then those of an upscaled view (opaque, blended, sky plus 4), which also
// write the screen motion.
inline constexpr int kPipelineCount = 7;
inline constexpr int kUpscaledPipelines = 4;
inline constexpr VkFormat kMotionFormat = VK_FORMAT_R16G16_SFLOAT;
inline constexpr int kPipelineOpaque = 0;
inline constexpr int kPipelineBlended = 1;
inline constexpr int kPipelineSky = 2;
inline constexpr int kPipelineQuad = 3;

// Flags of PushBlock::params.y, read by the mesh fragment shader.
inline constexpr std::uint32_t kFlagUnlit = 1;
inline constexpr std::uint32_t kFlagSky = 2;
inline constexpr std::uint32_t kFlagRayQuery = 4;  // cast shadow and sea rays
inline constexpr std::uint32_t kFlagWater = 8;
inline constexpr std::uint32_t kFlagClouds = 16;

// Throws std::runtime_error "<what> failed (<result>)" unless result is
// VK_SUCCESS.
void check(VkResult result, const char* what);

// One image layout transition (or plain dependency) over the given mip
// levels, from the earlier use (stage, access) to the later one.
struct ImageUse {
    VkPipelineStageFlags2 stage = VK_PIPELINE_STAGE_2_NONE;
    VkAccessFlags2 access = VK_ACCESS_2_NONE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, const ImageUse& from,
                   const ImageUse& to, std::uint32_t first_mip = 0, std::uint32_t mips = VK_REMAINING_MIP_LEVELS);
// One memory dependency over everything, from the earlier use (stage,
// access) to the later one.
void global_barrier(VkCommandBuffer cmd, VkPipelineStageFlags2 src_stage, VkAccessFlags2 src_access,
                    VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access);
// A depth attachment of a 3-D pass, cleared to the far plane; `store` says
// whether its depth is kept after the pass.
VkRenderingAttachmentInfo depth_attachment(VkImageView view, VkAttachmentStoreOp store);

// A buffer with its own memory.
struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // the whole buffer, when host-visible
    VkDeviceAddress address = 0;  // with ray tracing only
};

// An image with its memory and a view over all its levels.
struct ImageRes {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t mips = 1;
};

// Objects released while a submission that may use them can still be
// running, with the number of that submission (see VkRenderer::retire).
struct Retired {
    std::vector<Buffer> buffers;
    std::vector<ImageRes> images;
    std::vector<VkAccelerationStructureKHR> structures;
    std::vector<std::uint32_t> slots;
    std::uint64_t submission = 0;
};

// One shadow caster of a window frame: an instance of its mesh's
// bottom-level structure.
struct RtInstance {
    glm::mat4 model{1.0f};
    VkDeviceAddress blas_address = 0;
};

// The objects of one of the two frames in flight.
struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;  // created signalled
    // Signalled by the frame's acquisitions: the real frame's image, and
    // with frame generation first the interpolated frame's.
    std::array<VkSemaphore, 2> acquired{};
    VkDescriptorSet set = VK_NULL_HANDLE;
    Buffer camera_buffer;
    // The top-level acceleration structure of the slot's frame, rebuilt in
    // place every frame, with its instances, storage and build scratch.
    Buffer instance_buffer;
    Buffer tlas_buffer;
    Buffer scratch_buffer;
    VkAccelerationStructureKHR tlas = VK_NULL_HANDLE;
    std::size_t instance_capacity = 0;
    // The casters `tlas` was last built from, and the bottom-level
    // generation then; tlas_current is false until a build has been recorded.
    std::vector<RtInstance> built;
    std::uint64_t built_generation = 0;
    bool tlas_current = false;
    std::uint64_t submission = 0;  // number of the submission its fence signals
};

struct MeshRes {
    Buffer vertices;
    VkAccelerationStructureKHR blas = VK_NULL_HANDLE;  // null: the mesh casts no traced shadow
    Buffer blas_buffer;
    VkDeviceAddress blas_address = 0;
    std::int64_t vertex_count = 0;
};

// The instance record the top-level build reads for one caster.
VkAccelerationStructureInstanceKHR instance_record(const RtInstance& instance);

// One draw range of a mesh that goes into its bottom-level structure.
struct BlasRange {
    std::uint32_t first = 0;      // first vertex within the first frame
    std::uint32_t count = 0;      // vertices
    std::uint32_t triangles = 0;  // count / 3
};

// The ranges of `mesh` (with `vertex_count` vertices uploaded) that block
// light: opaque, not see-through, and with at least one triangle.
std::vector<BlasRange> blas_ranges(const GpuMesh& mesh, std::int64_t vertex_count);

// The swapchain's image count: one more than the surface's least, one more
// again with frame generation, at least 3, within its most (0 = no limit).
std::uint32_t swapchain_image_count(std::uint32_t min_images, std::uint32_t max_images, bool frame_generation);

// Whether a swapchain of `images` may have two of them acquired at once
// without an acquisition that can wait forever: the surface lets the
// program hold images - min_images + 1 at a time.
bool holds_two_images(std::uint32_t images, std::uint32_t min_images);

// Whether two lists of casters are the same: the same structures at the
// same matrices, in the same order.
bool same_instances(const std::vector<RtInstance>& a, const std::vector<RtInstance>& b);

// Room for the instances of a frame that needs n of them: at least 256,
// and twice the need.
std::size_t instance_room(std::size_t n);

// The per-draw constants, 192 bytes at fixed offsets.
struct PushBlock {
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 rect{0.0f};
    std::array<std::uint32_t, 4> params{};  // texture slot, flags, camera index, relief bits
    glm::mat4 prev_model{1.0f};
};
static_assert(sizeof(PushBlock) == 192);

// One element of the camera storage buffer (std430, stride 336).
struct CameraRecord {
    glm::mat4 view{1.0f};
    glm::mat4 proj{1.0f};
    glm::vec4 light{0.0f};
    glm::vec4 ambient{0.0f};
    glm::vec4 diffuse{0.0f};
    glm::vec4 fog{0.0f};
    glm::vec4 params{0.0f};  // fog start, fog end, time, 0
    glm::mat4 view_proj{1.0f};
    glm::mat4 prev_view_proj{1.0f};
};
static_assert(sizeof(CameraRecord) == 336);

// One queued drawing command of a window frame.
struct Command {
    enum Kind : std::uint8_t { kPass, kClear, kDraw };
    Kind kind = kPass;
    std::uint8_t pipeline = 0;
    std::array<std::int32_t, 4> rect{};  // x, y from the window's top-left, w, h
    glm::vec3 clear{0.0f};
    VkBuffer vertex_buffer = VK_NULL_HANDLE;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    PushBlock push;
};

// The index of the clear command that the window pass's own clear can stand
// for: the first clear with an area, when it covers the whole extent and no
// draw comes before it; commands.size() when there is none.
std::size_t folded_clear(const std::vector<Command>& commands, VkExtent2D extent);

class VkRenderer final : public Renderer {
public:
    VkRenderer();
    ~VkRenderer() override;

    bool init(SDL_Window* window, bool vsync, std::string* error);

    const char* name() const override { return "Vulkan 1.3"; }
    std::string device() const override { return device_name; }
    void shutdown() override;
    void update_texture(const Texture& texture, const Image& picture) override;
    void destroy_texture(Texture& texture) override;
    void destroy(GpuMesh& mesh) override;
    void begin_window(int width, int height) override;
    void end_window() override;
    void begin_frame(int width, int height, const glm::vec3& clear) override;
    void draw_sky(const std::array<const Texture*, 6>& faces) override;
    void draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override;
    void draw_outside_view(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override;
    void begin_2d(int width, int height) override;
    void quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
              const glm::vec4& uv) override;
    Image read_pixels(int width, int height) override;
    Texture backend_texture(const Image& picture, bool repeat) override;
    std::uint32_t backend_vertices(const std::vector<float>& vertices, const GpuMesh& mesh) override;
    LiveObjects live_objects() const override;

    bool ray_tracing_supported() const override { return rt_supported; }
    void set_ray_tracing(bool on) override { rt_enabled = on && rt_supported; }
    bool ray_tracing() const override { return rt_enabled; }
    // The upscaler and its frame generation.
    bool upscaler_supported() const override { return upscaler_available; }
    void set_upscaler(std::int32_t mode) override {
        quality = !upscaler_available ? -1 : std::clamp<std::int32_t>(mode, -1, 4);
    }
    std::int32_t upscaler() const override { return quality; }
    bool frame_generation_supported() const override { return frame_generation_available; }
    void set_frame_generation(bool on) override {
        const bool wanted = on && frame_generation_available;
        // The swapchain holds one image more for the interpolated frame.
        if (wanted != frame_generation_wanted) swapchain_dirty = true;
        frame_generation_wanted = wanted;
    }
    bool frame_generation() const override { return frame_generation_wanted && quality >= 0; }

    // --- Start-up (vk_device.cpp, vk_swapchain.cpp, vk_pipelines.cpp) ------
    void create_device();
    void create_swapchain();
    void create_targets();
    void destroy_swapchain();
    void create_pipelines();

    // --- Resources (vk_resources.cpp) ---------------------------------------
    Buffer make_buffer(VkDeviceSize size, VkBufferUsageFlags usage, bool host_visible);
    void free_buffer(Buffer& buffer);
    ImageRes make_image(std::int32_t width, std::int32_t height, VkFormat format, VkImageUsageFlags usage,
                        std::uint32_t mips, VkSampleCountFlagBits samples, VkImageAspectFlags aspect);
    void free_image(ImageRes& image);
    // Records into the one-shot command buffer, submits it and waits for it.
    void immediate(const std::function<void(VkCommandBuffer)>& record);
    std::uint32_t alloc_slot();
    void write_texture_slot(std::uint32_t slot, VkImageView view, bool repeat);
    // Holds the objects until every submission made so far and the next one
    // (the frame being queued may use them) has completed.
    void retire(Retired retired);
    // Destroys the retired objects whose submission has completed.
    void process_retired();
    // Destroys every retired object; the device must be idle.
    void drop_all_retired();
    void destroy_structure(VkAccelerationStructureKHR& structure);

    // --- Ray tracing (vk_rt.cpp) --------------------------------------------
    // Fills res.blas from the mesh's opaque draw ranges; `upload` is recorded
    // first into the same one-shot submission (the vertex copy).
    void build_blas(MeshRes& res, const GpuMesh& mesh, const std::function<void(VkCommandBuffer)>& upload);
    // Makes room for the frame's instances and points binding 2 at the
    // slot's top-level structure.
    void prepare_tlas(FrameSlot& slot);
    // Readies the slot's top-level structure for the frame's casters:
    // rebuilt unless it already holds them.
    void record_tlas(VkCommandBuffer cmd, FrameSlot& slot);
    // Writes the instance records and records the top-level build.
    void build_tlas(VkCommandBuffer cmd, FrameSlot& slot);
    void free_tlas(FrameSlot& slot);

    // --- Upscaler (vk_fsr.cpp) -----------------------------------------------
    // The upscaled 3-D view among the queued commands: the first begin_frame
    // of the window frame that drew a mesh or the sky.
    struct Scene {
        std::int32_t first = -1;  // its pass command; -1 = none
        std::int32_t end = -1;    // one past its last command
        VkExtent2D extent{};
        glm::vec3 clear{0.0f};
    };
    Scene find_scene() const;
    // Makes (or remakes) the upscaler and its images for a view of `display`.
    void ensure_fsr(VkExtent2D display);
    void destroy_fsr();
    // Renders the view at the render size and upscales it into fsr_output.
    void record_upscaled(VkCommandBuffer cmd, FrameSlot& slot, const Scene& scene);
    // Interpolates between the previous and the newest upscaled picture
    // into fsr_interpolated.
    void record_interpolated(VkCommandBuffer cmd);

    // --- Frames (vk_frame.cpp) ----------------------------------------------
    std::uint32_t camera_index();
    // What the frame keeps of a drawn or unseen object: its model matrix
    // under its motion key, and its instance in the ray-traced shadow scene
    // when it casts one.
    void keep_object(const MeshRes& res, const glm::mat4& model, const DrawOpts& opts);
    // A rectangle given with y from the window's bottom edge, with y from
    // its top edge, as the commands hold it.
    std::array<std::int32_t, 4> from_bottom(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;
    // Records the window frame: with an interpolated image, the frame
    // interpolated from the upscaled view goes there (presented first) and
    // the real frame into `image`.
    void record(VkCommandBuffer cmd, FrameSlot& slot, VkImage interpolated_image, VkImage image,
                const Buffer* readback);
    void record_main(VkCommandBuffer cmd, FrameSlot& slot, const Scene* scene = nullptr,
                     std::uint32_t scene_slot = 0);
    void finish_to(VkCommandBuffer cmd, VkImage image, const Buffer* readback);
    // Copies the resolved window pass (in the transfer-source layout) onto
    // a swapchain image and readies that for presentation.
    void blit_to_swap(VkCommandBuffer cmd, VkImage image);
    // Replaces an acquisition semaphore left signalled by an acquisition
    // whose frame was never submitted.
    void renew_acquired(VkSemaphore& semaphore);

    SDL_Window* window = nullptr;
    bool vsync = true;
    std::string device_name;
    bool software_device = false;  // the chosen device runs on the CPU (deviceType CPU)
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice logical_device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceMemoryProperties memory_properties{};
    bool anisotropy = false;
    bool rt_supported = false;
    bool rt_enabled = false;
    PFN_vkCreateAccelerationStructureKHR create_as = nullptr;
    PFN_vkDestroyAccelerationStructureKHR destroy_as = nullptr;
    PFN_vkGetAccelerationStructureBuildSizesKHR as_build_sizes = nullptr;
    PFN_vkCmdBuildAccelerationStructuresKHR cmd_build_as = nullptr;
    PFN_vkGetAccelerationStructureDeviceAddressKHR as_address = nullptr;
    float max_anisotropy = 1.0f;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer immediate_cmd = VK_NULL_HANDLE;
    VkFence immediate_fence = VK_NULL_HANDLE;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_4_BIT;

    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat swap_format = VK_FORMAT_B8G8R8A8_UNORM;
    VkExtent2D swap_extent{};
    int swap_window_w = -1, swap_window_h = -1;  // window pixel size the swapchain was made for
    std::uint32_t swap_min_images = 0;  // the surface's least image count
    std::vector<VkImage> swap_images;
    std::vector<VkSemaphore> present_semaphores;
    bool swapchain_dirty = false;
    ImageRes color_target;
    ImageRes depth_target;
    ImageRes resolve_target;

    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::array<VkPipeline, kPipelineCount> pipelines{};
    VkSampler sampler_repeat = VK_NULL_HANDLE;
    VkSampler sampler_clamp = VK_NULL_HANDLE;
    std::array<FrameSlot, 2> frame_slots{};
    std::uint32_t frame_index = 0;
    bool in_frame = false;

    std::vector<ImageRes> textures;
    std::vector<std::uint32_t> free_slots;
    std::unordered_map<std::uint32_t, MeshRes> meshes;
    std::uint32_t next_id = 1;
    std::deque<Retired> retired;
    std::uint64_t submitted = 0;  // frame submissions made
    std::uint64_t completed = 0;  // frame submissions known to have completed

    std::vector<Command> commands;
    std::vector<CameraRecord> cameras;
    std::vector<RtInstance> instances;
    glm::mat4 proj_2d{1.0f};
    Buffer sky_buffer;
    std::int32_t quality = -1;
    bool upscaler_available = false;
    bool frame_generation_available = false;
    bool frame_generation_wanted = false;
    std::unique_ptr<Fsr3Upscaler> fsr;
    VkExtent2D fsr_display{}, fsr_render{};
    std::int32_t fsr_quality = -2;  // never made
    bool fsr_frame_generation = false;  // the live upscaler interpolates frames
    ImageRes fsr_color, fsr_motion, fsr_depth, fsr_reactive, fsr_output, fsr_interpolated;
    std::uint32_t output_slot = 0;
    std::uint32_t interpolated_slot = 0;
    bool interpolation_reset = true;
    std::uint64_t interpolation_id = 0;
    std::uint64_t presents = 0;  // swapchain images handed to presentation, for tests
    std::uint64_t tlas_builds = 0;  // top-level builds recorded, for tests
    // Advances whenever a bottom-level structure goes, so that no top-level
    // structure built over it is taken as current again.
    std::uint64_t blas_generation = 0;
    // The swapchain's acquisition; tests put a failing one in its place.
    PFN_vkAcquireNextImageKHR acquire_image = vkAcquireNextImageKHR;
    bool history_reset = false;
    bool prev_upscaled = false;
    bool scene_upscaled = false;
    std::array<float, 2> jitter{};
    std::uint64_t frame_counter = 0;
    float frame_ms = 16.0f;
    std::chrono::steady_clock::time_point last_end = std::chrono::steady_clock::now();
    glm::mat4 frame_proj{1.0f};
    std::unordered_map<std::uint64_t, glm::mat4> prev_models, models;
    glm::mat4 prev_view_proj{1.0f}, view_proj{1.0f};
    bool camera_captured = false;
};

}  // namespace kvr::vk
