// The menus' shared operations: start-up of the menu state, the screen
// switch, the message box and the cached pictures of the game folder.
#include "app/app.h"

#include <exception>
#include <utility>

#include "gamedata/image.h"
#include "gamedata/log.h"

namespace kvr {

void App::menu_load() {
    form_prompt = exe ? exe->ansi_or(0x517A70, "Lütfen formu doldurun...") : "Lütfen formu doldurun...";
    screen = Screen::Title;
}

// Zeroing screen_time restarts the Loading screen's delays. The message box text is left alone, so
// an error raised just before the switch still shows on the new screen.
void App::goto_screen(Screen next) {
    screen = next;
    screen_time = 0;
    overlay = false;
}

void App::message_box(std::string text, std::string title) {
    message_text = std::move(text);
    message_title = std::move(title);
}

// A null result is cached as well, so a missing or unreadable picture is looked up and logged
// once, and callers must accept null. The #k suffix keeps the keyed and plain forms of one file
// apart.
const Texture* App::image(const std::string& path, bool keyed) {
    const std::string key = keyed ? path + "#k" : path;
    if (const auto cached = menu_textures.find(key); cached != menu_textures.end()) return cached->second;
    const Texture* texture = nullptr;
    try {
        if (const auto file = fs ? fs->find(path) : std::nullopt) {
            Image picture = load_image(*file);
            if (keyed) key_bottom_left(picture);
            if (renderer) texture = renderer->texture_image(key, picture);
        } else {
            log_warn("missing {}", path);
        }
    } catch (const std::exception& e) {
        log_warn("{}", e.what());
        texture = nullptr;
    }
    menu_textures.emplace(key, texture);
    return texture;
}

}  // namespace kvr
