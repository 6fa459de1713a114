#include "app/screenshot.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "gamedata/log.h"

namespace kvr {

namespace fs = std::filesystem;

void check_shot_name(std::string_view name) {
    // An empty name would write the hidden file ".png".
    bool bad = name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos;
    for (const char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) bad = true;
    }
    if (bad) throw std::runtime_error("bad screenshot name: " + std::string(name));
}

std::optional<Image> cut_viewport(const Image& window, glm::ivec2 pixel_size, const Letterbox& box) {
    if (!has_pixels(pixel_size) || window.width < pixel_size.x || window.height < pixel_size.y) return std::nullopt;
    const auto needed = std::uint64_t(window.width) * std::uint64_t(window.height) * 4;
    if (window.rgba.size() < needed) return std::nullopt;
    const glm::ivec2 pos = box.view_pos, size = box.view_size;
    if (pos.x < 0 || pos.y < 0 || size.x < 1 || size.y < 1 || pos.x + size.x > pixel_size.x ||
        pos.y + size.y > pixel_size.y) {
        return std::nullopt;
    }
    Image cut;
    cut.width = size.x;
    cut.height = size.y;
    cut.rgba.resize(std::size_t(size.x) * std::size_t(size.y) * 4);
    const int top = pixel_size.y - pos.y - size.y;  // the viewport's first row, counted from the top
    for (int r = 0; r < size.y; ++r) {
        const std::size_t from = (std::size_t(top + r) * std::size_t(window.width) + std::size_t(pos.x)) * 4;
        std::memcpy(cut.rgba.data() + std::size_t(r) * std::size_t(size.x) * 4, window.rgba.data() + from,
                    std::size_t(size.x) * 4);
    }
    return cut;
}

void write_screenshot(const fs::path& shots, const std::string& name, const Image& window, glm::ivec2 pixel_size,
                      const Letterbox& box) {
    if (shots.empty()) return;
    check_shot_name(name);
    const std::optional<Image> cut = cut_viewport(window, pixel_size, box);
    if (!cut) {
        log_error("screenshot {}: no frame to read", name);
        return;
    }
    const fs::path path = shots / (name + ".png");
    save_png(path, *cut);
    log_info("screenshot {}", path.string());
}

void make_shots_folder(const fs::path& shots) {
    std::error_code ec;
    fs::create_directories(shots, ec);
    if (!ec && !fs::is_directory(shots, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw std::runtime_error("cannot make the screenshot folder " + shots.string() + ": " + ec.message());
}

}  // namespace kvr
