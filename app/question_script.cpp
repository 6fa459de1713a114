// The input script's rows for the question panel and cutscenes: answering
// the nearest sign on screen rightly or wrongly, clicking a panel row by its
// tag, and the conditions on the panel and on cutscenes.
#include <exception>
#include <stdexcept>
#include <string>

#include "app/app.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

constexpr double kAnswerDelay = 0.2;

}  // namespace

void App::add_question_script_rows() {
    // A sign that cannot be answered is not the script's failure: the
    // warning is logged and a game paused for it runs on.
    const auto sign = [this](bool right) {
        return [this, right](const ScriptStep& step, ScriptRunner&) {
            try {
                signclick(right);
            } catch (const std::exception& e) {
                log_warn("script line {}: {}", step.line, e.what());
                if (sim && sim->paused && !panel.open) sim->set_paused(false);
            }
            return StepResult{kAnswerDelay};
        };
    };
    script.add_command("sign", sign(true));
    script.add_command("signwrong", sign(false));
    script.add_command("answer", [this](const ScriptStep& step, ScriptRunner&) {
        const std::string& text = ScriptRunner::arg(step, 0);
        const int tag = std::stoi(text);
        const std::vector<PanelRect> rects = panel_line_rects();
        for (std::size_t i = 0; i < rects.size() && i < panel.tags.size(); ++i) {
            if (panel.tags[i] == tag) {
                game_click({rects[i].x + 5.0f, rects[i].y + rects[i].h / 2.0f}, {0.0f, 0.0f});
                return StepResult{kAnswerDelay};
            }
        }
        throw std::runtime_error("no panel line with tag " + text);
    });
    script.add_condition("panel", [this](const std::string&) { return panel.open; });
    script.add_condition("menuq", [this](const std::string&) { return panel.open && panel.kind == kMenuQuestion; });
    script.add_condition("cutscene", [this](const std::string&) { return cutscene; });
    script.add_condition("nocutscene", [this](const std::string&) { return !cutscene; });
}

}  // namespace kvr
