#include "app/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "gamedata/log.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Temporary names tried before a shot gives up.
constexpr int kTempAttempts = 100;

// Writes `bytes` to a new file beside `path` and renames it over `path`.
// The new file is made exclusively (O_EXCL), so nothing planted under its
// name (a link, a FIFO, a file linked elsewhere) is followed or written;
// the rename replaces whatever `path` is, a link included, and never writes
// where a link points. Throws "cannot write <path>: <reason>".
void replace_shot(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    const auto fail = [&](int error) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::generic_category().message(error));
    };
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTempAttempts; ++attempt) {
        tmp = path;
        tmp += ".tmp" + std::to_string(attempt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail(errno);
    }
    if (fd < 0) fail(EEXIST);
    const auto fail_written = [&](int error) {
        ::unlink(tmp.c_str());
        fail(error);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail_written(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) fail_written(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail_written(errno);
}

}  // namespace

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
    const std::optional<std::vector<std::uint8_t>> png = encode_png(*cut);
    if (!png) throw std::runtime_error("cannot write " + path.string() + ": the picture cannot be encoded");
    replace_shot(path, *png);
    log_info("screenshot {}", path.string());
}

void make_shots_folder(const fs::path& shots) {
    std::error_code ec;
    fs::create_directories(shots, ec);
    if (!ec && !fs::is_directory(shots, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw std::runtime_error("cannot make the screenshot folder " + shots.string() + ": " + ec.message());
}

}  // namespace kvr
