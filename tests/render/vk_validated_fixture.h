// The fixture of the Vulkan back end's tests that run under the Khronos
// validation layer: the Vulkan fixture's renderer seen as the back end's
// object, with every validation message collected; a test fails on any
// message, up to the device's destruction.
#pragma once

#include <gtest/gtest.h>

#include "render/vk_renderer.h"
#include "tests/render/vk_fixture.h"
#include "tests/render/vk_messages.h"

namespace kvr::test {

class VkValidatedTest : public VkTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(layer_installed("VK_LAYER_KHRONOS_validation"));
        VkTest::SetUp();
        if (HasFatalFailure()) return;
        r = dynamic_cast<vk::VkRenderer*>(renderer.get());
        ASSERT_NE(r, nullptr);
    }
    void TearDown() override {
        VkTest::TearDown();
        EXPECT_TRUE(messages.list.empty()) << messages.list.size() << " messages, the first:\n"
                                           << joined(messages.list);
    }

    // Made before the renderer, so that it hears the renderer's messages.
    Messages messages;
    vk::VkRenderer* r = nullptr;
};

}  // namespace kvr::test
