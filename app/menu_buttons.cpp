// The form's speed buttons on the menu screens: their glyph pictures, their
// drawing with the caption and their hit test; and the menus' text bars.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "app/app.h"
#include "app/menu_layout.h"
#include "gamedata/image.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

constexpr glm::vec4 kWholePicture{0, 0, 1, 1};

// Captions read from the executable for these buttons, the form's caption
// being the fallback.
struct CaptionAddress {
    const char* name;
    std::uint32_t address;
};
// Names are compared exactly with the form's component names; a button not listed here keeps its
// form caption.
constexpr CaptionAddress kCaps[] = {
    {"btHarita1", 0x517AF0},    {"btHarita2", 0x517B08},     {"btHarita3", 0x517B18},
    {"btHarita4", 0x517B28},    {"SpeedButton3", 0x517B40},  {"SpeedButton4", 0x517B58},
    {"SpeedButton6", 0x517B6C}, {"SpeedButton5", 0x517B80},  {"SpeedButton13", 0x517B90},
    {"SpeedButton12", 0x517BA8},
};

// Frame `index` of a strip of `count` frames side by side; empty when a frame
// would have no columns or the index lies outside the strip.
Image strip_frame(const Image& strip, int index, int count) {
    // count must not be 0. Left-over columns are dropped: a strip 41 wide with 2 frames gives
    // frames of 20.
    const int frame_w = strip.width / count;
    if (frame_w <= 0 || index < 0 || index >= count) return {};
    Image frame;
    frame.width = frame_w;
    frame.height = strip.height;
    frame.rgba.resize(static_cast<std::size_t>(frame_w) * static_cast<std::size_t>(strip.height) * 4);
    const std::size_t row_bytes = static_cast<std::size_t>(frame_w) * 4;
    for (int y = 0; y < strip.height; ++y) {
        // Byte offset of this frame's row at 4 bytes a pixel: in a 40-wide strip of 2 frames, row
        // 3 of frame 1 starts at (3 * 40 + 20) * 4 = 560.
        const std::size_t from = (static_cast<std::size_t>(y) * static_cast<std::size_t>(strip.width) +
                                  static_cast<std::size_t>(index) * static_cast<std::size_t>(frame_w)) * 4;
        std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y) * row_bytes, strip.rgba.data() + from, row_bytes);
    }
    return frame;
}

}  // namespace

// The glyph: prefix keeps these entries apart from the file pictures that image() puts in the same
// cache. The key holds no count, so one name has to be asked for with the same count each time.
// Failures are cached as null and not tried again.
const Texture* App::glyph(const std::string& name, int index, int count) {
    const std::string key = "glyph:" + name + "#" + std::to_string(index);
    if (const auto cached = menu_textures.find(key); cached != menu_textures.end()) return cached->second;
    const Texture* texture = nullptr;
    const DfmObject* component = form.find(name);
    const auto bytes = component ? component->image("Glyph.Data") : std::span<const std::uint8_t>{};
    if (!bytes.empty()) {
        try {
            Image frame = strip_frame(load_image_mem(bytes.data(), bytes.size()), index, std::max(count, 1));
            if (frame.width > 0 && frame.height > 0) {
                // Keying follows the cut so that it works on this frame alone, not on the whole
                // strip.
                key_bottom_left(frame);
                if (renderer) texture = renderer->texture_image(key, frame);
            } else {
                log_warn("glyph {}: {} frames do not fit the picture", name, count);
            }
        } catch (const std::exception& e) {
            log_warn("glyph {}: {}", name, e.what());
        }
    }
    menu_textures.emplace(key, texture);
    return texture;
}

void App::draw_bar(float x, float y, float w, float h, const std::string& label, glm::vec3 background,
                   glm::vec3 colour, TextRenderer::Font font) {
    renderer->quad(x, y, w, h, nullptr, glm::vec4(background, 1), kWholePicture);
    text.draw(label, x + w / 2, y + (h - text.line_height(font)) / 2, font, glm::vec4(colour, 1),
              TextRenderer::kAlignCentre);
}

// Takes its rectangle the same way as draw_button, so clicks match the drawing when both get the
// same origin.
bool App::hit_button(const DfmObject& component, glm::vec2 origin, glm::vec2 point) const {
    return in_rect(form_rect(component, origin), point);
}

void App::draw_button(const DfmObject& component, glm::vec2 origin, bool enabled) {
    const glm::vec4 r = form_rect(component, origin);
    const int glyphs = std::max(form_number(component, "NumGlyphs", 1), 1);
    // A disabled button with several frames shows frame 1; with a single frame it keeps frame 0
    // and is told apart only by the dimming below.
    const Texture* picture = glyph(component.name, !enabled && glyphs > 1 ? 1 : 0, glyphs);
    const bool hovered = enabled && in_rect(r, pointer);
    // line runs downward: from a top of 100, a glyph 20 high is drawn at 103 and the caption at
    // 125, or at 103 without a glyph.
    float line = r.y + 3;
    if (picture) {
        const auto gw = static_cast<float>(picture->width), gh = static_cast<float>(picture->height);
        renderer->quad(r.x + (r.z - gw) / 2, line, gw, gh, picture, {1, 1, 1, enabled ? 1.0f : 0.5f}, kWholePicture);
        line += gh + 2;
    }
    std::string caption = component.text("Caption");
    for (const CaptionAddress& c : kCaps) {
        if (component.name == c.name) caption = exe_text(exe.get(), c.address, caption);
    }
    if (caption.empty()) return;
    const glm::vec4 colour = hovered ? glm::vec4(0.1f, 0.1f, 0.6f, 1) : glm::vec4(0, 0, 0, enabled ? 1.0f : 0.5f);
    text.draw(caption, r.x + r.z / 2, line, TextRenderer::Font::Bold12, colour, TextRenderer::kAlignCentre);
}

}  // namespace kvr
