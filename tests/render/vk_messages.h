// The validation messages of the Vulkan renderers made while a Messages
// lives, for the tests that run the back end under the Khronos layer.
#pragma once

#include <vulkan/vulkan.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/vk_validation.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kvr::test {

inline bool layer_installed(const char* name) {
    std::uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    for (const auto& l : layers)
        if (std::strcmp(l.layerName, name) == 0) return true;
    return false;
}

// Collects the validation messages of the renderers made while it lives.
// The layer is unloaded with the instance and leaves memory behind that the
// leak checker can no longer name, so leak checking pauses meanwhile.
class Messages {
public:
    Messages() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        set_vk_validation([this](const std::string& m) { list.push_back(m); });
    }
    ~Messages() {
        set_vk_validation({});
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::vector<std::string> list;
};

// The first five messages, one a line.
inline std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (std::size_t i = 0; i < messages.size() && i < 5; ++i) out += messages[i] + "\n";
    return out;
}

}  // namespace kvr::test
