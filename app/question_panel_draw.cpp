// The question panel on the game canvas: a dark band behind the heading and
// the rows, the heading's wrapped lines, and the rows, the one under the
// pointer highlighted when it answers.
#include "app/app.h"
#include "app/game_hud.h"
#include "app/question_panel.h"

namespace kvr {

namespace {

constexpr glm::vec4 kBand{0.0f, 0.0f, 0.0f, 0.45f};
constexpr glm::vec4 kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kLineStep = 20.0f;
// Where the heading begins when the panel has no rows.
constexpr float kTopWithoutRows = 300.0f;
constexpr float kBandX = 20.0f;
constexpr float kBandWidth = 600.0f;
constexpr float kBandMargin = 6.0f;
constexpr float kTextX = 30.0f;

}  // namespace

void App::draw_question_panel() {
    if (!panel.open || !renderer) return;
    const std::vector<std::string> title = wrap60(panel.title);
    const std::vector<PanelRect> rects = panel_line_rects();
    const float t = static_cast<float>(title.size());
    const float top = rects.empty() ? kTopWithoutRows : rects.front().y - kLineStep * t;
    const float rows = static_cast<float>(panel.lines.size());
    renderer->quad(kBandX, top - kBandMargin, kBandWidth, kLineStep * (t + rows) + 2 * kBandMargin, nullptr, kBand,
                   kWholeTexture);
    for (std::size_t i = 0; i < title.size(); ++i) {
        text.draw_shadowed(title[i], kTextX, top + kLineStep * static_cast<float>(i), TextRenderer::Font::Bold15, kHud,
                           0);
    }
    for (std::size_t i = 0; i < rects.size() && i < panel.lines.size(); ++i) {
        const bool answers = i < panel.tags.size() && panel.tags[i] != 0;
        const glm::vec4 colour = answers && rects[i].contains(pointer) ? kYellow : kHud;
        text.draw_shadowed(panel.lines[i], kTextX, rects[i].y, TextRenderer::Font::Bold15, colour, 0);
    }
}

}  // namespace kvr
