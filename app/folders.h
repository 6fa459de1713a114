// The folders of the game program's start-up: the per-user profile folder
// with its remembered game folder (gamedir.txt) and imported game (game), and
// the program's own data folder that holds maps.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvr {

// The profile folder "velmora-kavrel" under the user's data folder (SDL's
// preference folder, made when missing); empty when SDL cannot give one. An
// empty or relative XDG_DATA_HOME counts as unset, as the XDG rules say: the
// folder is then under $HOME/.local/share, never under the working folder
// or the root folder.
std::filesystem::path pref_dir();

// The imported game of a profile folder, its "game"; empty when the profile
// folder is.
std::filesystem::path imported_game_path(const std::filesystem::path& profile);

// gamedir.txt of a profile folder; empty when the profile folder is.
std::filesystem::path remembered_path(const std::filesystem::path& profile);

// Writes the game folder's text, exactly as the user gave it and without a
// line end, to `file`: first to a temporary sibling, then renamed over it, so
// that a failed write never leaves a cut-off file. Returns false (and leaves
// any earlier file as it was) when it cannot be written, with the reason in
// `reason` when that is given ("cannot write <file>: <system's reason>").
bool write_remembered(const std::filesystem::path& file, const std::filesystem::path& game,
                      std::string* reason = nullptr);

// Replaces `file` with `bytes` the same way: a temporary sibling ("<file>.tmp")
// written, every write and the flush checked, then renamed over `file`.
// False, with the reason as above, when any step fails; `file` then stays as
// it was and the temporary file is removed.
bool replace_file(const std::filesystem::path& file, std::string_view bytes, std::string* reason = nullptr);

// Imports setup media into the profile folder's "game", reporting on standard
// error ("importing %s -> %s", "import failed: %s"). Returns the imported
// folder, or an empty path on failure, with the failure's text in `reason`
// when that is given. Without a profile folder nothing is imported: the
// target is never taken relative to the working folder.
std::filesystem::path import_into_profile(const std::filesystem::path& source, const std::filesystem::path& profile,
                                          std::string* reason = nullptr);

// The program's data folder for a program living in `program_dir`: the first
// of program_dir/data, its parent's data, its parent's share/velmora-kavrel
// and the source tree's share/ that has an entry "maps.json"; else the
// relative path "data".
std::filesystem::path data_dir_for(const std::filesystem::path& program_dir);

// data_dir_for the folder of the running program (SDL's base path, else the
// folder part of argv[0]).
std::filesystem::path default_data_dir(const char* argv0);

}  // namespace kvr
