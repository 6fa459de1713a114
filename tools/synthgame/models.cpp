/*
 * Defines the model step of write_game_folder, which adds no files.
 */
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

void write_models(FolderWriter&) {}

}  // namespace kvr::synth
