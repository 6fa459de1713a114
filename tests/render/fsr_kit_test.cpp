// The upscaler's parts that need no GPU: render sizes, jitter, and the
// shader tables handed to the kit.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "render/fsr.h"
#include "render/fsr_blobs.h"
#include "render/fsr_kit.h"

namespace kvr {
namespace {

// Checks the kit functions that run without a device, by comparing their results with fixed
// tables. Render extents and jitter are compared with values worked out by hand. Shader lookups
// are compared by pointer with the entries in the blob tables, so a copy of an entry would not
// pass. Refusals count as results too: each has an exact error code, and a refused lookup must
// leave its output record untouched. The tests share no state and can run in any order.
struct ExtentCase {
    VkExtent2D display;
    FsrQuality mode;
    VkExtent2D render;
};

// Sides are divided separately and rounded down: Balanced uses 1.7, so 1920 / 1.7 = 1129.4 gives
// 1129 and 1080 / 1.7 = 635.3 gives 635. A result of 0 is raised to 1, as for 1 / 3 or a display
// side that is 0 already.
TEST(FsrRenderExtent, EachModeDividesEachSideByItsRatio) {
    const ExtentCase cases[] = {
        {{1920, 1080}, FsrQuality::NativeAA, {1920, 1080}},
        {{1920, 1080}, FsrQuality::Quality, {1280, 720}},
        {{1920, 1080}, FsrQuality::Balanced, {1129, 635}},
        {{1920, 1080}, FsrQuality::Performance, {960, 540}},
        {{1920, 1080}, FsrQuality::UltraPerformance, {640, 360}},
        {{320, 240}, FsrQuality::Balanced, {188, 141}},
        // No side ever becomes 0.
        {{1, 1}, FsrQuality::UltraPerformance, {1, 1}},
        {{2, 0}, FsrQuality::NativeAA, {2, 1}},
    };
    for (const ExtentCase& c : cases) {
        const VkExtent2D render = Fsr3Upscaler::render_extent(c.display, c.mode);
        EXPECT_EQ(render.width, c.render.width) << c.display.width << "x" << c.display.height << " mode "
                                                << static_cast<int>(c.mode);
        EXPECT_EQ(render.height, c.render.height) << c.display.width << "x" << c.display.height << " mode "
                                                  << static_cast<int>(c.mode);
    }
}

TEST(FsrRenderExtent, UnknownModeIsAKitError) {
    try {
        // The cast makes a mode just outside the five in the table above. The code in the message
        // is 0x8000000a printed as a signed 32-bit number: -2147483648 + 10.
        Fsr3Upscaler::render_extent({640, 480}, static_cast<FsrQuality>(5));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FSR 3.1.4 render resolution failed: FfxErrorCode -2147483638");
    }
}

// The count is 8 times the squared ratio of display width to render width: 1920 / 960 = 2 gives 8
// * 4 = 32, and a ratio of 3 gives 72. A render width of 0 gives 0 phases instead of dividing by
// it.
TEST(FsrJitter, PhaseCountGrowsWithTheSquareOfTheRatio) {
    EXPECT_EQ(ffxFsr3UpscalerGetJitterPhaseCount(1920, 1920), 8);
    EXPECT_EQ(ffxFsr3UpscalerGetJitterPhaseCount(960, 1920), 32);
    EXPECT_EQ(ffxFsr3UpscalerGetJitterPhaseCount(640, 1920), 72);
    EXPECT_EQ(ffxFsr3UpscalerGetJitterPhaseCount(0, 1920), 0);
}

// Index i uses Halton point i + 1. Index 7 is point 8: binary 1000 mirrors to 1/16, and 22 in base
// 3 mirrors to 2/3 + 2/9 = 8/9.
TEST(FsrJitter, OffsetsFollowTheHaltonSequenceAroundThePixelCentre) {
    struct Case {
        int index;
        float x, y;
    };
    // Halton points 1, 2, 3 and 8 in bases 2 and 3, minus one half.
    const Case cases[] = {{0, 0.0f, 1.0f / 3 - 0.5f},
                          {1, -0.25f, 2.0f / 3 - 0.5f},
                          {2, 0.25f, 1.0f / 9 - 0.5f},
                          {7, 1.0f / 16 - 0.5f, 8.0f / 9 - 0.5f},
                          {8, 0.0f, 1.0f / 3 - 0.5f}};  // index 8 of 8 phases wraps to 0
    for (const Case& c : cases) {
        // 9 lies outside the offset range, so a call that returns success without writing is
        // caught.
        float x = 9, y = 9;
        ASSERT_EQ(ffxFsr3UpscalerGetJitterOffset(&x, &y, c.index, 8), kFfxOk);
        EXPECT_FLOAT_EQ(x, c.x) << c.index;
        EXPECT_FLOAT_EQ(y, c.y) << c.index;
    }
    float x = 0, y = 0;
    // An index cannot wrap into zero phases, so the count is refused with an error code.
    EXPECT_EQ(ffxFsr3UpscalerGetJitterOffset(&x, &y, 0, 0), kFfxErrorInvalidArgument);
}

// The upscaler's table entry a lookup must return, or -1 for "none".
struct BlobCase {
    std::uint32_t effect, pass, options;
    // nullptr marks a combination that the lookup must refuse.
    const kvr::ffx_blobs::Entry* expected;
};

// Each row of the table spans four entries, so pass 6 starts at blobs[24]. Within it, option bit
// 0x02 adds 1 and bit 0x20 adds 2: 0x26 selects 24 + 3 = 27.
TEST(FsrShaderTables, LookupPicksTheEntryOrRefusesLeavingTheRecordAlone) {
    using kvr::ffx_blobs::blobs;
    using kvr::ffx_blobs::fi_blobs;
    const BlobCase cases[] = {
        {17, 0, 0x04, &blobs[0]},
        {17, 6, 0x04, &blobs[24]},
        {17, 6, 0x06, &blobs[25]},    // high dynamic range
        {17, 7, 0x24, &blobs[26]},    // the sharpening variant of row 6
        {17, 7, 0x26, &blobs[27]},
        {17, 6, 0x304, &blobs[24]},   // bits above the low byte are not looked at
        {17, 11, 0x04, nullptr},      // no shader for pass 11
        {17, 12, 0x04, nullptr},
        {17, 0, 0x00, nullptr},       // motion vectors at display size
        {17, 6, 0x05, nullptr},       // wave-64
        {17, 6, 0x0c, nullptr},
        {17, 6, 0x14, nullptr},
        {17, 6, 0x44, nullptr},       // 16-bit floats
        {17, 6, 0x84, nullptr},
        {17, 1, 0x04, nullptr},       // a row the stand-in has no shader for
        {18, 0, 1, &fi_blobs[0]},
        {18, 1, 1, &fi_blobs[1]},
        {18, 3, 0, nullptr},
        {18, 11, 1, nullptr},
        {19, 0, 0, nullptr},          // the stand-in estimates no optical flow
        {19, 7, 0, nullptr},
        {20, 0, 0, nullptr},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " pass " << c.pass << " options " << c.options);
        FfxShaderBlob blob;
        // The fill pattern shows any write to the record, including one that stores zeros.
        std::memset(&blob, 0xab, sizeof blob);
        const FfxErrorCode code = ffxGetPermutationBlobByIndex(c.effect, c.pass, 5, c.options, &blob);
        if (c.expected == nullptr) {
            EXPECT_EQ(code, static_cast<FfxErrorCode>(0x8000000a));
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&blob);
            for (std::size_t i = 0; i < sizeof blob; ++i) ASSERT_EQ(bytes[i], 0xab) << "byte " << i;
            continue;
        }
        ASSERT_EQ(code, kFfxOk);
        EXPECT_EQ(blob.data, reinterpret_cast<const std::uint8_t*>(c.expected->module));
        EXPECT_EQ(blob.size, c.expected->size);
        // SPIR-V is a stream of 32-bit words, and Vulkan requires the code size to be a multiple
        // of 4.
        EXPECT_EQ(blob.size % 4, 0u);
        for (std::size_t kind = 0; kind < kvr::ffx_blobs::kKinds; ++kind) {
            EXPECT_EQ(blob.counts[kind], c.expected->kinds[kind].count);
            EXPECT_EQ(blob.tables[kind].names, c.expected->kinds[kind].names);
            EXPECT_EQ(blob.tables[kind].bindings, c.expected->kinds[kind].bindings);
            EXPECT_EQ(blob.tables[kind].counts, c.expected->kinds[kind].counts);
            EXPECT_EQ(blob.tables[kind].sets, c.expected->kinds[kind].sets);
        }
        // The record has a slot after the compared kinds, which must be cleared because the fill
        // pattern would otherwise read as a huge count.
        EXPECT_EQ(blob.counts[6], 0u);
        EXPECT_EQ(blob.tables[6].names, nullptr);
    }
}

TEST(FsrShaderTables, EveryModuleIsSpirvAndTheFourUpscaleVariantsDiffer) {
    using kvr::ffx_blobs::blobs;
    for (const auto* table : {&blobs[0], &blobs[24], &blobs[25], &blobs[26], &blobs[27]}) {
        ASSERT_NE(table->module, nullptr);
        EXPECT_EQ(table->module[0], 0x07230203u);  // the SPIR-V magic number
    }
    EXPECT_EQ(blobs[0].module, blobs[3].module);  // one module for all variants of row 0
    // Compares all six pairs of the four variants, so two options that share a module by mistake
    // are noticed.
    for (int a = 24; a < 28; ++a)
        for (int b = a + 1; b < 28; ++b) EXPECT_NE(blobs[a].module, blobs[b].module) << a << " " << b;
}

TEST(FsrKitGlue, NoWave64AndNoKitSwapchain) {
    // Starts true so that the call must really write false.
    bool wave64 = true;
    EXPECT_EQ(ffxIsWave64(17, 0x24, &wave64), kFfxOk);
    EXPECT_FALSE(wave64);
    EXPECT_EQ(ffxSetFrameGenerationConfigToSwapchainVK(nullptr), static_cast<FfxErrorCode>(0x8000000d));
}

TEST(FsrKitName, SaysItIsTheStandIn) {
    EXPECT_STREQ(kFsrKitName, "upscaler: built-in bilinear stand-in");
}

}  // namespace
}  // namespace kvr
