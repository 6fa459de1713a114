#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

void write_config_files(FolderWriter&) {}

}  // namespace kvr::synth
