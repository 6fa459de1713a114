// The Vulkan back end's ray-tracing structures: one bottom-level structure
// per uploaded mesh, and per frame slot a top-level structure rebuilt every
// window frame from the frame's shadow casters. The mesh fragment shader
// casts its shadow and sea rays against the latter.
#include <algorithm>
#include <cstring>

#include "render/draw_rules.h"
#include "render/vk_renderer.h"

namespace kvr::vk {

namespace {

// Build scratch must start on this boundary.
constexpr VkDeviceSize kScratchAlign = 256;

VkDeviceAddress aligned_scratch(const Buffer& scratch) {
    return (scratch.address + kScratchAlign - 1) & ~(kScratchAlign - 1);
}

// Creates a structure of `type` over the whole of `storage`.
VkAccelerationStructureKHR make_structure(VkDevice device, PFN_vkCreateAccelerationStructureKHR create,
                                          const Buffer& storage, VkDeviceSize size,
                                          VkAccelerationStructureTypeKHR type, const char* what) {
    VkAccelerationStructureCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    info.buffer = storage.buffer;
    info.size = size;
    info.type = type;
    VkAccelerationStructureKHR out = VK_NULL_HANDLE;
    check(create(device, &info, nullptr, &out), what);
    return out;
}

VkAccelerationStructureGeometryKHR instances_geometry(VkDeviceAddress records) {
    VkAccelerationStructureGeometryKHR g{};
    g.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    g.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    g.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    g.geometry.instances.arrayOfPointers = VK_FALSE;
    g.geometry.instances.data.deviceAddress = records;
    return g;
}

// The build of a frame's top-level structure over `geometry`, the same
// when it is sized and when it is built.
VkAccelerationStructureBuildGeometryInfoKHR tlas_build(const VkAccelerationStructureGeometryKHR& geometry) {
    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = 1;
    build.pGeometries = &geometry;
    return build;
}

}  // namespace

VkAccelerationStructureInstanceKHR instance_record(const RtInstance& instance) {
    VkAccelerationStructureInstanceKHR rec{};
    // Three rows of the model matrix; glm stores it column by column.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) rec.transform.matrix[r][c] = instance.model[c][r];
    }
    rec.instanceCustomIndex = 0;
    rec.mask = 0xFF;
    rec.instanceShaderBindingTableRecordOffset = 0;
    rec.flags = VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR | VK_GEOMETRY_INSTANCE_FORCE_OPAQUE_BIT_KHR;
    rec.accelerationStructureReference = instance.blas_address;
    return rec;
}

bool same_instances(const std::vector<RtInstance>& a, const std::vector<RtInstance>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RtInstance& x, const RtInstance& y) {
               return x.blas_address == y.blas_address && x.model == y.model;
           });
}

std::size_t instance_room(std::size_t n) { return std::max<std::size_t>(2 * std::max<std::size_t>(n, 1), 256); }

std::vector<BlasRange> blas_ranges(const GpuMesh& mesh, std::int64_t vertex_count) {
    std::vector<BlasRange> out;
    for (const GpuMesh::Draw& d : mesh.draws) {
        // Blended and see-through ranges let light through; fewer than three
        // vertices hold no triangle.
        if (d.alpha < kOpaqueAlpha || (d.texture && d.texture->translucent) || d.count <= 2 || d.first < 0) continue;
        // A range past the uploaded vertices is not read.
        if (std::int64_t{d.first} + d.count > vertex_count) continue;
        out.push_back({static_cast<std::uint32_t>(d.first), static_cast<std::uint32_t>(d.count),
                       static_cast<std::uint32_t>(d.count / 3)});
    }
    return out;
}

void VkRenderer::build_blas(MeshRes& res, const GpuMesh& mesh, const std::function<void(VkCommandBuffer)>& upload) {
    // One opaque triangle geometry per draw range that can block light. The
    // ranges count within the first animation frame, so an animated mesh
    // casts the shadow of that frame.
    std::vector<VkAccelerationStructureGeometryKHR> geometries;
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    std::vector<std::uint32_t> counts;
    constexpr VkDeviceSize kStride = kVertexFloats * sizeof(float);
    for (const BlasRange& d : blas_ranges(mesh, res.vertex_count)) {
        VkAccelerationStructureGeometryKHR g{};
        g.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        g.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
        auto& t = g.geometry.triangles;
        t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        t.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
        t.vertexData.deviceAddress = res.vertices.address + VkDeviceSize{d.first} * kStride;
        t.vertexStride = kStride;
        t.maxVertex = d.count - 1;
        t.indexType = VK_INDEX_TYPE_NONE_KHR;
        geometries.push_back(g);
        VkAccelerationStructureBuildRangeInfoKHR range{};
        range.primitiveCount = d.triangles;
        ranges.push_back(range);
        counts.push_back(range.primitiveCount);
    }
    if (geometries.empty()) {
        // Nothing here blocks light: no structure, never an instance.
        immediate(upload);
        return;
    }

    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = static_cast<std::uint32_t>(geometries.size());
    build.pGeometries = geometries.data();
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    as_build_sizes(logical_device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build, counts.data(), &sizes);

    res.blas_buffer = make_buffer(sizes.accelerationStructureSize,
                                  VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR, false);
    res.blas = make_structure(logical_device, create_as, res.blas_buffer, sizes.accelerationStructureSize,
                              VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, "BLAS");
    Buffer scratch;
    try {
        scratch = make_buffer(sizes.buildScratchSize + kScratchAlign, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
        build.dstAccelerationStructure = res.blas;
        build.scratchData.deviceAddress = aligned_scratch(scratch);
        const VkAccelerationStructureBuildRangeInfoKHR* range_list = ranges.data();
        immediate([&](VkCommandBuffer cmd) {
            upload(cmd);
            cmd_build_as(cmd, 1, &build, &range_list);
            // Later frames read the structure in their top-level builds.
            global_barrier(cmd, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                           VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
                           VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                           VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR);
        });
    } catch (...) {
        free_buffer(scratch);
        throw;  // the caller frees the structure and its storage
    }
    free_buffer(scratch);
    VkAccelerationStructureDeviceAddressInfoKHR ai{};
    ai.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR;
    ai.accelerationStructure = res.blas;
    res.blas_address = as_address(logical_device, &ai);
}

void VkRenderer::free_tlas(FrameSlot& slot) {
    destroy_structure(slot.tlas);
    free_buffer(slot.tlas_buffer);
    free_buffer(slot.instance_buffer);
    free_buffer(slot.scratch_buffer);
    slot.instance_capacity = 0;
    slot.built.clear();
    slot.tlas_current = false;
}

void VkRenderer::prepare_tlas(FrameSlot& slot) {
    const std::size_t n = std::max<std::size_t>(1, instances.size());
    if (slot.tlas && slot.instance_capacity >= n) return;
    // The slot's previous frame has completed (begin_window waited for its
    // fence), so its structure and buffers are free to go.
    free_tlas(slot);
    const std::size_t capacity = instance_room(n);
    try {
        slot.instance_buffer =
            make_buffer(capacity * sizeof(VkAccelerationStructureInstanceKHR),
                        VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR, true);
        const VkAccelerationStructureGeometryKHR geometry = instances_geometry(slot.instance_buffer.address);
        const VkAccelerationStructureBuildGeometryInfoKHR build = tlas_build(geometry);
        const auto max_count = static_cast<std::uint32_t>(capacity);
        VkAccelerationStructureBuildSizesInfoKHR sizes{};
        sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
        as_build_sizes(logical_device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build, &max_count, &sizes);
        slot.tlas_buffer = make_buffer(sizes.accelerationStructureSize,
                                       VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR, false);
        slot.scratch_buffer =
            make_buffer(sizes.buildScratchSize + kScratchAlign, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
        slot.tlas = make_structure(logical_device, create_as, slot.tlas_buffer, sizes.accelerationStructureSize,
                                   VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, "TLAS");
    } catch (...) {
        free_tlas(slot);
        throw;
    }
    slot.instance_capacity = capacity;
    slot.tlas_current = false;

    VkWriteDescriptorSetAccelerationStructureKHR as_info{};
    as_info.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    as_info.accelerationStructureCount = 1;
    as_info.pAccelerationStructures = &slot.tlas;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.pNext = &as_info;
    write.dstSet = slot.set;
    write.dstBinding = 2;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    vkUpdateDescriptorSets(logical_device, 1, &write, 0, nullptr);
}

void VkRenderer::record_tlas(VkCommandBuffer cmd, FrameSlot& slot) {
    // The slot's structure still holds this frame's casters when neither
    // they nor the bottom-level structures changed since it was built (a
    // still scene, or ray tracing switched off): it is used as it is. The
    // barrier stays, for the build recorded in an earlier submission.
    const bool current = slot.tlas_current && slot.built_generation == blas_generation &&
                         same_instances(slot.built, instances);
    if (!current) build_tlas(cmd, slot);
    global_barrier(cmd, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                   VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
                   VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR);
}

void VkRenderer::build_tlas(VkCommandBuffer cmd, FrameSlot& slot) {
    auto* records = static_cast<VkAccelerationStructureInstanceKHR*>(slot.instance_buffer.mapped);
    for (std::size_t i = 0; i < instances.size(); ++i) records[i] = instance_record(instances[i]);

    const VkAccelerationStructureGeometryKHR geometry = instances_geometry(slot.instance_buffer.address);
    VkAccelerationStructureBuildGeometryInfoKHR build = tlas_build(geometry);
    build.dstAccelerationStructure = slot.tlas;
    build.scratchData.deviceAddress = aligned_scratch(slot.scratch_buffer);
    // No casters builds an empty structure: every ray then misses.
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = static_cast<std::uint32_t>(instances.size());
    const VkAccelerationStructureBuildRangeInfoKHR* range_list = &range;
    cmd_build_as(cmd, 1, &build, &range_list);
    slot.built = instances;
    slot.built_generation = blas_generation;
    slot.tlas_current = true;
    ++tlas_builds;
}

}  // namespace kvr::vk
