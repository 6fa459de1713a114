// Validation of the Vulkan back end, for tests and diagnostics: with a sink
// set, renderers made afterwards run under the Khronos validation layer with
// synchronisation checks, and every warning and error it reports goes to
// the sink. Making a renderer then fails when the layer is not installed.
#pragma once

#include <functional>
#include <string>

namespace kvr {

using VkMessageSink = std::function<void(const std::string& message)>;

// Sets the sink for the renderers made from now on; an empty one turns
// validation off again.
void set_vk_validation(VkMessageSink sink);

}  // namespace kvr
