// The upscaler on a real (software) Vulkan device with validation on:
// what it reports about the device, the pictures it writes, frame
// interpolation, and every failure path leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/fsr.h"
#include "tests/render/fsr_fail_guard.h"
#include "tests/render/vk_test_device.h"

namespace kvr {
namespace {

using FailGuard = test::FsrFailGuard;
using test::VkTestImage;

// Runs Fsr3Upscaler on a Vulkan device and compares the images it writes with colours computed on
// the CPU. The fixture uploads inputs, records an upscale into the output image, optionally
// records an interpolation that reads that output, and downloads the result. Images rest in this
// shader-read layout between steps, so each helper expects it on entry and restores it. Upscalers
// are locals of the tests and so are gone before TearDown closes the device, whose validation
// messages then expose leaks and misuse even in tests with few checks of their own.
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

// IEEE half-precision bits of a float (normal numbers and zero).
std::uint16_t half(float value) {
    // Example: -0.25 has float exponent 125, which becomes 125 - 127 + 15 = 13, so the result is
    // 0x8000 | 13 << 10 = 0xb400. The value must be below 65536 in magnitude to have a finite half
    // form.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    // Values below the smallest normal half, 2^-14, become a zero that keeps its sign.
    if ((bits & 0x7fffffffu) == 0 || exponent <= 0) return static_cast<std::uint16_t>(sign);
    // The 23 mantissa bits are cut to the top 10, so the value is truncated towards zero and not
    // rounded.
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3ffu));
}

using Rgba = std::array<std::uint8_t, 4>;

// A picture of w x h RGBA8 texels.
struct Picture {
    std::uint32_t width = 0, height = 0;
    // Rows follow each other without padding, four bytes per texel, which is also the layout that
    // uploads and downloads use here.
    std::vector<std::uint8_t> texels;
    Rgba at(std::uint32_t x, std::uint32_t y) const {
        // There is no range check, so x and y must lie inside the picture. In a picture 16 wide,
        // texel (3, 2) starts at byte 4 * (2 * 16 + 3) = 140.
        const std::uint8_t* t = &texels[4 * (y * width + x)];
        return {t[0], t[1], t[2], t[3]};
    }
};

// Calls colour(x, y) once per texel, row by row from y = 0; its result must convert to Rgba.
template <typename F>
Picture paint(VkExtent2D size, F colour) {
    Picture p{size.width, size.height, std::vector<std::uint8_t>(4u * size.width * size.height)};
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const Rgba c = colour(x, y);
            std::memcpy(&p.texels[4 * (y * size.width + x)], c.data(), 4);
        }
    return p;
}

// The bilinear read of a picture at a point in pixel coordinates (pixel
// centres at +0.5), edges clamped: what the upscale must match.
std::array<float, 4> bilinear(const Picture& p, float x, float y) {
    // Moves from pixel coordinates to texel indices, where a whole number means exactly on a texel
    // centre and the weights become 0.
    const float fx = x - 0.5f, fy = y - 0.5f;
    // floor matters left of the first centre: x = 0.25 gives fx = -0.25, x0 = -1 and tx = 0.75,
    // and both neighbours clamp to column 0. A plain cast would give x0 = 0 with a negative weight
    // and extrapolate past the edge.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const auto texel = [&](int xi, int yi, int channel) {
        // Clamping happens per texel and not on the point, so callers may ask for points outside
        // the picture, as a jittered position near the border does.
        xi = std::clamp(xi, 0, static_cast<int>(p.width) - 1);
        yi = std::clamp(yi, 0, static_cast<int>(p.height) - 1);
        return static_cast<float>(p.texels[4 * (yi * static_cast<int>(p.width) + xi) + channel]) / 255.0f;
    };
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        // Blends along x in the upper and lower rows first, then between the two along y. Results
        // stay in 0..1 and are scaled to bytes by the caller.
        const float top = texel(x0, y0, c) + (texel(x0 + 1, y0, c) - texel(x0, y0, c)) * tx;
        const float bottom = texel(x0, y0 + 1, c) + (texel(x0 + 1, y0 + 1, c) - texel(x0, y0 + 1, c)) * tx;
        out[c] = top + (bottom - top) * ty;
    }
    return out;
}

// The usage is passed by hand, so it must be the same constant that make_frame used to create the
// image.
Fsr3Upscaler::ImageRef ref(const VkTestImage& image, VkImageUsageFlags usage) {
    return {image.image, image.format, image.extent, usage};
}

// Gives each test its own device and owns the images made on it. Tests build a frame with
// make_frame, fill it with set_color and set_motion, then call upscale before interpolate, because
// the interpolation takes the upscaled output as its source.
class FsrOnDevice : public testing::Test {
protected:
    // The back end's images for one upscaler, with the usages it gives them.
    struct Frame {
        // The first four have the render size, the last two the display size.
        VkTestImage color, depth, motion, reactive, output, interpolated;
    };
    static constexpr VkImageUsageFlags kColorUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    static constexpr VkImageUsageFlags kDepthUsage =
        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    static constexpr VkImageUsageFlags kReactiveUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Shared by the upscaled and the interpolated image. The transfer source bit is what allows a
    // picture to be copied back for comparison.
    static constexpr VkImageUsageFlags kOutputUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                                      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                                      VK_IMAGE_USAGE_STORAGE_BIT;

    void SetUp() override {
        // Vulkan features can only be switched on when the device is created, so the upscaler's
        // choice is made through this callback and not afterwards.
        gpu = std::make_unique<test::VkTestDevice>(
            [](VkPhysicalDevice device, VkPhysicalDeviceFeatures& features) {
                Fsr3Upscaler::enable_features(device, features);
            });
        // A fatal failure here keeps the test body from running without a usable device.
        ASSERT_EQ(gpu->error(), "");
    }

    // Destroying the device makes the validation layer report any object
    // the upscaler left alive; no message of any kind is expected.
    void TearDown() override {
        // The images go first, so that any object still reported by finish() belongs to the
        // upscaler and not to the fixture.
        for (VkTestImage* image : made) gpu->destroy(*image);
        std::string all;
        for (const std::string& m : gpu->finish()) all += m + "\n";
        // Joining the messages into one string makes a failure print all of them at once.
        EXPECT_EQ(all, "");
    }

    Frame make_frame(VkExtent2D render, VkExtent2D display) {
        Frame f;
        f.color = gpu->make_image(VK_FORMAT_R8G8B8A8_UNORM, render, kColorUsage, kRead);
        f.depth = gpu->make_image(VK_FORMAT_D32_SFLOAT, render, kDepthUsage, kRead);
        f.motion = gpu->make_image(VK_FORMAT_R16G16_SFLOAT, render, kColorUsage, kRead);
        f.reactive = gpu->make_image(VK_FORMAT_R8_UNORM, render, kReactiveUsage, kRead);
        f.output = gpu->make_image(VK_FORMAT_R8G8B8A8_UNORM, display, kOutputUsage, kRead);
        f.interpolated = gpu->make_image(VK_FORMAT_R8G8B8A8_UNORM, display, kOutputUsage, kRead);
        // Constant depth and zero motion describe a still, flat scene, so a test only has to set
        // what it is about.
        const std::vector<float> depth(std::size_t{render.width} * render.height, 0.5f);
        gpu->upload(f.depth, depth.data(), depth.size() * 4, kRead, kRead);
        set_motion(f, 0.0f, 0.0f);
        // Each frame sits in its own heap block because the list of images to destroy keeps
        // pointers into it; growth of the vector must not move them. Tests may copy the returned
        // frame, since the copy holds the same handles and TearDown destroys only the kept one.
        frames.push_back(std::make_unique<Frame>(f));
        Frame& kept = *frames.back();
        for (VkTestImage* image : {&kept.color, &kept.depth, &kept.motion, &kept.reactive, &kept.output,
                                   &kept.interpolated})
            made.push_back(image);
        return kept;
    }

    void set_color(const Frame& f, const Picture& p) {
        // The picture must have the render size of the frame, because its whole byte count is
        // uploaded.
        gpu->upload(f.color, p.texels.data(), p.texels.size(), kRead, kRead);
    }

    // The same motion (previous minus current position, as a fraction of the
    // render size) everywhere.
    void set_motion(const Frame& f, float x, float y) {
        // Two halves per texel, x before y, matching the R16G16 format: 4 bytes per texel in all.
        std::vector<std::uint16_t> motion;
        for (std::uint32_t i = 0; i < f.motion.extent.width * f.motion.extent.height; ++i) {
            motion.push_back(half(x));
            motion.push_back(half(y));
        }
        gpu->upload(f.motion, motion.data(), motion.size() * 2, kRead, kRead);
    }

    // Fills in everything except jitter, sharpness and reset, which keep the struct's own defaults
    // until upscale sets them. The command buffer must be recording when the result is dispatched.
    Fsr3Upscaler::Dispatch dispatch_of(const Frame& f, VkCommandBuffer cmd) {
        Fsr3Upscaler::Dispatch d;
        d.cmd = cmd;
        d.color = ref(f.color, kColorUsage);
        d.depth = ref(f.depth, kDepthUsage);
        d.motion = ref(f.motion, kColorUsage);
        d.reactive = ref(f.reactive, kReactiveUsage);
        d.output = ref(f.output, kOutputUsage);
        d.frame_time_ms = 16.7f;
        d.near = 0.1f;
        d.far = 3000.0f;
        d.fov_y = 1.0f;
        return d;
    }

    void upscale(Fsr3Upscaler& fsr, const Frame& f, std::array<float, 2> jitter = {}, float sharpness = 0,
                 bool reset = false) {
        // An exception from dispatch leaves through run and reaches the test, which the failure
        // tests depend on.
        gpu->run([&](VkCommandBuffer cmd) {
            Fsr3Upscaler::Dispatch d = dispatch_of(f, cmd);
            d.jitter_offset = jitter;
            d.sharpness = sharpness;
            d.reset = reset;
            fsr.dispatch(d);
        });
    }

    // What the back end does for one interpolated frame: the image to the
    // general layout, interpolate, back to the shader-read layout.
    void interpolate(Fsr3Upscaler& fsr, const Frame& f, bool reset, std::uint64_t frame_id) {
        gpu->run([&](VkCommandBuffer cmd) {
            // Only the target changes layout here. The source stays in the shader-read layout that
            // the upscale left it in.
            test::VkTestDevice::transition(cmd, f.interpolated, kRead, VK_IMAGE_LAYOUT_GENERAL);
            Fsr3Upscaler::Interpolation i;
            i.cmd = cmd;
            i.source = ref(f.output, kOutputUsage);
            i.output = ref(f.interpolated, kOutputUsage);
            i.frame_time_ms = 16.7f;
            i.near = 0.1f;
            i.far = 3000.0f;
            i.fov_y = 1.0f;
            i.reset = reset;
            i.frame_id = frame_id;
            fsr.interpolate(i);
            test::VkTestDevice::transition(cmd, f.interpolated, VK_IMAGE_LAYOUT_GENERAL, kRead);
        });
    }

    // Picture assumes four bytes per texel, so this suits the colour, output and interpolated
    // images but not depth or motion.
    Picture read(const VkTestImage& image) {
        return {image.extent.width, image.extent.height, gpu->download(image, kRead)};
    }

    // VK_FORMAT_UNDEFINED as the frame format makes an upscaler without frame generation. High
    // dynamic range is off; the test that needs it calls the constructor directly.
    std::unique_ptr<Fsr3Upscaler> make_upscaler(VkExtent2D render, VkExtent2D display, VkFormat frame_format) {
        return std::make_unique<Fsr3Upscaler>(gpu->physical(), gpu->device(), render, display, false, frame_format);
    }

    std::unique_ptr<test::VkTestDevice> gpu;
    std::vector<std::unique_ptr<Frame>> frames;
    // Points into the frames above, so those must stay alive until TearDown has destroyed the
    // images.
    std::vector<VkTestImage*> made;
};

// A busy pattern: neighbouring texels differ in every channel.
Rgba busy(std::uint32_t x, std::uint32_t y) {
    // Red and green weigh x and y differently, so swapped axes show up. Texel (7, 3) has red 292 %
    // 256 = 36, green 35 + 69 = 104 and blue 63.
    return {static_cast<std::uint8_t>((x * 37 + y * 11) % 256), static_cast<std::uint8_t>((x * 5 + y * 23) % 256),
            static_cast<std::uint8_t>((x * y * 3) % 256), 255};
}

TEST_F(FsrOnDevice, LavapipeRunsUpscalingAndFrameGeneration) {
    // A non-null start value proves that success clears the reason instead of leaving it alone.
    const char* why = "unset";
    EXPECT_TRUE(Fsr3Upscaler::supported(gpu->physical(), &why));
    EXPECT_EQ(why, nullptr);
    EXPECT_TRUE(Fsr3Upscaler::supported(gpu->physical(), nullptr));
    why = "unset";
    EXPECT_TRUE(Fsr3Upscaler::frame_generation_supported(gpu->physical(), VK_FORMAT_R8G8B8A8_UNORM, &why));
    EXPECT_EQ(why, nullptr);
    // A depth format cannot be a storage image or a colour attachment.
    EXPECT_FALSE(Fsr3Upscaler::frame_generation_supported(gpu->physical(), VK_FORMAT_D32_SFLOAT, &why));
    EXPECT_STREQ(why, "display format lacks storage/sampled/attachment/transfer support");
}

TEST_F(FsrOnDevice, EnableFeaturesTurnsOnOnlyTheStorageImageFeatures) {
    VkPhysicalDeviceFeatures available{};
    vkGetPhysicalDeviceFeatures(gpu->physical(), &available);
    VkPhysicalDeviceFeatures features{};
    // Set beforehand to show that features the caller already chose survive the call.
    features.independentBlend = VK_TRUE;
    Fsr3Upscaler::enable_features(gpu->physical(), features);
    EXPECT_TRUE(features.shaderStorageImageExtendedFormats);
    EXPECT_TRUE(features.shaderStorageImageWriteWithoutFormat);
    // Reading without a format is optional: it follows what the device offers, while the two
    // features above must be on.
    EXPECT_EQ(features.shaderStorageImageReadWithoutFormat, available.shaderStorageImageReadWithoutFormat);
    EXPECT_TRUE(features.independentBlend);
    VkPhysicalDeviceFeatures expected{};
    expected.independentBlend = VK_TRUE;
    expected.shaderStorageImageExtendedFormats = VK_TRUE;
    expected.shaderStorageImageWriteWithoutFormat = VK_TRUE;
    expected.shaderStorageImageReadWithoutFormat = available.shaderStorageImageReadWithoutFormat;
    // The struct consists of VkBool32 members without padding, so a byte comparison covers each
    // feature, including ones this test does not name.
    EXPECT_EQ(std::memcmp(&features, &expected, sizeof features), 0);
}

TEST_F(FsrOnDevice, FrameGenerationExistsExactlyWhenAFrameFormatIsGiven) {
    auto plain = make_upscaler({16, 12}, {32, 24}, VK_FORMAT_UNDEFINED);
    EXPECT_FALSE(plain->generates());
    const Frame f = make_frame({16, 12}, {32, 24});
    try {
        // Misuse by the caller is a logic_error, unlike failures of the kit, which are
        // runtime_errors.
        interpolate(*plain, f, true, 1);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "FSR 3.1.4 frame interpolation was not created");
    }
    plain.reset();
    EXPECT_TRUE(make_upscaler({16, 12}, {32, 24}, VK_FORMAT_R8G8B8A8_UNORM)->generates());
}

TEST_F(FsrOnDevice, JitterRepeatsAfterItsPhaseCount) {
    // Equal sizes give 8 phases, so frame 9 falls on phase 1 and frame 8 on phase 0.
    auto same = make_upscaler({32, 24}, {32, 24}, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(same->jitter(9), same->jitter(1));
    EXPECT_EQ(same->jitter(8), same->jitter(0));
    EXPECT_NE(same->jitter(1), same->jitter(0));
    // The modulo is taken on the whole 64-bit frame number: 2^64 - 1 is 7 modulo 8.
    EXPECT_EQ(same->jitter(UINT64_MAX), same->jitter(7));
    same.reset();
    // Doubling the size gives 8 * 2 * 2 = 32 phases.
    auto half_size = make_upscaler({16, 12}, {32, 24}, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(half_size->jitter(32), half_size->jitter(0));
    for (std::uint64_t frame = 1; frame < 32; ++frame) {
        // A shorter period would bring back frame 0's offset somewhere before frame 32.
        EXPECT_NE(half_size->jitter(frame), half_size->jitter(0)) << frame;
        for (float v : half_size->jitter(frame)) {
            EXPECT_GE(v, -0.5f);
            EXPECT_LT(v, 0.5f);
        }
    }
}

struct UpscaleCase {
    VkExtent2D display;
    FsrQuality mode;
    std::array<float, 2> jitter;
    bool hdr = false;  // the kit's high-dynamic-range shaders; the same for 8-bit colour
};

TEST_F(FsrOnDevice, UpscaledFrameIsTheBilinearUpscaleWithTheJitterUndone) {
    const UpscaleCase cases[] = {
        {{32, 24}, FsrQuality::Performance, {0, 0}},
        {{32, 24}, FsrQuality::Performance, {0.25f, -0.375f}},
        {{30, 20}, FsrQuality::Quality, {-0.5f, 0.125f}},
        {{20, 15}, FsrQuality::NativeAA, {0, 0}},
        {{24, 18}, FsrQuality::UltraPerformance, {0.1f, 0.2f}},
        {{32, 24}, FsrQuality::Performance, {0.25f, -0.375f}, true},
    };
    for (const UpscaleCase& c : cases) {
        // Rounding can give the two sides different ratios: 30x20 in Quality mode renders at
        // 20x13, which is 0.667 across but 0.65 down. The expected picture therefore uses the real
        // sizes and not the mode's nominal ratio.
        const VkExtent2D render = Fsr3Upscaler::render_extent(c.display, c.mode);
        SCOPED_TRACE(testing::Message() << render.width << "x" << render.height << " to " << c.display.width << "x"
                                        << c.display.height << " jitter " << c.jitter[0] << "," << c.jitter[1]
                                        << (c.hdr ? " hdr" : ""));
        auto fsr = std::make_unique<Fsr3Upscaler>(gpu->physical(), gpu->device(), render, c.display, c.hdr,
                                                  VK_FORMAT_UNDEFINED);
        const Frame f = make_frame(render, c.display);
        const Picture input = paint(render, busy);
        set_color(f, input);
        upscale(*fsr, f, c.jitter);
        const Picture output = read(f.output);
        const float sx = static_cast<float>(render.width) / static_cast<float>(c.display.width);
        const float sy = static_cast<float>(render.height) / static_cast<float>(c.display.height);
        // Keeps the largest channel difference of the whole picture, so a bad case gives one
        // failure and not thousands.
        int worst = 0;
        // Example for 16x12 to 32x24 with jitter (0.25, -0.375): display pixel (10, 4) reads the
        // input at (10.5 * 0.5 + 0.25, 4.5 * 0.5 + 0.375) = (5.5, 2.625). That is exactly on
        // column 5 and one eighth of the way from row 2 to row 3.
        for (std::uint32_t y = 0; y < c.display.height; ++y)
            for (std::uint32_t x = 0; x < c.display.width; ++x) {
                // The jitter moved the picture right by x and up by y render pixels.
                const auto want = bilinear(input, (static_cast<float>(x) + 0.5f) * sx + c.jitter[0],
                                           (static_cast<float>(y) + 0.5f) * sy - c.jitter[1]);
                const Rgba got = output.at(x, y);
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(static_cast<int>(got[ch]) -
                                                     static_cast<int>(std::lround(want[ch] * 255.0f))));
            }
        // One step of 255 is allowed for differences in filter precision and rounding between the
        // device and the CPU.
        EXPECT_LE(worst, 1);
        // At equal sizes without jitter each sample lands on a texel centre, so the copy must be
        // exact.
        if (c.mode == FsrQuality::NativeAA && c.jitter == std::array<float, 2>{0, 0}) {
            EXPECT_EQ(output.texels, input.texels);
        }
    }
}

TEST_F(FsrOnDevice, SharpeningStrengthensEdgesAndLeavesFlatAreasAlone) {
    const VkExtent2D render{16, 12}, display{32, 24};
    auto fsr = make_upscaler(render, display, VK_FORMAT_UNDEFINED);
    const Frame f = make_frame(render, display);
    // Render columns 7 and 8 meet at display column 16. The plain upscale blends only columns 15
    // and 16, to about 90 and 150, so columns 14 and 17 still hold 60 and 180 before sharpening.
    set_color(f, paint(render, [](std::uint32_t x, std::uint32_t) -> Rgba {
                  return x < 8 ? Rgba{60, 60, 60, 255} : Rgba{180, 180, 180, 255};
              }));
    upscale(*fsr, f, {}, 0.0f);
    const Picture plain = read(f.output);
    upscale(*fsr, f, {}, 1.0f);
    const Picture sharp = read(f.output);
    for (std::uint32_t y = 0; y < display.height; ++y) {
        // Far from the edge (at display column 16) nothing changes.
        for (std::uint32_t x : {0u, 4u, 10u, 22u, 28u, 31u}) EXPECT_EQ(sharp.at(x, y), plain.at(x, y)) << x << "," << y;
        // Beside it the dark side gets darker and the light side lighter.
        EXPECT_LT(sharp.at(14, y)[0] + 4, plain.at(14, y)[0]) << y;
        // Brighter than the light side's own 180 means a real overshoot, not just a steeper ramp.
        // The margin of 4 rules out rounding noise, and the sum is an int, so it cannot wrap at
        // 255.
        EXPECT_GT(sharp.at(17, y)[0], plain.at(17, y)[0] + 4) << y;
    }
}

TEST_F(FsrOnDevice, InterpolationBlendsThePreviousAndTheCurrentFrame) {
    const VkExtent2D render{16, 12}, display{32, 24};
    auto fsr = make_upscaler(render, display, VK_FORMAT_R8G8B8A8_UNORM);
    const Frame f = make_frame(render, display);
    set_color(f, paint(render, [](std::uint32_t, std::uint32_t) { return Rgba{200, 0, 40, 255}; }));
    // This first pair with reset starts the history; the second interpolation needs it as its
    // previous frame.
    upscale(*fsr, f, {}, 0, true);
    interpolate(*fsr, f, true, 1);
    // After a reset there is nothing to blend with: the frame itself.
    const Picture first = read(f.interpolated);
    for (std::uint32_t y = 0; y < display.height; y += 5)
        for (std::uint32_t x = 0; x < display.width; x += 5) EXPECT_EQ(first.at(x, y), (Rgba{200, 0, 40, 255}));

    set_color(f, paint(render, [](std::uint32_t, std::uint32_t) { return Rgba{0, 100, 240, 255}; }));
    upscale(*fsr, f);
    interpolate(*fsr, f, false, 2);
    const Picture between = read(f.interpolated);
    const Picture newest = read(f.output);
    for (std::uint32_t y = 0; y < display.height; y += 3)
        for (std::uint32_t x = 0; x < display.width; x += 3) {
            const Rgba got = between.at(x, y);
            // Half-way between the two colours: (200 + 0) / 2 = 100, (0 + 100) / 2 = 50 and (40 +
            // 240) / 2 = 140.
            EXPECT_NEAR(got[0], 100, 1);
            EXPECT_NEAR(got[1], 50, 1);
            EXPECT_NEAR(got[2], 140, 1);
            EXPECT_EQ(got[3], 255);
            EXPECT_EQ(newest.at(x, y), (Rgba{0, 100, 240, 255}));  // the source is left as it was
        }

    // Told to reset, it forgets the previous frame again.
    upscale(*fsr, f);
    interpolate(*fsr, f, true, 3);
    EXPECT_EQ(read(f.interpolated).at(7, 7), (Rgba{0, 100, 240, 255}));
}

TEST_F(FsrOnDevice, InterpolationFollowsTheMotionVectors) {
    // The whole picture pans right by 8 of its 32 columns between two
    // frames: a white stripe from columns 8-11 to 16-19. Half-way it is at 12-15.
    const VkExtent2D size{32, 16};
    // Render and display sizes are equal, so the upscale does not soften the stripe and the result
    // can be compared exactly.
    auto fsr = make_upscaler(size, size, VK_FORMAT_R8G8B8A8_UNORM);
    const Frame f = make_frame(size, size);
    const auto stripe_at = [](std::uint32_t left) {
        // left is captured by value because the inner function is used after stripe_at has
        // returned.
        return [left](std::uint32_t x, std::uint32_t) -> Rgba {
            return x >= left && x < left + 4 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
        };
    };
    set_color(f, paint(size, stripe_at(8)));
    upscale(*fsr, f, {}, 0, true);
    interpolate(*fsr, f, true, 1);
    set_color(f, paint(size, stripe_at(16)));
    // Previous minus current is 8 - 16 = -8 columns, given as a fraction of the width: -0.25.
    set_motion(f, -8.0f / 32.0f, 0.0f);
    upscale(*fsr, f);
    interpolate(*fsr, f, false, 2);
    const Picture between = read(f.interpolated);
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x) {
            // Column 12 looks half the motion each way: column 8 in the previous frame and 16 in
            // the current one, both white. Blending without motion would instead leave two grey
            // stripes at 8-11 and 16-19.
            const bool white = x >= 12 && x < 16;
            EXPECT_EQ(between.at(x, y)[0], white ? 255 : 0) << x << "," << y;
        }
}

// Has no expectations of its own; a descriptor set reused too early or exhausted would surface as
// an exception or as a validation message in TearDown.
TEST_F(FsrOnDevice, ManyFramesInARowStayValid) {
    // More frames than the kit keeps descriptor sets for, each submitted alone.
    const VkExtent2D render{12, 8}, display{24, 16};
    auto fsr = make_upscaler(render, display, VK_FORMAT_R8G8B8A8_UNORM);
    const Frame f = make_frame(render, display);
    set_color(f, paint(render, busy));
    for (std::uint64_t frame = 0; frame < 20; ++frame) {
        // Only the first frame resets, so the later ones run on history that earlier submissions
        // left behind.
        upscale(*fsr, f, fsr->jitter(frame), 0.3f, frame == 0);
        interpolate(*fsr, f, frame == 0, frame + 1);
    }
    // Upscaling twice in one command buffer also works.
    gpu->run([&](VkCommandBuffer cmd) {
        // Neither dispatch has executed while the second is recorded, so the second must not
        // rewrite descriptors that the first still refers to.
        fsr->dispatch(dispatch_of(f, cmd));
        fsr->dispatch(dispatch_of(f, cmd));
    });
}

TEST_F(FsrOnDevice, UpscalersComeAndGoWithoutLeaving) {
    // Each upscaler dies at the end of its round while the frame images stay until TearDown. The
    // first size returns at the end, to show that an earlier upscaler of that size left nothing in
    // the way.
    for (VkExtent2D display : {VkExtent2D{32, 24}, VkExtent2D{40, 30}, VkExtent2D{32, 24}}) {
        const VkExtent2D render = Fsr3Upscaler::render_extent(display, FsrQuality::Balanced);
        auto fsr = make_upscaler(render, display, VK_FORMAT_R8G8B8A8_UNORM);
        const Frame f = make_frame(render, display);
        // The colour image is not filled, because only validity counts here and no picture is
        // compared.
        upscale(*fsr, f, {}, 0, true);
        interpolate(*fsr, f, true, 1);
    }
}

struct ConstructionFailure {
    const char* inject;
    // The beginning of the expected text; the test appends the shared error code, which is why
    // each one ends in a space.
    const char* message;
    // Steps that belong to frame generation are reached only when a real format is given.
    VkFormat frame_format;
};

// When a constructor throws, the object's destructor does not run, so whatever was created before
// the failing step must be released on the way out. TearDown would report anything that was not.
TEST_F(FsrOnDevice, EveryConstructionFailureThrowsItsMessageAndLeavesNothing) {
    const std::string code = "failed: FfxErrorCode -2147483639";
    const ConstructionFailure cases[] = {
        {"ffxGetInterfaceVK:1", "FSR 3.1.4 Vulkan backend ", VK_FORMAT_UNDEFINED},
        {"ffxFsr3UpscalerContextCreate", "FSR 3.1.4 context creation ", VK_FORMAT_UNDEFINED},
        {"create_backend_context:17", "FSR 3.1.4 context creation ", VK_FORMAT_UNDEFINED},
        {"ffxFsr3UpscalerGetSharedResourceDescriptions", "FSR 3.1.4 shared resource descriptions ",
         VK_FORMAT_UNDEFINED},
        {"create_resource:DilatedDepth", "FSR 3.1.4 shared resource ", VK_FORMAT_UNDEFINED},
        {"create_resource:ReconstructedPrevNearestDepth", "FSR 3.1.4 shared resource ", VK_FORMAT_R8G8B8A8_UNORM},
        {"ffxGetInterfaceVK:3", "FSR 3.1.4 Vulkan backend ", VK_FORMAT_R8G8B8A8_UNORM},
        {"ffxOpticalflowContextCreate", "FSR 3.1.4 optical flow context creation ", VK_FORMAT_R8G8B8A8_UNORM},
        {"ffxFrameInterpolationContextCreate", "FSR 3.1.4 frame interpolation context creation ",
         VK_FORMAT_R8G8B8A8_UNORM},
        {"create_resource:PreviousInterpolationSource", "FSR 3.1.4 frame interpolation context creation ",
         VK_FORMAT_R8G8B8A8_UNORM},
        {"create_backend_context:127", "FSR 3.1.4 shared resource context ", VK_FORMAT_R8G8B8A8_UNORM},
        {"ffxOpticalflowGetSharedResourceDescriptions", "FSR 3.1.4 optical flow resource descriptions ",
         VK_FORMAT_R8G8B8A8_UNORM},
        {"create_resource:OpticalFlowVector", "FSR 3.1.4 optical flow vector ", VK_FORMAT_R8G8B8A8_UNORM},
        {"create_resource:OpticalFlowSceneChange", "FSR 3.1.4 optical flow scene change ", VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (const ConstructionFailure& c : cases) {
        SCOPED_TRACE(c.inject);
        // Lives for one round, so the failure is armed before construction and gone before the
        // next case.
        FailGuard fail(c.inject);
        // The kit also prints the failure, which is caught here to keep the test output readable.
        // GoogleTest allows one capture of a stream at a time, so each start needs its matching
        // get, even after an exception.
        testing::internal::CaptureStderr();
        try {
            make_upscaler({16, 12}, {32, 24}, c.frame_format);
            // ADD_FAILURE carries on, whereas FAIL would return from the test with the capture
            // still open and the other cases not run.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message + code);
        }
        testing::internal::GetCapturedStderr();
    }
    // And afterwards an upscaler is made as usual.
    EXPECT_TRUE(make_upscaler({16, 12}, {32, 24}, VK_FORMAT_R8G8B8A8_UNORM)->generates());
}

TEST_F(FsrOnDevice, FailuresWhileRecordingThrowTheirMessages) {
    const VkExtent2D render{16, 12}, display{32, 24};
    auto fsr = make_upscaler(render, display, VK_FORMAT_R8G8B8A8_UNORM);
    const Frame f = make_frame(render, display);
    // Arms one failure, runs the action and compares the whole message. The guard ends with the
    // call, so the same upscaler can serve the next case and must still be usable after each
    // throw.
    const auto expect_throw = [](const char* inject, const std::function<void()>& action, const char* message) {
        SCOPED_TRACE(inject);
        FailGuard fail(inject);
        testing::internal::CaptureStderr();
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
        testing::internal::GetCapturedStderr();
    };
    expect_throw("ffxFsr3UpscalerContextDispatch", [&] { upscale(*fsr, f); },
                 "FSR 3.1.4 dispatch failed: FfxErrorCode -2147483639");
    expect_throw("ffxOpticalflowContextDispatch", [&] { interpolate(*fsr, f, true, 1); },
                 "FSR 3.1.4 optical flow dispatch failed: FfxErrorCode -2147483639");
    expect_throw("ffxFrameInterpolationDispatch", [&] { interpolate(*fsr, f, true, 1); },
                 "FSR 3.1.4 frame interpolation dispatch failed: FfxErrorCode -2147483639");
    expect_throw("ffxFsr3UpscalerGetJitterOffset", [&] { fsr->jitter(3); },
                 "FSR 3.1.4 jitter failed: FfxErrorCode -2147483639");
    expect_throw("ffxFsr3UpscalerGetRenderResolutionFromQualityMode",
                 [&] { Fsr3Upscaler::render_extent(display, FsrQuality::Quality); },
                 "FSR 3.1.4 render resolution failed: FfxErrorCode -2147483639");
    // An output smaller than the display size is refused, not written past.
    const Frame small = make_frame(render, render);
    try {
        gpu->run([&](VkCommandBuffer cmd) {
            Fsr3Upscaler::Dispatch d = dispatch_of(f, cmd);
            d.output = ref(small.output, kOutputUsage);
            // The capture starts just before the dispatch and is read after the try block, because
            // the exception skips the rest of the callback.
            testing::internal::CaptureStderr();
            fsr->dispatch(d);
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // This code is 0x8000000a and the injected ones are 0x80000009, so the refusal comes from
        // the check of the images and not from a leftover injection.
        EXPECT_STREQ(e.what(), "FSR 3.1.4 dispatch failed: FfxErrorCode -2147483638");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FSR 3.1.4 error: an input or output image is missing or too small\n");
    // After all that it still works.
    upscale(*fsr, f, {}, 0, true);
    interpolate(*fsr, f, true, 1);
}

TEST_F(FsrOnDevice, KitMessagesGoToStandardErrorWithTheirKind) {
    const VkExtent2D render{16, 12}, display{32, 24};
    auto fsr = make_upscaler(render, display, VK_FORMAT_UNDEFINED);
    const Frame f = make_frame(render, display);
    testing::internal::CaptureStderr();
    // The exact comparison below also shows that the warning is printed once and that nothing else
    // is.
    upscale(*fsr, f, {}, 2.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FSR 3.1.4 warning: sharpness above 1 is taken as 1\n");
    // Characters outside ASCII (here the two bytes of a UTF-8 letter) show as '?'.
    FailGuard fail("ffxFsr3UpscalerContextDispatch,\xc3\xbc");
    testing::internal::CaptureStderr();
    EXPECT_THROW(upscale(*fsr, f), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FSR 3.1.4 error: failure injected by KVR_FSR_FAIL=ffxFsr3UpscalerContextDispatch,??\n");
}

}  // namespace
}  // namespace kvr
