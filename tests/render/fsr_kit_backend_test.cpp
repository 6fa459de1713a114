// The built-in kit's Vulkan backend on lavapipe: its scratch memory, its
// tables of backend contexts and resources and their limits, and that a
// destroyed backend context leaves nothing alive (checked by the
// validation layer when the device goes).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/fsr.h"
#include "render/fsr_kit.h"
#include "tests/render/vk_test_device.h"

namespace kvr {
namespace {

// The wrapper's lookup: the KHR name of a core operation is asked for by
// its core name, since the device enables no extension.
PFN_vkVoidFunction core_lookup(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkGetBufferMemoryRequirements2KHR") == 0) name = "vkGetBufferMemoryRequirements2";
    return vkGetDeviceProcAddr(device, name);
}

class FsrKitBackend : public testing::Test {
protected:
    void SetUp() override {
        gpu = std::make_unique<test::VkTestDevice>([](VkPhysicalDevice device, VkPhysicalDeviceFeatures& features) {
            Fsr3Upscaler::enable_features(device, features);
        });
        ASSERT_EQ(gpu->error(), "");
        context = {gpu->device(), gpu->physical(), core_lookup};
    }

    void TearDown() override {
        std::string all;
        for (const std::string& m : gpu->finish()) all += m + "\n";
        EXPECT_EQ(all, "");
    }

    FfxErrorCode make_interface(std::size_t max_contexts, std::size_t scratch_size = 0) {
        scratch.assign(scratch_size != 0 ? scratch_size : ffxGetScratchMemorySizeVK(gpu->physical(), max_contexts), 0);
        interface = FfxInterface{};
        return ffxGetInterfaceVK(&interface, ffxGetDeviceVK(&context), scratch.data(), scratch.size(), max_contexts);
    }

    static FfxCreateResourceDescription image(const wchar_t* name) {
        FfxCreateResourceDescription d{};
        d.description = {kFfxSurfaceFormatRg16Float, 8, 4, 1, 1, kFfxUsageUnorderedAccess};
        d.initial_state = kFfxStateUnorderedAccess;
        d.name = name;
        return d;
    }

    std::unique_ptr<test::VkTestDevice> gpu;
    VkDeviceContext context{};
    std::vector<std::uint8_t> scratch;
    FfxInterface interface{};
};

TEST_F(FsrKitBackend, ScratchMemoryMustHoldTheContextTable) {
    const std::size_t one = ffxGetScratchMemorySizeVK(gpu->physical(), 1);
    EXPECT_GT(ffxGetScratchMemorySizeVK(gpu->physical(), 3), one);
    EXPECT_EQ(make_interface(1, one - 1), kFfxErrorInsufficientMemory);
    EXPECT_EQ(make_interface(1), kFfxOk);
    EXPECT_EQ(interface.scratch, scratch.data());
    EXPECT_EQ(interface.scratch_size, one);
}

TEST_F(FsrKitBackend, DeviceOperationsAreLookedUpThroughTheGivenLookup) {
    // Without the wrapper's renaming the KHR operation is missing on a device
    // that enables no extension, and the backend cannot start.
    context.vk_device_proc_addr = vkGetDeviceProcAddr;
    EXPECT_EQ(make_interface(1), kFfxErrorBackendApi);
    context.vk_device_proc_addr = core_lookup;
    EXPECT_EQ(make_interface(1), kFfxOk);
}

TEST_F(FsrKitBackend, BackendContextsAreLimitedToTheNumberAskedFor) {
    for (std::size_t limit : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(limit);
        ASSERT_EQ(make_interface(limit), kFfxOk);
        std::vector<std::uint32_t> ids(limit);
        for (std::uint32_t& id : ids) ASSERT_EQ(interface.create_backend_context(&interface, 127, nullptr, &id), kFfxOk);
        std::uint32_t extra = 99;
        EXPECT_EQ(interface.create_backend_context(&interface, 127, nullptr, &extra), kFfxErrorOutOfResources);
        // A freed entry is used again.
        EXPECT_EQ(interface.destroy_backend_context(&interface, ids[0]), kFfxOk);
        EXPECT_EQ(interface.destroy_backend_context(&interface, ids[0]), kFfxErrorInvalidArgument);
        EXPECT_EQ(interface.create_backend_context(&interface, 127, nullptr, &extra), kFfxOk);
        EXPECT_EQ(extra, ids[0]);
        for (std::uint32_t id : ids) EXPECT_EQ(interface.destroy_backend_context(&interface, id), kFfxOk);
    }
}

TEST_F(FsrKitBackend, ResourceTableHasAFixedSizeAndHandlesBelongToTheirContext) {
    ASSERT_EQ(make_interface(3), kFfxOk);
    std::uint32_t first = 0, second = 0;
    ASSERT_EQ(interface.create_backend_context(&interface, 19, nullptr, &first), kFfxOk);
    ASSERT_EQ(interface.create_backend_context(&interface, 127, nullptr, &second), kFfxOk);
    const FfxCreateResourceDescription d = image(L"Vectors");
    std::vector<FfxResourceInternal> made;
    for (;;) {
        FfxResourceInternal r{kFfxNoResource};
        const FfxErrorCode code = interface.create_resource(&interface, &d, first, &r);
        if (code != kFfxOk) {
            EXPECT_EQ(code, kFfxErrorOutOfResources);
            EXPECT_EQ(r.index, kFfxNoResource);  // left alone on failure
            break;
        }
        made.push_back(r);
        ASSERT_LT(made.size(), 100u);
    }
    EXPECT_EQ(made.size(), 8u);
    const FfxResource seen = interface.get_resource(&interface, made[2]);
    EXPECT_NE(seen.resource, nullptr);
    EXPECT_EQ(seen.description.width, 8u);
    EXPECT_EQ(seen.description.height, 4u);
    EXPECT_EQ(seen.state, kFfxStateUnorderedAccess);
    EXPECT_EQ(std::wstring(seen.name), L"Vectors");
    // Another context cannot destroy it; no resource at all is ignored.
    EXPECT_EQ(interface.destroy_resource(&interface, made[2], second), kFfxErrorInvalidArgument);
    EXPECT_EQ(interface.destroy_resource(&interface, FfxResourceInternal{kFfxNoResource}, second), kFfxOk);
    EXPECT_EQ(interface.destroy_resource(&interface, made[2], first), kFfxOk);
    EXPECT_EQ(interface.get_resource(&interface, made[2]).resource, nullptr);
    // Unknown formats and empty sizes are refused.
    FfxCreateResourceDescription bad = d;
    bad.description.format = kFfxSurfaceFormatUnknown;
    FfxResourceInternal r{kFfxNoResource};
    EXPECT_EQ(interface.create_resource(&interface, &bad, second, &r), kFfxErrorInvalidArgument);
    bad = d;
    bad.description.width = 0;
    EXPECT_EQ(interface.create_resource(&interface, &bad, second, &r), kFfxErrorInvalidArgument);
    // Destroying the contexts frees the resources left in them.
    EXPECT_EQ(interface.destroy_backend_context(&interface, first), kFfxOk);
    EXPECT_EQ(interface.destroy_backend_context(&interface, second), kFfxOk);
}

TEST_F(FsrKitBackend, DeviceCapabilitiesAsReportedWouldAskForShadersTheTablesLack) {
    // The wrapper overrides the capabilities so that the kit asks only for
    // 32-wide shaders without 16-bit floats; with the device's own answer
    // lavapipe (16-bit floats supported) makes the kit ask for others.
    ASSERT_EQ(make_interface(1), kFfxOk);
    FfxDeviceCapabilities caps{};
    ASSERT_EQ(interface.get_device_capabilities(&interface, &caps), kFfxOk);
    if (!caps.fp16_supported && caps.wave_lane_count_min != 64) GTEST_SKIP() << "device asks for no other shaders";
    FfxFsr3UpscalerContextDescription description{};
    description.max_render_size = {16, 12};
    description.max_upscale_size = {32, 24};
    description.backend_interface = interface;
    FfxFsr3UpscalerContext upscaler{};
    EXPECT_EQ(ffxFsr3UpscalerContextCreate(&upscaler, &description), kFfxErrorInvalidArgument);
    // Nothing was left behind: the context table entry is free again.
    std::uint32_t id = 9;
    EXPECT_EQ(interface.create_backend_context(&interface, 17, nullptr, &id), kFfxOk);
    EXPECT_EQ(interface.destroy_backend_context(&interface, id), kFfxOk);
}

TEST_F(FsrKitBackend, KitRefusesEmptySizesAndSaysWhy) {
    testing::internal::CaptureStderr();
    try {
        Fsr3Upscaler(gpu->physical(), gpu->device(), {0, 0}, {32, 24}, false, VK_FORMAT_UNDEFINED);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FSR 3.1.4 context creation failed: FfxErrorCode -2147483638");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FSR 3.1.4 error: render and display sizes must not be empty\n");
}

}  // namespace
}  // namespace kvr
