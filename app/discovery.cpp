/*
 * Finds the game folder by trying the answers that need no user first and asking last.
 * find_game_dir calls known_game_dir, which puts the remembered folder and then the install
 * candidates through usable; if none passes and asking is allowed, ask_game_dir runs the question,
 * the dialog and take_game_location in that order. An empty path stands for "no answer" at each
 * step and is handed on as such. The dialog's pick travels from SDL's callback to the waiting loop
 * in a DialogResult on the waiter's stack.
 */
#include "app/discovery.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_messagebox.h>
#include <SDL3/SDL_timer.h>

#include "app/folders.h"
#include "gamedata/fs.h"
#include "gamedata/validate.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBoxTitle = "Velmora Kavrel";
constexpr const char* kQuestion =
    "Where is your copy of the game?\n"
    "\n"
    "Installed game folder: the folder containing Kavrel.exe.\n"
    "Setup folder: the CD (or a copy of it) with Kurulum1/Kurulum2.\n"
    "Setup .rar: an archive of that CD.\n"
    "\n"
    "Setup media is imported once into the profile folder.";
constexpr const char* kInstallPart = "Orkamet/Velmora Kavrel";
constexpr Uint32 kDialogPollMs = 20;

// Shared by the waiting loop and the dialog's callback, which may run on
// another thread: `chosen` is written before `done` is released.
struct DialogResult {
    std::atomic<bool> done{false};
    fs::path chosen;
};

void SDLCALL dialog_done(void* userdata, const char* const* files, int /*filter*/) {
    auto* result = static_cast<DialogResult*>(userdata);
    // SDL passes a null list when the dialog failed and a list starting with null when nothing was
    // picked; both leave `chosen` empty.
    if (files && files[0]) result->chosen = fs::path(files[0]);
    // Set on failure and cancel too, or pick_game_location would wait forever.
    result->done.store(true, std::memory_order_release);
}

fs::path user_home() {
    const char* home = SDL_GetUserFolder(SDL_FOLDER_HOME);
    return home ? fs::path(home) : fs::path();
}

}  // namespace

bool usable(const fs::path& folder) {
    // read_remembered gives an empty path for an unreadable file, so known_game_dir relies on this
    // test to move on to the install folders.
    if (folder.empty()) return false;
    const ValidationReport report = validate_game_dir(GameFs(folder));
    return report.missing.empty() && report.invalid.empty();
}

fs::path read_remembered(const fs::path& file) {
    std::string text;
    try {
        text = read_text(file);
    } catch (const std::exception&) {
        return {};
    }
    // Without a line feed find returns npos and the whole text is taken, which is the normal case
    // as write_remembered adds no line end. "/games/a\nold" gives "/games/a".
    return fs::path(text.substr(0, text.find('\n')));
}

std::vector<fs::path> install_candidates(const fs::path& home) {
    std::vector<fs::path> result = {fs::path("C:/Program Files (x86)") / kInstallPart,
                                    fs::path("C:/Program Files") / kInstallPart};
    if (!home.empty()) {
        result.push_back(home / ".wine/drive_c/Program Files (x86)" / kInstallPart);
        result.push_back(home / ".wine/drive_c/Program Files" / kInstallPart);
    }
    return result;
}

fs::path known_game_dir(const fs::path& remembered_file, const fs::path& home) {
    if (!remembered_file.empty()) {
        const fs::path remembered = read_remembered(remembered_file);
        if (usable(remembered)) return remembered;
    }
    for (const fs::path& candidate : install_candidates(home)) {
        if (usable(candidate)) return candidate;
    }
    return {};
}

fs::path import_into_pref(const fs::path& source, bool show_box) {
    std::string reason;
    fs::path target = import_into_profile(source, pref_dir(), &reason);
    if (target.empty() && show_box) {
        const std::string text = "Import failed: " + reason;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, text.c_str(), nullptr);
    }
    return target;
}

GameLocation ask_game_location() {
    // The ids must stay equal to the GameLocation values, because ask_game_location casts the
    // pressed id straight to the enum.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Installed game folder"},
        {0, 1, "Setup folder (CD)"},
        {0, 2, "Setup .rar file"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 3, "Cancel"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = kBoxTitle;
    box.message = kQuestion;
    box.numbuttons = SDL_arraysize(buttons);
    box.buttons = buttons;
    // A box that cannot be shown leaves the id at Cancel.
    int id = static_cast<int>(GameLocation::cancel);
    SDL_ShowMessageBox(&box, &id);
    // The range test keeps an id without an enumerator out of the cast: 1 becomes setup_folder,
    // while 3 and -1 both become cancel.
    return id >= 0 && id <= 2 ? static_cast<GameLocation>(id) : GameLocation::cancel;
}

fs::path pick_game_location(GameLocation where) {
    DialogResult result;
    // Static because SDL reads the filters until the callback has run, which can be after the call
    // that shows the dialog has returned.
    static const SDL_DialogFileFilter kRarFilter[] = {{"RAR archive", "rar"}};
    switch (where) {
    case GameLocation::installed:
    case GameLocation::setup_folder:
        SDL_ShowOpenFolderDialog(dialog_done, &result, nullptr, nullptr, false);
        break;
    case GameLocation::setup_rar:
        SDL_ShowOpenFileDialog(dialog_done, &result, nullptr, kRarFilter, 1, nullptr, false);
        break;
    case GameLocation::cancel:
        // No dialog opens here, so no callback would ever end the loop below.
        result.done.store(true, std::memory_order_release);
        break;
    }
    // The acquire load pairs with the callback's release store, so `chosen` is complete once the
    // loop ends. Events are pumped because SDL may need them to run the dialog and its callback.
    // The function must not return earlier, as the callback writes into `result` on this stack
    // frame.
    while (!result.done.load(std::memory_order_acquire)) {
        SDL_PumpEvents();
        SDL_Delay(kDialogPollMs);
    }
    return result.chosen;
}

fs::path take_game_location(GameLocation where, const fs::path& chosen, const ImportChoice& import) {
    if (chosen.empty()) return {};
    // A setup folder picked as the installed game is imported as well.
    if (where == GameLocation::installed && usable(chosen)) return chosen;
    return import(chosen);
}

fs::path ask_game_dir() {
    if (!SDL_Init(SDL_INIT_VIDEO)) return {};
    const GameLocation where = ask_game_location();
    // The inner call finishes before take_game_location starts, so an import begins only after the
    // dialog has closed. A failed import shows its error box while video is still running.
    const fs::path chosen = take_game_location(where, pick_game_location(where),
                                               [](const fs::path& source) { return import_into_pref(source, true); });
    // SDL counts the starts of a subsystem, so this undoes only the start above and leaves video
    // running for a caller that had started it already.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return chosen;
}

fs::path find_game_dir(bool may_ask) {
    const fs::path found = known_game_dir(remembered_path(pref_dir()), user_home());
    return found.empty() && may_ask ? ask_game_dir() : found;
}

}  // namespace kvr
