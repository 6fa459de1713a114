// The Vulkan back end's graphics pipelines, made with dynamic rendering from
// the embedded SPIR-V modules.
#include <cstddef>

#include "render/vk_renderer.h"
#include "render/vk_shaders.h"
#include "render/vk_shaders_rt.h"

namespace kvr::vk {

namespace {

// Builds the graphics pipelines by walking a table of PipelineSpec rows, where a row's position is
// the pipeline number that draw commands carry. make_module wraps each embedded SPIR-V array in a
// shader module, and create_pipelines picks a vertex and fragment module for each row, fills in
// the fixed state from the row's flags and stores the result in pipelines. The modules live only
// as long as that call. The rows for upscaled views are built only when the upscaler is available.
template <std::size_t N>
VkShaderModule make_module(VkDevice device, const std::uint32_t (&words)[N]) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The array is taken by reference, so sizeof yields its full size in bytes, as codeSize
    // requires: 100 words give 400.
    info.codeSize = sizeof words;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device, &info, nullptr, &module), "shader module");
    return module;
}

// The switches in which the pipelines differ. The table fills them by position, so the order of
// the fields matters, and rows that stop early leave the rest false.
struct PipelineSpec {
    bool quad = false;
    bool depth_test = false;
    // Has an effect only together with depth_test, because Vulkan writes no depth while the test
    // is disabled.
    bool depth_write = false;
    bool blend = false;
    bool view = false;          // an upscaled view's: one sample, colour and motion
    bool write_motion = false;  // the motion attachment is written
};

}  // namespace

// Reads rt_supported, upscaler_available, samples and pipeline_layout, so these must be settled
// before the call.
void VkRenderer::create_pipelines() {
    // Owns the shader modules and destroys them on return or when an exception unwinds. Vulkan
    // allows this as soon as the pipelines are created. Entries never filled stay null and are
    // skipped.
    struct Modules {
        VkDevice device;
        std::array<VkShaderModule, 5> m{};
        ~Modules() {
            for (VkShaderModule s : m)
                if (s) vkDestroyShaderModule(device, s, nullptr);
        }
    } modules{logical_device};
    modules.m[0] = make_module(logical_device, vk_shaders::kMeshVert);
    // With ray queries the mesh shading casts shadow and sea rays.
    modules.m[1] = rt_supported ? make_module(logical_device, vk_shaders::kMeshRtFrag)
                                : make_module(logical_device, vk_shaders::kMeshFrag);
    modules.m[2] = make_module(logical_device, vk_shaders::kQuadVert);
    modules.m[3] = make_module(logical_device, vk_shaders::kQuadFrag);
    if (upscaler_available) {
        modules.m[4] = rt_supported ? make_module(logical_device, vk_shaders::kMeshRtMFrag)
                                    : make_module(logical_device, vk_shaders::kMeshMFrag);
    }

    // The last three rows repeat opaque, blended and sky in the order of the first three, because
    // record_upscaled reaches them by adding a fixed offset. A row reads as quad, depth test,
    // depth write, blend, view, motion: the blended view row tests depth, writes none, blends and
    // leaves motion untouched.
    const std::array<PipelineSpec, kPipelineCount> specs = {{
        {false, true, true, false},    // opaque mesh ranges
        {false, true, false, true},    // blended mesh ranges
        {false, false, false, false},  // sky faces
        {true, false, false, true},    // quads
        {false, true, true, false, true, true},     // opaque ranges of an upscaled view
        {false, true, false, true, true, false},    // blended ranges of an upscaled view
        {false, false, false, false, true, true},   // sky faces of an upscaled view
    }};

    VkVertexInputBindingDescription binding{};
    binding.stride = kVertexFloats * sizeof(float);
    binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    // The attributes take 3 + 3 + 2 floats, at bytes 0, 12 and 24 and ending at 32. These offsets
    // and kVertexFloats have to change together.
    std::array<VkVertexInputAttributeDescription, 3> attributes{};
    attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
    attributes[1] = {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12};
    attributes[2] = {2, 0, VK_FORMAT_R32G32_SFLOAT, 24};

    for (int i = 0; i < kPipelineCount; ++i) {
        const PipelineSpec& spec = specs[static_cast<std::size_t>(i)];
        // The view fragment module was not created in this case, so these entries of pipelines are
        // left as they were.
        if (spec.view && !upscaler_available) continue;
        std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
        for (std::size_t s = 0; s < 2; ++s) {
            stages[s].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[s].stage = s == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            // Meshes use modules 0 and 1, quads 2 and 3. An upscaled view keeps vertex module 0
            // and takes fragment module 4, which also has to supply the motion output.
            stages[s].module = spec.view && s == 1 ? modules.m[4] : modules.m[(spec.quad ? 2 : 0) + s];
            stages[s].pName = "main";
        }
        VkPipelineVertexInputStateCreateInfo input{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        // Quads read no vertex buffer, so their vertex shader must produce the corners without
        // one.
        if (!spec.quad) {
            input.vertexBindingDescriptionCount = 1;
            input.pVertexBindingDescriptions = &binding;
            input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
            input.pVertexAttributeDescriptions = attributes.data();
        }
        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = spec.quad ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        // Only the counts are fixed here; the rectangles are dynamic state.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // With no culling, the winding flip caused by the negative viewport height in
        // record_upscaled cannot make triangles vanish.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        // Must equal the sample count of the images drawn into; ensure_fsr makes the view's images
        // with one sample.
        multisample.rasterizationSamples = spec.view ? VK_SAMPLE_COUNT_1_BIT : samples;
        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = spec.depth_test ? VK_TRUE : VK_FALSE;
        depth.depthWriteEnable = spec.depth_write ? VK_TRUE : VK_FALSE;
        depth.depthCompareOp = VK_COMPARE_OP_LESS;
        VkPipelineColorBlendAttachmentState attachment{};
        attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                    VK_COLOR_COMPONENT_A_BIT;
        // Ordinary alpha blending: a source of 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
        // Alpha uses a source factor of one, so an opaque target stays at 0.25 + 0.75 = 1.
        if (spec.blend) {
            attachment.blendEnable = VK_TRUE;
            attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            attachment.colorBlendOp = VK_BLEND_OP_ADD;
            attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        }
        // The motion is never blended; the blended ranges leave it alone.
        std::array<VkPipelineColorBlendAttachmentState, 2> attachments{attachment, {}};
        // A zero mask keeps the motion already drawn behind a blended surface, whatever the shader
        // outputs.
        attachments[1].colorWriteMask =
            spec.write_motion ? VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT : VkColorComponentFlags{0};
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        // Has to agree with the colour attachment count in the rendering info below. With a count
        // of 1 the motion entry is never read.
        blend.attachmentCount = spec.view ? 2 : 1;
        blend.pAttachments = attachments.data();
        // Viewport and scissor must be set while recording, before the first draw. In return, a
        // change of render or display size needs no new pipelines.
        const std::array<VkDynamicState, 2> dynamic_states = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamic_states.size());
        dynamic.pDynamicStates = dynamic_states.data();
        const std::array<VkFormat, 2> color_formats = {kColorFormat, kMotionFormat};
        VkPipelineRenderingCreateInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
        rendering.colorAttachmentCount = spec.view ? 2 : 1;
        rendering.pColorAttachmentFormats = color_formats.data();
        // Given even for rows that ignore depth, since they are drawn in the same rendering as the
        // depth-tested ones.
        rendering.depthAttachmentFormat = kDepthFormat;

        VkGraphicsPipelineCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        // Takes the place of a render pass: the attachment formats come from this chained
        // structure.
        info.pNext = &rendering;
        info.stageCount = static_cast<std::uint32_t>(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        // One layout for all pipelines keeps the descriptor set and push constants valid when a
        // recording switches between them.
        info.layout = pipeline_layout;
        check(vkCreateGraphicsPipelines(logical_device, VK_NULL_HANDLE, 1, &info, nullptr,
                                        &pipelines[static_cast<std::size_t>(i)]),
              "pipeline");
    }
}

}  // namespace kvr::vk
