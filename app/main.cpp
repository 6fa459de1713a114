// The game program's entry: options, the game folder, its check, and then the
// application.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL_messagebox.h>

#include "app/app.h"
#include "app/discovery.h"
#include "app/folders.h"
#include "app/options.h"
#include "gamedata/import.h"
#include "gamedata/log.h"
#include "gamedata/validate.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : argc), argv + argc);
    kvr::CommandLine cl = kvr::parse_command_line(args, std::getenv("KVR_GAME_DIR"), [](const auto& source) {
        return kvr::import_into_pref(source, false);
    });
    if (cl.exit_status) {
        std::fputs(cl.error.c_str(), stderr);
        if (cl.usage) std::fputs(kvr::usage_text().c_str(), stdout);
        return *cl.exit_status;
    }
    kvr::Options& options = cl.options;
    // An unattended run (an input script) never waits for a person: no
    // question, dialog or message box; its errors go to standard error only.
    const bool unattended = !options.script.empty();
    // An import killed in its swap may have left the profile's game renamed
    // aside: put it back before any folder is looked for or at.
    const std::filesystem::path profile = kvr::pref_dir();
    if (!profile.empty()) kvr::restore_interrupted_import(kvr::imported_game_path(profile));
    // No folder named: the remembered one, the install folders, else the
    // user is asked.
    if (options.game.empty()) options.game = kvr::find_game_dir(!unattended);
    if (options.game.empty()) {
        if (unattended) {
            std::fputs("no game folder given or found (an unattended run asks nobody): "
                       "name it with --game or KVR_GAME_DIR\n",
                       stderr);
        }
        std::fputs(kvr::usage_text().c_str(), stdout);
        return 2;
    }
    if (options.data.empty()) options.data = kvr::default_data_dir(argc > 0 ? argv[0] : nullptr);

    // A path that is no readable folder is said as such, not as twenty
    // missing files.
    if (const auto problem = kvr::game_dir_problem(options.game)) {
        const std::string text = *problem + "\n";
        std::fputs(text.c_str(), stderr);
        if (!cl.check && !unattended) {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora Kavrel", text.c_str(), nullptr);
        }
        return 2;
    }
    const kvr::ValidationReport report = kvr::validate_game_dir(kvr::GameFs(options.game));
    const bool problems = !report.missing.empty() || !report.invalid.empty();
    const std::string text = report.text();
    if (cl.check) {
        std::fputs(text.c_str(), problems ? stderr : stdout);
        return problems ? 2 : 0;
    }
    if (problems) {
        std::fputs(text.c_str(), stderr);
        if (!unattended) {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora Kavrel", text.c_str(), nullptr);
        }
        return 2;
    }
    const std::filesystem::path remembered = kvr::remembered_path(profile);
    std::string reason;
    if (!remembered.empty() && !kvr::write_remembered(remembered, options.game, &reason)) {
        kvr::log_warn("the game folder is not remembered: {}", reason);
    }

    kvr::App app(std::move(options));
    // A frame that fails (a failed submission, a lost device) ends the
    // program with status 1; the application then releases what it holds.
    try {
        return app.run();
    } catch (const std::exception& e) {
        kvr::log_error("{}", e.what());
        return 1;
    }
}
