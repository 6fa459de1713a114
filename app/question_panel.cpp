// The question panel over the game screen: its layout, the game screen's
// mouse clicks (an answer row while the panel is open, else a sign, car or
// pedestrian of the paused world), the dispatch of an answer to a traffic or
// a menu question, and the scripted answer of a sign on screen.
#include "app/question_panel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <SDL3/SDL_keycode.h>
#include <fmt/format.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "app/app.h"
#include "app/menu_layout.h"

namespace kvr {

namespace {

constexpr std::size_t kWrapWidth = 60;

// Rows: x, width and height; the block of heading and rows ends this far
// down the canvas, every line of it taking a 25-pixel slot.
constexpr float kRowX = 30.0f;
constexpr float kRowWidth = 560.0f;
constexpr float kRowHeight = 20.0f;
constexpr float kBlockBottom = 575.0f;
constexpr float kBlockSlot = 25.0f;
constexpr float kBlockExtraSlots = 3.0f;

// The game canvas the clicks and the sign search work in.
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 600;

// signclick: a sign is looked for this high above its foot, in front of the
// camera by more than kNearest, inside the central part of the view.
constexpr float kSignCentreHeight = 0.35f;
constexpr float kNearest = 0.5f;
constexpr float kInsideView = 0.95f;
constexpr float kFarthest = 1e9f;

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::vector<std::string> wrap60(const std::string& text) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (utf8_length(rest) > kWrapWidth) {
        // The last blank among the first 60 characters.
        std::size_t count = 0;
        std::size_t blank = std::string_view::npos;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (!is_continuation(rest[i]) && ++count > kWrapWidth) break;
            if (rest[i] == ' ') blank = i;
        }
        if (blank == std::string_view::npos) break;
        lines.emplace_back(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
    }
    lines.emplace_back(rest);
    return lines;
}

std::vector<PanelRect> panel_rows(std::size_t rows, std::size_t title_lines) {
    const float n = static_cast<float>(rows);
    const float t = static_cast<float>(std::max<std::size_t>(title_lines, 1));
    const float top = kBlockBottom - kBlockSlot * (n + t + kBlockExtraSlots) + kRowHeight * t;
    std::vector<PanelRect> rects;
    for (std::size_t i = 0; i < rows; ++i) {
        rects.push_back({kRowX, top + kRowHeight * static_cast<float>(i), kRowWidth, kRowHeight});
    }
    return rects;
}

std::string score_url(std::string_view page, std::string_view key) {
    std::string url = page.find("://") == std::string_view::npos ? "https://" + std::string(page) : std::string(page);
    url += url.find('?') == std::string::npos ? '?' : '&';
    return url + "puan=" + percent_encode(key, false);
}

std::vector<PanelRect> App::panel_line_rects() const {
    return panel_rows(panel.lines.size(), wrap60(panel.title).size());
}

bool App::question_panel_open() const {
    return panel.open;
}

void App::game_click(glm::vec2 point, glm::vec2 /*second*/) {
    if (screen != Screen::Game || report_open || speech_until > game_clock) return;
    if (panel.open) {
        const std::vector<PanelRect> rects = panel_line_rects();
        for (std::size_t i = 0; i < rects.size() && i < panel.tags.size(); ++i) {
            if (panel.tags[i] != 0 && rects[i].contains(point)) {
                answer(panel.tags[i]);
                return;
            }
        }
        return;
    }
    if (!sim || !scene || !sim->paused || menu_question) return;
    const Pick hit = scene->pick(*sim, point.x, point.y, kCanvasWidth, kCanvasHeight);
    if (hit.sign >= 0) {
        open_sign_question(hit.sign);
    } else if (hit.car >= 0) {
        open_violator_question(hit.car);
    } else if (hit.pedestrian >= 0) {
        open_pedestrian_question(hit.pedestrian);
    }
}

void App::answer(int tag) {
    if (!panel.open) return;
    if (panel.kind == kMenuQuestion) {
        menu_answer(tag);
    } else {
        traffic_answer(tag);
    }
}

void App::signclick(bool right) {
    if (sim && !sim->paused) {
        game_key(SDLK_SPACE, true);
        game_key(SDLK_SPACE, false);
    }
    if (!sim || !sim->map || !scene) throw std::runtime_error("no unanswered sign on screen");
    const glm::mat4 m = scene->proj(kCanvasWidth, kCanvasHeight) * scene->view;
    float best = kFarthest;
    glm::vec2 point{0.0f};
    for (const MapSign& sign : sim->map->signs) {
        const int id = sign_question_number(questions, sign.tex);
        if (std::find(answered.begin(), answered.end(), id) != answered.end()) continue;
        const glm::vec4 c = m * glm::vec4(sign.pos.x, sign.pos.y + kSignCentreHeight, sign.pos.z, 1.0f);
        if (c.w <= kNearest) continue;
        const float nx = c.x / c.w, ny = c.y / c.w;
        if (std::abs(nx) > kInsideView || std::abs(ny) > kInsideView) continue;
        if (c.w < best) {
            best = c.w;
            point = {(nx + 1.0f) * kCanvasWidth / 2.0f, (1.0f - ny) * kCanvasHeight / 2.0f};
        }
    }
    if (best == kFarthest) throw std::runtime_error("no unanswered sign on screen");
    game_click(point, point);
    if (!panel.open) {
        throw std::runtime_error(fmt::format("click at {:.0f},{:.0f} did not open a question", point.x, point.y));
    }
    const std::vector<PanelRect> rects = panel_line_rects();
    for (std::size_t j = 0; j < rects.size() && j < panel.tags.size(); ++j) {
        if ((panel.tags[j] == 1) == right) {
            const glm::vec2 row{rects[j].x + 5.0f, rects[j].y + rects[j].h * 0.5f};
            game_click(row, row);
            return;
        }
    }
}

}  // namespace kvr
