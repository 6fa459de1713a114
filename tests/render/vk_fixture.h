// The fixture of the tests that draw with the Vulkan back end: a renderer
// on a 160x120 headless window of its own whose viewport covers it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamedata/image.h"
#include "render/renderer.h"
#include "render/vk.h"
#include "tests/render/vk_window.h"

namespace kvr::test {

class VkTest : public testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override {
        window = std::make_unique<VkWindow>(kWidth, kHeight);
        ASSERT_NE(window->window(), nullptr) << window->error();
        std::string error;
        renderer = make_vk_renderer(window->window(), false, &error);
        ASSERT_NE(renderer, nullptr) << error;
        renderer->viewport = {0, 0, kWidth, kHeight};
    }
    void TearDown() override {
        if (renderer) {
            renderer->end_window();
            renderer->shutdown();
        }
        renderer.reset();
        window.reset();
    }

    // Starts a window frame and the 3-D pass over the whole window.
    void begin(const glm::vec3& clear = {0, 0, 1}) {
        renderer->begin_window(kWidth, kHeight);
        renderer->begin_frame(kWidth, kHeight, clear);
    }
    // The window frame queued so far; the frame stays open.
    Image read() { return renderer->read_pixels(kWidth, kHeight); }

    std::unique_ptr<VkWindow> window;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace kvr::test
