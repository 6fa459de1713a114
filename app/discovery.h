// Finding the user's game folder when the command line names none: the
// folder remembered from the last good run, the usual install folders (also
// inside a Wine prefix), and finally a question with a folder or file dialog.
// Setup media, and an installed folder that does not validate, are imported
// into the profile folder's "game".
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace kvr {

// True when the folder is not empty and its check lists no missing and no
// invalid file.
bool usable(const std::filesystem::path& folder);

// The first line of a gamedir.txt, up to its first line feed (a carriage
// return stays part of it); empty when the file cannot be read.
std::filesystem::path read_remembered(const std::filesystem::path& file);

// The install folders looked at, in order: "Orkamet/Velmora Kavrel" under
// "C:/Program Files (x86)" and "C:/Program Files" (as written, so relative
// to the working folder), then, only with a home folder, under its Wine
// prefix's "drive_c/Program Files (x86)" and "drive_c/Program Files".
std::vector<std::filesystem::path> install_candidates(const std::filesystem::path& home);

// The remembered folder of `remembered_file` when usable, else the first
// usable install folder; empty when none is.
std::filesystem::path known_game_dir(const std::filesystem::path& remembered_file,
                                     const std::filesystem::path& home);

// Imports setup media into the profile folder's "game" (import_into_profile
// with the profile folder). On failure, with `show_box`, also an error box
// "Import failed: <reason>". The imported folder, or empty on failure.
std::filesystem::path import_into_pref(const std::filesystem::path& source, bool show_box);

// The buttons of the location question, by their ids.
enum class GameLocation { installed = 0, setup_folder = 1, setup_rar = 2, cancel = 3 };

// Shows the location question; `cancel` when the box cannot be shown or is
// closed without one of the three choices.
GameLocation ask_game_location();

// The folder (installed, setup folder) or archive (setup .rar) the user picks
// in SDL's dialog, waiting for it while pumping events; empty when cancelled,
// when the dialog fails or for `cancel`.
std::filesystem::path pick_game_location(GameLocation where);

// What a pick becomes: an installed folder that is usable as it is; any
// other pick is imported with `import`. Empty for an empty pick.
using ImportChoice = std::function<std::filesystem::path(const std::filesystem::path& source)>;
std::filesystem::path take_game_location(GameLocation where, const std::filesystem::path& chosen,
                                         const ImportChoice& import);

// The question and its dialog with SDL's video subsystem started for them and
// shut down after; empty when video cannot start or nothing came of it.
std::filesystem::path ask_game_dir();

// known_game_dir for the profile folder and the user's home folder, else,
// when `may_ask`, ask_game_dir; empty when nothing was found. An unattended
// run does not ask: nobody would answer.
std::filesystem::path find_game_dir(bool may_ask);

}  // namespace kvr
